// The abstract value implementation: default answers of every value operation.
#include "PotImpl.h"

#include "PotImplFactory.h"
#include "Strings.h"

// Registered as an abstract class; the defaults below still make it usable
// (a plain PotImpl reads as null and lives for ever).
ET_DEFINE_CLASS(PotImpl, Object, "Libs/Pot/impl/body/PotImpl", "Libs/Pot/impl/public/PotImpl", 13, 20, true)

PotImpl::~PotImpl() = default;

void PotImpl::pot_Ref() {}
void PotImpl::pot_Unref() {}
// The fixed count of 1000 keeps any check for a count of zero or less from treating a plain
// PotImpl as unreferenced.
int PotImpl::pot_RefCnt() { return 1000; }
int PotImpl::pot_Type() { return ePotNull; }
Pot PotImpl::pot_TypeName() { return PotTypeName(pot_Type()); }
// A plain PotImpl reads as the empty text with length 0.
const char* PotImpl::pot_AsString() { return ""; }
int PotImpl::pot_StrLen() { return 0; }

// The failure is reported through Error, and the caller also gets a new type-error value that
// carries the same message, so it sees an error value rather than null.
PotImpl* PotImpl::ConversionFailure(const char* method, const char* from, const char* to) {
    // The message is the report's text, never a format.
    Pot message(foundation::form("Can not convert a '%s' to a '%s'!", from, to));
    Error(method, "%s", message.AsString());
    return PotImplFactory::Instance()->MakeError(PotErrorTypeName(ePotTypeError), message);
}

// A request for the object's own type returns the object itself. A frame, frame descriptor or slot
// descriptor is accepted as a struct without conversion. Every other request gives a type error
// that names both type names.
PotImpl* PotImpl::pot_ConvertTo(int type) {
    int own = pot_Type();
    if (type == own)
        return this;
    if (type == ePotStruct && (own == ePotFrame || own == ePotFrameDesc || own == ePotSlotDesc))
        return this;
    Pot from = pot_TypeName();
    Pot to = PotTypeName(type);
    return ConversionFailure("pot_ConvertTo", from.AsString(), to.AsString());
}

// Only a frame whose type name equals descName passes. A plain PotImpl has the null type, so for
// it this always fails.
PotImpl* PotImpl::pot_AsPotFrame(const Pot& descName) {
    Pot own = pot_TypeName();
    if (pot_Type() == ePotFrame && own == descName)
        return this;
    return ConversionFailure("pot_AsPotFrame", own.AsString(), descName.AsString());
}

int PotImpl::pot_AsInt() { return 0; }
double PotImpl::pot_AsDouble() { return 0.0; }
// A subclass that overrides only pot_AsInt gets a matching pot_AsBool: nonzero means true.
bool PotImpl::pot_AsBool() { return pot_AsInt() != 0; }
bool PotImpl::pot_IsEqual(PotImpl* other) { return pot_Compare(other) == 0; }
PotImpl* PotImpl::pot_Self() { return this; }

// Values are ordered only by type code, so any two values of one type compare equal. For example,
// type codes 2 and 5 give -1.
int PotImpl::pot_Compare(PotImpl* other) {
    int mine = pot_Type();
    int theirs = other->pot_Type();
    return mine == theirs ? 0 : (mine < theirs ? -1 : 1);
}

// Matching falls back to equality, which in this class means having the same type.
bool PotImpl::pot_Match(PotImpl* other) { return pot_IsEqual(other); }
void PotImpl::pot_FreeContents() {}
const void* PotImpl::pot_StringPool() { return nullptr; }
// Both copies give a fresh plain PotImpl, not an object of the copied object's own class.
Pot PotImpl::pot_Copy() { return Pot(new PotImpl); }
Pot PotImpl::pot_DeepCopy() { return Pot(new PotImpl); }
Pot PotImpl::pot_ErrorType() { return Pot(); }
Pot PotImpl::pot_ErrorValue() { return Pot(); }
int PotImpl::pot_Len() { return 0; }
Pot PotImpl::pot_At(int) { return Pot(); }
// Modifiers report through AbstractModifier, while readers give empty answers: null, 0, -1 or
// false.
void PotImpl::pot_Empty(int) { AbstractModifier("pot_Empty()"); }
void PotImpl::pot_AtPut(int, const Pot&) { AbstractModifier("pot_AtPut(int i, const Pot &a)"); }
void PotImpl::pot_Append(const Pot&) { AbstractModifier("pot_Append(const Pot &)"); }
void PotImpl::pot_AppendArray(const PotArray&) { AbstractModifier("pot_AppendArray(const PotArray &)"); }
void PotImpl::pot_Remove(int) { AbstractModifier("pot_Remove(int i)"); }
void PotImpl::pot_Insert(int, const Pot&) { AbstractModifier("pot_Insert(int, const Pot&)"); }
void PotImpl::pot_Expand(int) { AbstractModifier("pot_Expand(int i)"); }
void PotImpl::pot_Sort() { AbstractModifier("pot_Sort()"); }
// A result of -1 means not found.
int PotImpl::pot_Find(const Pot&) { return -1; }
Pot PotImpl::pot_FindAll(const Pot&) { return Pot(); }
Pot PotImpl::pot_At(const PotSlot&) { return Pot(); }
Pot PotImpl::pot_Indices() { return Pot(); }
bool PotImpl::pot_HasSlot(const PotSlot&) { return false; }
int PotImpl::pot_SlotCount() { return 0; }
void PotImpl::pot_RemoveSlot(const PotSlot&) { AbstractModifier("pot_RemoveSlot(const PotSlot &slot)"); }
void PotImpl::pot_AtSlotPut(const PotSlot&, const Pot&) {
    AbstractModifier("pot_AtSlotPut(const PotSlot &slot, int pos, const Pot &)");
}
bool PotImpl::pot_IsA(const Pot& name) { return pot_TypeName() == name; }
// There is no kind hierarchy here, so pot_IsKind is the same test as pot_IsA: the type names must
// be equal.
bool PotImpl::pot_IsKind(const Pot& name) { return pot_IsA(name); }
void* PotImpl::pot_ProxyPtr() { return nullptr; }
Object* PotImpl::pot_AsObject() { return this; }
