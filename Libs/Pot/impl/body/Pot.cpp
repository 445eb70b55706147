// The value handle: construction, reference holding, type queries,
// conversions, comparisons and element access, forwarded to the object.
#include "Pot.h"
#include "PotConvert.h"

#include <cstring>

#include "Class.h"
#include "PotImpl.h"
#include "PotImplFactory.h"

namespace {

// The shared null object that BindNull puts into empty handles. It is fetched from the factory
// once and keeps one reference of its own, so handles that let go of it never release it.
PotImpl* gBoundNull = nullptr;

PotImplFactory* Factory() { return PotImplFactory::Instance(); }

}  // namespace

// The value type in the class registry (its printer comes with the text format).
static ET_Class Pot_TypeRecord_("Pot", int(sizeof(Pot)), "Libs/Pot/impl/body/Pot", 172, PotPrintHook);

// Each constructor starts impl at null and then takes one reference to the factory's object
// through Hold. The destructor balances that reference.
Pot::Pot(int value) : impl(nullptr) { Hold(Factory()->MakeInt(value)); }
Pot::Pot(double value) : impl(nullptr) { Hold(Factory()->MakeDouble(value)); }
Pot::Pot(const char* text) : impl(nullptr) { Hold(Factory()->MakeString(text, -1)); }
Pot::Pot(const char* text, int length) : impl(nullptr) { Hold(Factory()->MakeString(text, length)); }
Pot::Pot(PotImpl* object) : impl(nullptr) { Hold(object); }

Pot::Pot(PotImpl* object, int type) : impl(nullptr) {
    // Held while it converts: a fresh object whose conversion fails goes
    // with this temporary.
    Pot source(object);
    Hold(ConvertOf(source, type));
}

Pot::Pot(const Pot& other) : impl(nullptr) { Hold(other.impl); }
// Holds what other's object converts to for type; an empty other gives an empty handle.
Pot::Pot(const Pot& other, int type) : impl(nullptr) { Hold(ConvertOf(other, type)); }

// impl is cleared before the unref, so the handle is already empty by the time the object may be
// released.
Pot::~Pot() {
    PotImpl* old = impl;
    impl = nullptr;
    if (old)
        old->pot_Unref();
}

void Pot::Hold(PotImpl* object) {
    impl = object;
    if (object)
        object->pot_Ref();
}

PotImpl* Pot::ConvertOf(const Pot& value, int type) {
    return value.impl ? value.impl->pot_ConvertTo(type) : nullptr;
}

// The new object is referenced before the old one is released, so assigning a handle to itself
// never drops the count to zero in between.
Pot& Pot::operator=(const Pot& other) {
    PotImpl* old = impl;
    if (other.impl)
        other.impl->pot_Ref();
    impl = other.impl;
    if (old)
        old->pot_Unref();
    return *this;
}

// Moves the reference without touching counts: other is left empty, and only this handle's old
// object loses one.
Pot& Pot::operator=(Pot&& other) noexcept {
    if (this != &other) {
        PotImpl* old = impl;
        impl = other.impl;
        other.impl = nullptr;
        if (old)
            old->pot_Unref();
    }
    return *this;
}

// Unlike the destructor, first asks the object to free its contents and only then drops this
// handle's reference.
void Pot::FreeContents() {
    PotImpl* old = impl;
    if (old == nullptr)
        return;
    impl = nullptr;
    old->pot_FreeContents();
    old->pot_Unref();
}

PotImpl* Pot::TrueImpl() { return Factory()->MakeBool(true); }
PotImpl* Pot::FalseImpl() { return Factory()->MakeBool(false); }
PotImpl* Pot::BoolImpl(bool value) { return Factory()->MakeBool(value); }
PotImpl* Pot::IntImpl(int value) { return Factory()->MakeInt(value); }
PotImpl* Pot::DoubleImpl(double value) { return Factory()->MakeDouble(value); }

// Lets the forwarding methods below call through impl without a null test. An empty handle is
// pointed at the shared null object and takes one reference like any held object. So Pot().AsInt()
// binds the null and returns what its pot_AsInt gives.
void Pot::BindNull() const {
    if (impl)
        return;
    if (gBoundNull == nullptr) {
        gBoundNull = Factory()->SharedNull();
        gBoundNull->pot_Ref();
    }
    impl = gBoundNull;
    impl->pot_Ref();
}

