// The typed handles: strings, arrays, dictionaries, frames, descriptors,
// proxies, errors, and the slot key.
#include <cstring>

#include "CLib.h"
#include "CharTable.h"
#include "Error.h"
#include "Pot.h"
#include "PotFrameDescRegistry.h"
#include "PotImpl.h"
#include "PotImplFactory.h"

namespace {

// Every handle below builds its values through this one factory.
PotImplFactory* Factory() { return PotImplFactory::Instance(); }

// The byte is passed as unsigned, so characters of 0x80 and up arrive as 128 to 255, never
// negative.
bool IsWhite(char c) { return CharIs((unsigned char)c, eCharSpace); }

// Start and count of a sub-range of n items: a negative start counts from the
// end, a length below 0 means up to the end. Computed without overflow.
void SubRange(int n, int start, int length, long long* from, long long* taken) {
    // Worked in long long so that start + n and start + length cannot overflow int. n=10,
    // start=-3, length=-1 gives from 7, taken 3; start=8, length=5 gives taken 2. The range may
    // still lie outside the items; callers cut it.
    long long s = start;
    if (s < 0)
        s += n;
    long long l = length < 0 ? n - s : length;
    *from = s;
    *taken = s + l < n ? l : n - s;
}

}  // namespace

// --- strings ---

PotString::PotString() : Pot("", 0) {}

// A null handle has length 0.
int PotString::Length() const { return impl ? impl->pot_StrLen() : 0; }

void PotString::Set(const Pot& value) {
    // A value that is no string is reported and leaves this string as it was.
    if (value.Type() != ePotString) {
        ReportError("PotError", "PotString::Append(Pot&) parameter not a string");
        return;
    }
    PotString s(value);
    Set(s.AsString(), s.Length());
}

void PotString::Set(const char* text, int length) { *this = Pot(text, length); }

void PotString::Append(const Pot& value) {
    if (value.Type() != ePotString) {
        ReportError("PotError", "PotString::Append(Pot&) parameter is not a string");
        return;
    }
    PotString s(value);
    Append(s.AsString(), s.Length());
}

void PotString::Append(char c) { Append(&c, 1); }

// On a null handle Append acts as Set; a null text counts as empty, and a negative length means
// the text runs to its terminating zero.
void PotString::Append(const char* text, int length) {
    if (impl == nullptr) {
        Set(text, length);
        return;
    }
    if (text == nullptr)
        text = "";
    if (length < 0)
        length = int(std::strlen(text));
    int current = Length();
    // CAlloc zeroes the buffer, so the extra byte ends the text; the new value is set before the
    // buffer is freed.
    char* buffer = static_cast<char*>(CLib::CAlloc(long(current) + length + 1, 1));
    std::memcpy(buffer, AsString(), size_t(current));
    std::memcpy(buffer + current, text, size_t(length));
    Set(buffer, current + length);
    CLib::Free(buffer);
}

// With a separator every occurrence cuts and empty pieces are kept: "a,,b" on ',' gives "a", "",
// "b", and "" gives one empty piece. With 0, runs of white space cut and empty pieces are dropped:
// "  a b " gives "a", "b".
PotArray PotString::Split(char separator) const {
    PotArray result(1);
    const char* text = AsString();
    int n = Length();
    if (separator != 0) {
        int start = 0;
        for (int i = 0; i < n; i++) {
            if (text[i] == separator) {
                result.Append(Pot(text + start, i - start));
                start = i + 1;
            }
        }
        result.Append(Pot(text + start, n - start));
    } else {
        int i = 0;
        while (i < n) {
            while (i < n && IsWhite(text[i]))
                i++;
            int start = i;
            while (i < n && !IsWhite(text[i]))
                i++;
            if (i > start)
                result.Append(Pot(text + start, i - start));
        }
    }
    return result;
}

// A value that is no string is reported and skipped, but its separator is still added: ["a", 5,
// "b"] joined on ',' gives "a,,b". An empty array gives the empty string.
void PotString::Join(const PotArray& array, char separator) {
    int n = array.Len();
    if (n == 0) {
        Set("", 0);
        return;
    }
    // Built aside (the array may hold this very string), from this string's
    // value, which a first element that is no string leaves in place.
    PotString joined{Pot()};
    joined = static_cast<const Pot&>(*this);   // assignment: no conversion
    joined.Set(array.At(0));
    for (int i = 1; i < n; i++) {
        joined.Append(separator);
        joined.Append(array.At(i));
    }
    *this = joined;
}

void PotString::Strip() {
    // Lengths below 1 include the null handle, which stays null. "  ab \n" becomes "ab", and text
    // of white space only becomes "".
    int n = Length();
    if (n < 1)
        return;
    const char* text = AsString();
    int from = 0;
    int to = n;
    while (from < to && IsWhite(text[from]))
        from++;
    while (to > from && IsWhite(text[to - 1]))
        to--;
    // Taken into a handle before the old text can go.
    Pot stripped(text + from, to - from);
    *this = stripped;
}

char PotString::At(int position) const {
    // Positions outside the text give 0, as a null handle does.
    if (position < 0 || position >= Length())
        return 0;
    return AsString()[position];
}

