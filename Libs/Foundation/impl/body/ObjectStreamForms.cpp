// The stream forms of Object and ET_Class, object references (StorePtr and
// Object::LoadPtr) and deep clones.
#include <cstdint>
#include <cstring>

#include "Class.h"
#include "CharTable.h"
#include "ClassManager.h"
#include "Error.h"
#include "ObjArray.h"
#include "OrdColl.h"
#include "Stream.h"

namespace {

// Deepest nesting of "{" entries a reader follows: far beyond real object
// graphs written entry by entry, well within the stack.
constexpr int kMaxNesting = 400;

void LoadReport(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void LoadReport(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    DispatchError(cError, "Object::LoadPtr", fmt, ap);
    va_end(ap);
}

const char* NameOf(const ET_Class* cl) { return cl && cl->Name() ? cl->Name() : "?"; }

// After an entry's fields: everything up to the "}" that closes it, counting
// nested pairs; the first character that is not white space is reported
// (the fields of a class that is not linked are skipped silently).
void SkipToClose(IStream& is, ET_Class* cl, bool report) {
    StreamBuf* b = is.Buffer();
    if (!is.Good()) return;
    int depth = 0;
    bool reported = !report;
    for (;;) {
        int c = b->Take();
        if (c == EOF) {
            is.SetState(cStreamEnd);
            return;
        }
        if (c == '}' && depth == 0) return;
        if (c == '{') depth++;
        else if (c == '}') depth--;
        if (!reported && !(c == ' ' || (c >= '\t' && c <= '\r'))) {
            LoadReport("expected '}' at end of <%s>; got: (%02x)", NameOf(cl), c);
            reported = true;
        }
    }
}

}  // namespace

// ---- Object --------------------------------------------------------------------

OStream& Object::PrintOn(OStream& os) {
    os.TableIndexOfOrAdd(this);
    ET_OrdCollection* selection = nullptr;
    if (HasObservers()) {
        ET_OrdCollection* observers = GetObservers();
        if (observers == nullptr || observers->Count() == 0) {
            flags &= ~unsigned(cObjHasObservers);
            DestroyObserverColl();
        } else {
            selection = new ET_OrdCollection(observers->Count());
            for (int i = 0; i < observers->Count(); i++) {
                Object* o = observers->At(i);
                if (o && o->KeepAsObserver(this)) selection->Add(o);
            }
            if (selection->Count() == 0) {
                delete selection;
                selection = nullptr;
            }
        }
    }
    os.Put(cTypeUInt, flags & cObjClassFlagsMask);
    os.PutChar(' ');
    StorePtr(selection, os);
    os.PutChar(' ');
    if (selection) {
        // The selection goes now; its address must not be taken for an
        // object written later in this stream.
        os.TableForget(selection);
        delete selection;
    }
    return os;
}

IStream& Object::ReadFrom(IStream& is) {
    is.TableIndexOfOrAdd(this);
    int value = 0;
    is.Get(cTypeInt, &value);
    int before = is.TableEntries();
    Object* read = nullptr;
    LoadPtr(is, &read, ET_Collection::ClassRecord());
    flags |= unsigned(value) & cObjClassFlagsMask;
    ET_Class* cl = read ? read->IsA() : nullptr;
    if (cl == nullptr || !cl->InheritsFrom(ET_Collection::ClassRecord())) return is;
    // A collection made by this very entry becomes the observer collection;
    // one that is referred to is copied, so that no collection ends up
    // owned twice.
    ET_OrdCollection* observers;
    if (cl == ET_OrdCollection::ClassRecord() && is.TableIndexFrom(read, before) >= 0) {
        observers = static_cast<ET_OrdCollection*>(read);
        is.TableForget(read);
    } else {
        observers = new ET_OrdCollection(1);
        observers->AddAll(static_cast<ET_Collection*>(read));
    }
    if (observers->Count() == 0) {
        delete observers;
        return is;
    }
    flags |= cObjHasObservers;
    SetObservers(observers);
    return is;
}

Object* Object::ReadAndMap(IStream& is) {
    Object* obj = New();
    if (obj) obj->ReadFrom(is);
    return obj;
}

// ---- ET_Class ------------------------------------------------------------------

OStream& ET_Class::PrintOn(OStream& os) {
    os.Put(cTypeText, static_cast<const void*>(name));
    os.PutChar(' ');
    os.Put(cTypeDouble, &version);
    return os.PutChar(' ');
}

Object* ET_Class::ReadAndMap(IStream& is) {
    char className[1024];
    double versionRead = 0;
    is.Get(cTypeText, className, sizeof className);
    is.Get(cTypeDouble, &versionRead);
    if (!is) return nullptr;
    ET_Class* cl = ET_ClassManager::Instance()->FindOrLoad(className, versionRead);
    if (cl) cl->NoteReadVersion(versionRead);
    return cl;
}

// ---- references ----------------------------------------------------------------

OStream& StorePtr(Object* object, OStream& os) {
    ET_Class* cl = object ? object->IsA() : nullptr;
    int i;
    if (object == nullptr || cl == object) {
        os.PutChar('0');
    } else if ((i = os.TableIndexOf(object)) >= 0) {
        os.PutChar('@');
        os.Put(cTypeLong, long(i));
    } else if (Object* substitute = os.AddressMode() ? object->DeepCloneSubstitute() : nullptr) {
        os.PutChar('#');
        os.Put(cTypeInt, os.TableAdd(object));
        os.PutChar(' ');
        // The address at full pointer width.
        os.Form("%lu", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(substitute)));
    } else {
        if (cl == nullptr || !cl->InheritsFrom(ET_Class::ClassRecord())) os.PutChar('\n');
        os.PutChar('{');
        os.Put(cTypeInt, os.TableAdd(object));
        os.PutChar(' ');
        StorePtr(cl, os);
        object->PrintOn(os);
        os.PutChar('}');
    }
    os.PutChar(' ');
    return os.Flush();
}