// An empty handle reports ePotNull without being bound.
int Pot::Type() const { return impl ? impl->pot_Type() : ePotNull; }

bool Pot::IsNumber() const {
    int t = Type();
    return impl && (t == ePotInt || t == ePotDouble);
}

bool Pot::IsFrameLike() const {
    int t = Type();
    return impl && (t == ePotStruct || t == ePotFrame || t == ePotFrameDesc);
}

bool Pot::IsA(const Pot& name) const {
    BindNull();
    return impl->pot_IsA(name);
}

bool Pot::IsKind(const Pot& name) const {
    BindNull();
    return impl->pot_IsKind(name);
}

// Returns what the object's pot_Self gives, not impl itself.
PotImpl* Pot::Impl() const { return impl ? impl->pot_Self() : nullptr; }

int Pot::AsInt() const {
    BindNull();
    return impl->pot_AsInt();
}

double Pot::AsDouble() const {
    BindNull();
    return impl->pot_AsDouble();
}

bool Pot::AsBool() const {
    BindNull();
    return impl->pot_AsBool();
}

// An empty handle yields an empty C string rather than being bound.
const char* Pot::AsString() const { return impl ? impl->pot_AsString() : ""; }

// Values of different types are never equal, and two nulls (empty handles included) always are.
// Only same-typed non-null values reach pot_IsEqual.
bool Pot::operator==(const Pot& other) const {
    int t = Type();
    if (t != other.Type())
        return false;
    if (t == ePotNull)
        return true;
    return impl->pot_IsEqual(other.impl);
}

// A null value equals both a null pointer and "". A non-string never equals text, and a null text
// is compared as "".
bool Pot::operator==(const char* text) const {
    int t = Type();
    if (t == ePotNull)
        return text == nullptr || *text == '\0';
    if (t != ePotString)
        return false;
    return std::strcmp(impl->pot_AsString(), text ? text : "") == 0;
}

// Values of different types are ordered by their type codes alone, the larger code sorting after.
// All nulls compare equal.
int Pot::Compare(const Pot& other) const {
    int mine = Type();
    int theirs = other.Type();
    if (mine != theirs)
        return mine > theirs ? 1 : -1;
    if (mine == ePotNull)
        return 0;
    return impl->pot_Compare(other.impl);
}

int Pot::Len() const { return impl ? impl->pot_Len() : 0; }
Pot Pot::At(int index) const { return impl ? impl->pot_At(index) : Pot(); }
Pot Pot::Copy() const { return impl ? impl->pot_Copy() : Pot(); }
Pot Pot::DeepCopy() const { return impl ? impl->pot_DeepCopy() : Pot(); }

void Pot::Expand(int count) {
    BindNull();
    impl->pot_Expand(count);
}

Pot PotTypeName(int code) {
    static const char* const kNames[] = {"ERROR",  "null",   "bool",  "int",       "double",   "string",
                                         "array",  "struct", "frame", "framedesc", "slotdesc", "proxy"};
    static Pot cache[12];
    if (code < 0 || code > 11)
        return Pot("???");
    if (cache[code].Impl() == nullptr)
        cache[code] = Pot(kNames[code]);
    return cache[code];
}

// Out-of-range kinds fall back to entry 0, "POT_ERROR".
Pot PotErrorTypeName(int kind) {
    static const char* const kNames[] = {"POT_ERROR", "POT_TYPE_ERROR", "POT_VALUE_ERROR", "POT_IO_ERROR"};
    static Pot cache[4];
    if (kind < 0 || kind > 3)
        kind = 0;
    if (cache[kind].Impl() == nullptr)
        cache[kind] = Pot(kNames[kind]);
    return cache[kind];
}

// The same type gate as operator== applies, then pot_Match decides.
bool Pot::Matches(const Pot& pattern) const {
    int t = Type();
    if (t != pattern.Type())
        return false;
    if (t == ePotNull)
        return true;
    return impl->pot_Match(pattern.impl);
}
