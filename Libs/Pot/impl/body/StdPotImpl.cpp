// Reference counting and the standard value classes: type codes, conversions,
// texts and comparisons over the accessors of the concrete classes.
#include "StdPotImpl.h"

#include "PotNumText.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "PotImplFactory.h"
#include "RegularExp.h"
#include "Strings.h"

#define STD_POT_SOURCE "Libs/Pot/impl/body/StdPotImpl"
#define STD_POT_HEADER "Libs/Pot/impl/public/StdPotImpl"
ET_DEFINE_CLASS(StdPotImpl, PotImpl, STD_POT_SOURCE, STD_POT_HEADER, __LINE__, 8, true)
ET_DEFINE_CLASS(PotIntImpl, StdPotImpl, STD_POT_SOURCE, STD_POT_HEADER, __LINE__, 36, true)
ET_DEFINE_CLASS(PotBoolImpl, StdPotImpl, STD_POT_SOURCE, STD_POT_HEADER, __LINE__, 50, true)
ET_DEFINE_CLASS(PotDoubleImpl, StdPotImpl, STD_POT_SOURCE, STD_POT_HEADER, __LINE__, 64, true)
ET_DEFINE_CLASS(PotProxyImpl, StdPotImpl, STD_POT_SOURCE, STD_POT_HEADER, __LINE__, 79, true)
ET_DEFINE_CLASS(PotStringImpl, StdPotImpl, STD_POT_SOURCE, STD_POT_HEADER, __LINE__, 90, true)
ET_DEFINE_CLASS(PotAssocImpl, StdPotImpl, STD_POT_SOURCE, STD_POT_HEADER, __LINE__, 107, true)
ET_DEFINE_CLASS(PotDictImpl, PotAssocImpl, STD_POT_SOURCE, STD_POT_HEADER, __LINE__, 128, true)
ET_DEFINE_CLASS(PotArrayImpl, StdPotImpl, STD_POT_SOURCE, STD_POT_HEADER, __LINE__, 136, true)
ET_DEFINE_CLASS(PotErrorImpl, StdPotImpl, STD_POT_SOURCE, STD_POT_HEADER, __LINE__, 147, true)
ET_DEFINE_CLASS(PotNullImpl, StdPotImpl, STD_POT_SOURCE, STD_POT_HEADER, __LINE__, 164, true)

// --- StdPotImpl ---

StdPotImpl::~StdPotImpl() {
    // A live reference count at destruction is reported rather than ignored.
    if (refCount != 0)
        Error("~StdPotImpl", "refcnt==%d!\n", refCount);
}

void StdPotImpl::pot_Ref() { refCount++; }

// The old count is tested: at 1 the count drops to 0 and the object goes through pot_DeleteAtZero,
// which subclasses can override. An object never referenced (count 0) also goes, and its
// destructor then sees -1.
void StdPotImpl::pot_Unref() {
    if (refCount-- <= 1)
        pot_DeleteAtZero();
}

int StdPotImpl::pot_RefCnt() { return refCount; }
void StdPotImpl::pot_DeleteAtZero() { delete this; }
// A scalar acts as a one-element sequence: index 0 is the value itself and any other index is
// null. Copy and DeepCopy hand back the same object.
int StdPotImpl::pot_Len() { return 1; }
Pot StdPotImpl::pot_At(int index) { return index == 0 ? Pot(this) : Pot(); }
Pot StdPotImpl::pot_Copy() { return Pot(this); }
Pot StdPotImpl::pot_DeepCopy() { return Pot(this); }

// --- element order ---

int PotElementOrder(PotImpl* a, PotImpl* b) {
    if (a == b)
        return 0;
    if (a == nullptr)
        return 1 - b->pot_Type();
    if (b == nullptr)
        return a->pot_Type() - 1;
    int ta = a->pot_Type();
    int tb = b->pot_Type();
    if (ta != tb)
        return ta < tb ? -1 : 1;
    return a->pot_Compare(b);
}

// --- ints ---

int PotIntImpl::pot_Type() { return ePotInt; }

// Concrete int classes supply this; every other conversion here goes through it.
int PotIntImpl::pot_AsInt() {
    AbstractMethod("pot_AsInt");
    return 0;
}

double PotIntImpl::pot_AsDouble() { return double(pot_AsInt()); }
bool PotIntImpl::pot_AsBool() { return pot_AsInt() != 0; }
const char* PotIntImpl::pot_AsString() { return foundation::form("%d", pot_AsInt()); }
// The other value is converted to int, so int 3 equals double 3.7, which converts to 3 by
// truncation.
bool PotIntImpl::pot_IsEqual(PotImpl* other) { return pot_AsInt() == other->pot_AsInt(); }