void PotString::SetAt(int position, char c) {
    if (impl == nullptr) {
        ReportError("PotError", "PotString::SetAt on NULL string");
        return;
    }
    int n = Length();
    if (position < 0 || position >= n) {
        ReportError("PotError", "PotString::SetAt index is out of range");
        return;
    }
    // The text is copied, changed and set back; a zero cuts it there, so "hello" with SetAt(2, 0)
    // becomes "he".
    char* copy = static_cast<char*>(CLib::CAlloc(long(n) + 1, 1));
    std::memcpy(copy, AsString(), size_t(n));
    copy[position] = c;
    Set(copy, c == 0 ? position : n);
    CLib::Free(copy);
}

PotString PotString::GetSub(int start, int length) const {
    if (impl == nullptr) {
        ReportError("PotError", "PotString::GetSub on NULL string");
        return PotString(Pot());
    }
    // A length of -1 means up to the end; lower values are reported and treated as -1.
    if (length < -1) {
        ReportError("PotError", "PotString::GetSub len < -1 !!");
        length = -1;
    }
    int n = Length();
    long long from, taken;
    // n=10, start=-15, length=8 gives from -5, taken 8, cut below to from 0, taken 3; start=12
    // gives from 10, taken 0, an empty string.
    SubRange(n, start, length, &from, &taken);
    // A range that still lies outside the text is cut to the text.
    if (from < 0) {
        taken += from;
        from = 0;
    }
    if (from > n)
        from = n;
    if (taken < 0)
        taken = 0;
    if (from + taken > n)
        taken = n - from;
    return PotString(Pot(AsString() + from, int(taken)));
}

// --- arrays ---

PotArray::PotArray(int capacity) : Pot() { Hold(Factory()->MakeArray(capacity)); }

void PotArray::AtPut(int index, const Pot& value) {
    BindNull();
    impl->pot_AtPut(index, value);
}

void PotArray::Empty(int capacity) {
    BindNull();
    impl->pot_Empty(capacity);
}

void PotArray::Sort() {
    BindNull();
    impl->pot_Sort();
}

int PotArray::Find(const Pot& value) const {
    BindNull();
    return impl->pot_Find(value);
}

PotArray PotArray::FindAll(const Pot& value) const {
    BindNull();
    return PotArray(impl->pot_FindAll(value));
}

void PotArray::Append(const Pot& value) {
    BindNull();
    impl->pot_Append(value);
}

void PotArray::AppendArray(const PotArray& array) {
    BindNull();
    impl->pot_AppendArray(array);
}

void PotArray::Remove(int index) {
    BindNull();
    impl->pot_Remove(index);
}

void PotArray::Insert(int index, const Pot& value) {
    BindNull();
    impl->pot_Insert(index, value);
}

// On a null handle an error is reported and an empty array returned. Positions outside the array
// come out null: n=4, start=-6, length=-1 gives from -2, taken 6, capped at 4, so the result is
// null, null, item 0, item 1.
PotArray PotArray::GetSub(int start, int length) const {
    if (impl == nullptr) {
        ReportError("PotError", "PotArray::GetSub on NULL string");
        return PotArray(1);
    }
    if (length < -1) {
        ReportError("PotError", "PotArray::GetSub len < -1 !!");
        length = -1;
    }
    int n = Len();
    long long from, taken;
    SubRange(n, start, length, &from, &taken);
    // Positions outside the array come out null; never more than the array
    // holds.
    if (taken > n)
        taken = n;
    PotArray result(1);
    for (long long i = 0; i < taken; i++) {
        long long at = from + i;
        result.Append(at < 0 || at >= n ? Pot() : At(int(at)));
    }
    return result;
}

PotNRArray::PotNRArray() : PotArray(Raw()) { Hold(Factory()->MakeNRArray()); }

// --- dictionaries ---

PotDict::PotDict() : Pot() { Hold(Factory()->MakeDict()); }

// Every call reports this error, even when the dictionary is made, since all its values start
// null.
PotDict::PotDict(const PotArray& keys) : Pot() {
    Hold(Factory()->MakeDictFrom(keys));
    ReportError("PotError", "PotDict::PotDict(const PotArray&) made a dictionary whose values are all null");
}

Pot PotDict::At(const PotSlot& slot) const { return impl ? impl->pot_At(slot) : Pot(); }

// Lookup by position is obsolete here: each call reports an error and gives null.
Pot PotDict::At(int) const {
    ReportError("PotError", "Obsolete method PotDict::At\n");
    return Pot();
}

// On a null handle these give false and 0 without binding a value.
bool PotDict::HasSlot(const PotSlot& slot) const { return impl ? impl->pot_HasSlot(slot) : false; }
int PotDict::SlotCount() const { return impl ? impl->pot_SlotCount() : 0; }

PotArray PotDict::Indices() const {
    BindNull();
    return PotArray(impl->pot_Indices());
}

void PotDict::Remove(const PotSlot& slot) {
    BindNull();
    impl->pot_RemoveSlot(slot);
}

void PotDict::AtSlotPut(const PotSlot& slot, const Pot& value) {
    BindNull();
    impl->pot_AtSlotPut(slot, value);
}