IStream& Object::LoadPtr(IStream& is, Object** result, ET_Class* expected) {
    Object* obj = nullptr;
    char c = 0;
    is.Get(cTypeChar, &c);
    if (is.Good()) {
        switch (c) {
        case '0':
            break;
        case '@': {
            int i = -1;
            is.Get(cTypeInt, &i);
            if (!is.Good()) break;
            bool present = false;
            obj = is.TableAt(i, &present);
            if (!present) {
                LoadReport("can't find element %d in instancetable", i);
                obj = nullptr;
            } else if (obj == StreamBase::Forgotten()) {
                LoadReport("object is 1");
                obj = nullptr;
            }
            break;
        }
        case '#': {
            int i = -1;
            std::uintptr_t address = 0;
            is.Get(cTypeInt, &i);
            is.GetAddress(&address);
            if (!is.Good()) break;
            if (!is.AddressMode()) {
                LoadReport("shouldn't happen: got address %lu", static_cast<unsigned long>(address));
                break;
            }
            obj = reinterpret_cast<Object*>(address);
            if (!is.TablePut(i, obj)) {
                LoadReport("index %d far past the object table", i);
                is.SetState(cStreamFail);
                obj = nullptr;
            }
            break;
        }
        case '{': {
            int i = -1;
            is.Get(cTypeInt, &i);
            if (!is.Good()) break;
            if (!is.IndexInReach(i)) {
                LoadReport("index %d far past the object table", i);
                is.SetState(cStreamFail);
                break;
            }
            if (is.Depth() >= kMaxNesting) {
                LoadReport("object entries nested deeper than %d", kMaxNesting);
                is.SetState(cStreamFail);
                break;
            }
            is.DepthCounter()++;
            // "0" names the record of ET_Class; any other reference must be
            // a class record, and an unknown class leaves the entry unread.
            ET_Class* cl = nullptr;
            bool known = true;
            char next = 0;
            is.Get(cTypeChar, &next);
            if (is.Good() && next == '0') {
                cl = ET_Class::ClassRecord();
            } else if (is.Good()) {
                is.PutBack(next);
                Object* clObj = nullptr;
                LoadPtr(is, &clObj, nullptr);
                ET_Class* clClass = clObj ? clObj->IsA() : nullptr;
                if (clClass && clClass->InheritsFrom(ET_Class::ClassRecord())) cl = static_cast<ET_Class*>(clObj);
                else known = false;
            }
            if (is.Good() && known) {
                obj = cl == ET_Class::ClassRecord() ? cl->ReadAndMap(is) : cl->Proto() ? cl->Proto()->ReadAndMap(is) : nullptr;
                bool present = false;
                Object* there = is.TableAt(i, &present);
                if (present && there != obj) {
                    // Indexes are never reused in a stream: a second entry
                    // under one index is not taken.
                    LoadReport("object index %d used twice", i);
                    is.SetState(cStreamFail);
                    if (obj && is.TableIndexOf(obj) < 0 && obj->IsA() != ET_Class::ClassRecord()) delete obj;
                    obj = nullptr;
                } else {
                    is.TablePut(i, obj);
                }
            }
            SkipToClose(is, cl, known);
            is.DepthCounter()--;
            break;
        }
        default:
            LoadReport("unexpected character 0x%02x", (unsigned char)c);
            break;
        }
    }
    if (obj == nullptr && expected && is.Good() && expected->HasFactory() && !expected->IsAbstract()) {
        // Only a class that can have instances gets a dummy (and the report
        // that says so); a null reference for an abstract class stays null.
        LoadReport("can't read object; creating dummy instance of %s", NameOf(expected));
        Object* proto = expected->Proto();
        obj = proto ? proto->New() : nullptr;
    } else if (obj && expected) {
        ET_Class* cl = obj->IsA();
        if (cl == nullptr || !cl->InheritsFrom(expected))
            LoadReport("trying to read a %s into a %s", NameOf(cl), NameOf(expected));
    }
    if (result) *result = obj;
    return is;
}

// ---- deep clones ---------------------------------------------------------------

Object* Object::DeepClone() {
    if (Object* substitute = DeepCloneSubstitute()) return substitute;
    MemoryBuf buffer(4096);
    Object* copy = nullptr;
    {
        OStream os(&buffer, false);
        os.SetAddressMode(true);
        StorePtr(this, os);
        os.Flush();
        buffer.Rewind();
        IStream is(&buffer, false);
        is.SetAddressMode(true);
        LoadPtr(is, &copy, Object::ClassRecord());
    }
    return copy;
}