int PotIntImpl::pot_Compare(PotImpl* other) {
    int a = pot_AsInt();
    int b = other->pot_AsInt();
    return a == b ? 0 : (a < b ? -1 : 1);
}

// --- bools ---

int PotBoolImpl::pot_Type() { return ePotBool; }

bool PotBoolImpl::pot_AsBool() {
    AbstractMethod("pot_AsBool");
    return false;
}

int PotBoolImpl::pot_AsInt() { return pot_AsBool() ? 1 : 0; }
double PotBoolImpl::pot_AsDouble() { return pot_AsBool() ? 1.0 : 0.0; }
const char* PotBoolImpl::pot_AsString() { return pot_AsBool() ? "TRUE" : "FALSE"; }
bool PotBoolImpl::pot_IsEqual(PotImpl* other) { return pot_AsBool() == other->pot_AsBool(); }

int PotBoolImpl::pot_Compare(PotImpl* other) {
    bool a = pot_AsBool();
    bool b = other->pot_AsBool();
    // false orders before true.
    return a == b ? 0 : (a ? 1 : -1);
}

// --- doubles ---

int PotDoubleImpl::pot_Type() { return ePotDouble; }

double PotDoubleImpl::pot_AsDouble() {
    AbstractMethod("pot_AsDouble");
    return 0.0;
}

int PotDoubleImpl::pot_AsInt() {
    // Converting a NaN or a value outside the int range is undefined: hold it
    // to the limits (so a level stored as 1e10 stays a large level).
    double d = pot_AsDouble();
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return INT_MAX;
    if (d <= -2147483648.0)
        return INT_MIN;
    // Truncates toward zero: -2.9 becomes -2.
    return int(d);
}

bool PotDoubleImpl::pot_AsBool() { return pot_AsDouble() != 0.0; }
const char* PotDoubleImpl::pot_AsString() {
    char text[64];
    return foundation::form("%s", PotFormatDouble(pot_AsDouble(), text, sizeof text));
}
bool PotDoubleImpl::pot_IsEqual(PotImpl* other) { return pot_AsDouble() == other->pot_AsDouble(); }

int PotDoubleImpl::pot_Compare(PotImpl* other) {
    // A NaN difference is neither 0 nor positive, so it compares as -1.
    double d = pot_AsDouble() - other->pot_AsDouble();
    return d == 0 ? 0 : (d > 0 ? 1 : -1);
}

// --- proxies ---

int PotProxyImpl::pot_Type() { return ePotProxy; }
const char* PotProxyImpl::pot_AsString() { return "an PotProxy"; }
bool PotProxyImpl::pot_IsEqual(PotImpl* other) { return pot_ProxyPtr() == other->pot_ProxyPtr(); }

int PotProxyImpl::pot_Compare(PotImpl* other) {
    const char* a = static_cast<const char*>(pot_ProxyPtr());
    const char* b = static_cast<const char*>(other->pot_ProxyPtr());
    // std::less gives a total order even for pointers into unrelated objects, where a plain < has
    // no specified result.
    return a == b ? 0 : (std::less<const char*>()(a, b) ? -1 : 1);
}

// --- strings ---

namespace {

// The "%d" conversion of a text without its undefined overflow: white space,
// an optional sign and decimal digits; a value beyond the int range gives the
// nearest limit. False when no digit follows.
bool ScanInt(const char* text, int* result) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*p))
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!std::isdigit(*p))
        return false;
    long long v = 0;
    // The negative limit is 2147483648, so INT_MIN itself can be read.
    const long long limit = negative ? -(long long)INT_MIN : INT_MAX;
    for (; std::isdigit(*p); p++) {
        // Once v reaches the limit, further digits leave it there. "99999999999" gives INT_MAX and
        // "-2147483649" gives INT_MIN. Scanning stops at the first non-digit, so "12abc" gives 12.
        if (v < limit)
            v = v * 10 + (*p - '0');
        if (v > limit)
            v = limit;
    }
    *result = int(negative ? -v : v);
    return true;
}

}  // namespace

int PotStringImpl::pot_Type() { return ePotString; }

const char* PotStringImpl::pot_AsString() {
    AbstractMethod("pot_AsString");
    return "?";
}

// A text with no leading integer is reported and converts to 0.
int PotStringImpl::pot_AsInt() {
    const char* text = pot_AsString();
    int v = 0;
    if (ScanInt(text, &v))
        return v;
    Error("PotStringImpl", "pot_AsInt Can not convert %s to int\n", text);
    return 0;
}

// Only integer texts convert: "TRUE", which PotBoolImpl writes, fails here and gives false after
// an error.
bool PotStringImpl::pot_AsBool() {
    const char* text = pot_AsString();
    int v = 0;
    if (ScanInt(text, &v))
        return v != 0;
    Error("PotStringImpl", "pot_AsBool Can not convert %s to bool\n", text);
    return false;
}