// --- frames and descriptors ---

PotFrameDesc::PotFrameDesc(RefCounted*, const Pot& name) : PotDict(Raw()) {
    // The context is not used; the descriptor is looked up by name in the registry and converted
    // to a struct.
    Hold(ConvertOf(Pot(PotFrameDescRegistry::Lookup(name)), ePotStruct));
}

// A null value leaves the handle empty; otherwise the value's own object converts itself to a
// frame of the named descriptor.
PotFrame::PotFrame(const Pot& value, const char* descName) : PotDict(Raw()) {
    if (value.Impl() == nullptr)
        return;
    Pot name(descName);
    Hold(value.Impl()->pot_AsPotFrame(name));
}

// The new frame is held as a struct, as the descriptor constructor holds its result.
void PotFrame::MakeNew(RefCounted* context, const Pot& descName) {
    Pot frame(Factory()->MakeFrame(context, descName));
    Hold(ConvertOf(frame, ePotStruct));
}

// A descriptor with no object gives a null descriptor name.
PotFrame::PotFrame(const PotFrameDesc& desc) : PotDict(Raw()) { MakeNew(nullptr, desc.Impl() ? desc.Impl()->pot_TypeName() : Pot()); }
PotFrame::PotFrame(const char* descName) : PotDict(Raw()) { MakeNew(nullptr, Pot(descName)); }

PotFrame::PotFrame(RefCounted* context, const PotFrameDesc& desc) : PotDict(Raw()) {
    MakeNew(context, desc.Impl() ? desc.Impl()->pot_TypeName() : Pot());
}

PotFrame::PotFrame(RefCounted* context, const Pot& descName) : PotDict(Raw()) { MakeNew(context, descName); }

Pot PotFrame::TypeName() const {
    BindNull();
    return impl->pot_TypeName();
}

// The name and position are not used; the handle holds a new empty dictionary.
PotSlotDesc::PotSlotDesc(const char*, int) : PotDict(Raw()) { Hold(Factory()->MakeDict()); }

// --- proxies and errors ---

PotProxy::PotProxy(void* pointer, bool owned) : Pot() { Hold(Factory()->MakeProxy(pointer, owned)); }

void* PotProxy::Ptr() const {
    BindNull();
    return impl->pot_ProxyPtr();
}

PotError::PotError() : Pot() { Hold(Factory()->MakeError()); }
PotError::PotError(const PotString& type) : Pot() { Hold(Factory()->MakeError(type)); }
// The value is taken as a string before the error is made.
PotError::PotError(const PotString& type, const Pot& value) : Pot() { Hold(Factory()->MakeError(type, PotString(value))); }

// A null handle gives a null string and a null value.
PotString PotError::Type() const { return impl ? PotString(impl->pot_ErrorType()) : PotString(Pot()); }
Pot PotError::Value() const { return impl ? impl->pot_ErrorValue() : Pot(); }

// --- slots ---

PotSlot::PotSlot() : key(nullptr), pos(0) { SetKey(Factory()->MakeString("", 0)); }
PotSlot::PotSlot(const char* name) : key(nullptr), pos(0) { SetKey(Factory()->MakeString(name, -1)); }

// A null name gives the empty key, as the default constructor does; any other value is first
// converted to a string.
PotSlot::PotSlot(const Pot& name) : key(nullptr), pos(0) {
    if (name.Impl() == nullptr) {
        SetKey(Factory()->MakeString("", 0));
        return;
    }
    PotString converted(name);
    PotImpl* object = converted.Impl();
    // Keys are found by identity: a string that is not interned (one that
    // owns its buffer) is replaced by the interned string of its text.
    if (object->pot_Type() == ePotString && object->pot_StringPool() == nullptr)
        object = Factory()->MakeString(object->pot_AsString(), object->pot_StrLen());
    SetKey(object);
}

// The copy shares the key object and keeps its position.
PotSlot::PotSlot(const PotSlot& other) : key(nullptr), pos(other.pos) { SetKey(other.key); }

PotSlot::~PotSlot() {
    // The key is cleared before its reference is released.
    PotImpl* old = key;
    key = nullptr;
    if (old)
        old->pot_Unref();
}

// The new key is referenced before the old one is released, so setting a slot's own key cannot
// drop that key's count to zero in between.
void PotSlot::SetKey(PotImpl* object) {
    if (object)
        object->pot_Ref();
    PotImpl* old = key;
    key = object;
    if (old)
        old->pot_Unref();
}

PotSlot& PotSlot::operator=(const PotSlot& other) {
    SetKey(other.key);
    pos = other.pos;
    return *this;
}

// Only the key changes; the position is kept.
PotSlot& PotSlot::operator=(const char* name) {
    SetKey(Factory()->MakeString(name, -1));
    return *this;
}

// A slot without a key reads as "".
const char* PotSlot::Name() const { return key ? key->pot_AsString() : ""; }
PotString PotSlot::KeyPot() const { return PotString(Pot(key)); }

// A null text compares as the empty string.
bool PotSlot::operator==(const char* text) const { return std::strcmp(Name(), text ? text : "") == 0; }
