#pragma once

// What the stream fuzz target does with one input, shared by the libFuzzer
// target and the deterministic GoogleTest over random inputs. The first byte
// chooses the reader; the rest is the stream. Everything read is deleted
// again, so that a leak checker sees only what the library itself loses.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "ByteArray.h"
#include "Dictionary.h"
#include "Filters.h"
#include "GapOrdColl.h"
#include "MultiSet.h"
#include "ObjArray.h"
#include "ObjInt.h"
#include "ObjList.h"
#include "OrdColl.h"
#include "Region.h"
#include "RegularExp.h"
#include "RunArray.h"
#include "Set.h"
#include "SimpleOrdColl.h"
#include "Stream.h"
#include "Symbol.h"

namespace stream_fuzz {

inline bool IsClassRecord(Object* o) {
    ET_Class* cl = o->IsA();
    return cl == o || (cl && cl->InheritsFrom(ET_Class::ClassRecord()));
}

// Deletes the objects a stream made: those in its object table and the
// extra ones given (a dummy instance is in no table). Observer links go
// first, so that no destructor notifies an object already gone.
inline void DisposeRead(IStream& is, std::vector<Object*> extra) {
    std::unordered_set<Object*> all;
    ET_ObjArray* table = is.ObjectTable();
    for (int i = 0; i < table->Size(); i++) {
        Object* o = table->SlotAt(i);
        if (o && o != StreamBase::Forgotten()) all.insert(o);
    }
    for (Object* o : extra)
        if (o) all.insert(o);
    std::vector<Object*> owned;
    for (Object* o : all)
        if (!IsClassRecord(o)) owned.push_back(o);
    for (Object* o : owned) {
        std::vector<Object*> observers;
        if (ET_OrdCollection* coll = o->HasObservers() ? o->GetObservers() : nullptr)
            for (int i = 0; i < coll->Count(); i++) observers.push_back(coll->At(i));
        for (Object* w : observers) o->RemoveObserver(w);
        if (o->HasObservers()) o->SetObservers(nullptr);
    }
    for (Object* o : owned) delete o;
}

// The registered classes whose stream forms are read directly.
inline Object* NewStreamable(int which) {
    switch (which % 14) {
    case 8: return new ET_RunArray(0);
    case 9: return new ET_RegularExp("a\\(b\\)", true, true);
    case 10: return new ET_SimpleOrdCollection(0);
    case 11: return new GapOrdCollection(2);
    case 12: return new ET_ObjList();
    case 13: return new MultiSet(4);
    case 0: return new ET_ObjInt(0);
    case 1: return new ET_ByteArray(4);
    case 2: return new ET_OrdCollection(2);
    case 3: return new ET_Set(4);
    case 4: return new ET_IdSet(4);
    case 5: return new ET_Dictionary(4);
    case 6: return new ET_ObjArray(2, 0);
    default: return new ET_IdDictionary(4);
    }
}

inline StreamBuf* NewDecoder(int which) {
    switch (which % 7) {
    case 0: return new Ascii85Decoder;
    case 1: return new HexDecoder(">");
    case 2: return new HexDecoder;
    case 3: return new LzwDecoder;
    case 4: return new RunLengthDecoder(false);
    case 5: return new RunLengthDecoder(true);
    default: return new StringLiteralDecoder;
    }
}

inline void Run(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    int mode = data[0];
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    MemoryBuf buffer(int(text.size()), text.empty() ? nullptr : &text[0], int(text.size()), false);
    IStream is(&buffer, false);
    std::vector<Object*> extra;
    switch (mode % 5) {
    case 0: {
        // Object references, expecting nothing, an abstract or a concrete class.
        ET_Class* expected[] = {nullptr, Object::ClassRecord(), ET_Collection::ClassRecord(),
                                ET_OrdCollection::ClassRecord()};
        for (int i = 0; i < 8 && is.Good(); i++) {
            Object* o = nullptr;
            Object::LoadPtr(is, &o, expected[(mode / 5 + i) % 4]);
            extra.push_back(o);
        }
        break;
    }
    case 1:
        for (int i = 0; i < 16 && is.Good(); i++) {
            char* got = nullptr;
            int length = 0;
            is.GetString(&got, &length);
            ZeroFilledFree(got);
            ET_Symbol symbol;
            is >> symbol;
        }
        break;
    case 2: {
        PushFilter(is, NewDecoder(mode / 5));
        std::vector<char> block(std::size_t(mode % 13 + 1));
        while (is.Read(block.data(), long(block.size())) == long(block.size())) {
        }
        PopFilter(is);
        break;
    }
    case 3: {
        Object* o = NewStreamable(mode / 5);
        o->ReadFrom(is);
        extra.push_back(o);
        // A region after it: band arrays come from streams too.
        ET_Region region;
        is >> region;
        break;
    }
    default: {
        char word[16];
        double d;
        long l;
        for (int i = 0; i < 32 && is.Good(); i++) {
            int code = 1 + (mode / 5 + i) % 12;
            if (code == cTypeText || code == cTypeUText) is.Get(code, word, sizeof word);
            else if (code == cTypeFloat || code == cTypeDouble) is.Get(cTypeDouble, &d);
            else is.Get(code, &l);
        }
        break;
    }
    }
    DisposeRead(is, extra);
}

}  // namespace stream_fuzz