double PotStringImpl::pot_AsDouble() {
    // Read in single precision, as the values have always been: 0.1 gives
    // 0.100000001490116...
    const char* text = pot_AsString();
    const char* end = text;
    float f = PotParseFloat(text, &end);
    // PotParseFloat moved end, so at least part of the text was read as a number.
    if (end != text)
        return double(f);
    Error("PotStringImpl", "pot_AsDouble Can not convert %s to double\n", text);
    return 0.0;
}

bool PotStringImpl::pot_IsEqual(PotImpl* other) {
    // Byte-exact and case-sensitive, unlike pot_Match.
    return std::strcmp(pot_AsString(), other->pot_AsString()) == 0;
}

// The other string's text is compiled for this one match (case folded, with
// the fast map) and searched for anywhere in this whole text.
bool PotStringImpl::pot_Match(PotImpl* other) {
    if (other == nullptr || other->pot_Type() != ePotString)
        return false;
    ET_RegularExp pattern(other->pot_AsString(), true, true);
    const char* text = pot_AsString();
    int matchLength = 0;
    return pattern.Search(text, &matchLength, 0, int(std::strlen(text))) != -1;
}

int PotStringImpl::pot_Compare(PotImpl* other) {
    // Bytes are compared as signed char, so bytes of 128 and above sort before ASCII. The result
    // is the difference of the first unequal bytes: "ab" against "ac" gives -1, and "a" against
    // "ab" gives 0 - 'b' = -98.
    const signed char* a = reinterpret_cast<const signed char*>(pot_AsString());
    const signed char* b = reinterpret_cast<const signed char*>(other->pot_AsString());
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return int(*a) - int(*b);
}

// --- associations ---

const char* PotAssocImpl::pot_AsString() { return foundation::form("dict(%d)", pot_Len()); }

Pot PotAssocImpl::pot_At(const PotSlot& slot) {
    // The subclass maps the key to a position; -1 means the key is absent and yields null.
    int position = pot_Slot2Pos(slot);
    return position == -1 ? Pot() : At(position);
}

bool PotAssocImpl::pot_HasSlot(const PotSlot& slot) { return pot_Slot2Pos(slot) != -1; }
// A missing slot passes -1 on to the position overloads, which decide what that means.
void PotAssocImpl::pot_RemoveSlot(const PotSlot& slot) { pot_RemoveSlot(pot_Slot2Pos(slot)); }
void PotAssocImpl::pot_AtSlotPut(const PotSlot& slot, const Pot& value) { pot_AtPut(pot_Slot2Pos(slot), value); }

Pot PotAssocImpl::At(int) {
    AbstractMethod("At(int slot)");
    return Pot();
}

int PotAssocImpl::pot_Slot2Pos(const PotSlot&) {
    AbstractMethod("pot_Slot2Pos(const PotSlot &slot)");
    return -1;
}

void PotAssocImpl::pot_RemoveSlot(int) { AbstractMethod("pot_RemoveSlot(int slot)"); }
void PotAssocImpl::pot_AtPut(int, const Pot&) { AbstractMethod("pot_AtPut(int slot, const Pot &ar)"); }

// Dictionaries report the struct type code.
int PotDictImpl::pot_Type() { return ePotStruct; }

// --- arrays ---

int PotArrayImpl::pot_Type() { return ePotArray; }
const char* PotArrayImpl::pot_AsString() { return foundation::form("[%d]", pot_Len()); }

// Shallow: a new array from the factory whose elements are the same objects as this one's.
Pot PotArrayImpl::pot_Copy() {
    int n = pot_Len();
    PotArray copy(PotImplFactory::Instance()->MakeArray(n));
    for (int i = 0; i < n; i++)
        copy.AtPut(i, pot_At(i));
    return copy;
}

Pot PotArrayImpl::pot_DeepCopy() {
    int n = pot_Len();
    PotArray copy(PotImplFactory::Instance()->MakeArray(n));
    // Each element is deep-copied in turn. Scalars return themselves, so only containers are
    // duplicated.
    for (int i = 0; i < n; i++)
        copy.AtPut(i, pot_At(i).DeepCopy());
    return copy;
}

// --- errors and null ---

PotErrorImpl::PotErrorImpl() : type("ERROR") {}
PotErrorImpl::PotErrorImpl(const Pot& type) : type(type) {}
PotErrorImpl::PotErrorImpl(const Pot& type, const Pot& value) : type(type), value(value) {}

int PotErrorImpl::pot_Type() { return ePotError; }
Pot PotErrorImpl::pot_ErrorType() { return type; }
Pot PotErrorImpl::pot_ErrorValue() { return value; }
