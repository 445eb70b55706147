/*
 * Gives free-function access to the global preference store by key. Getters return a typed value
 * or the caller's default; setters store numbers, strings or the text forms of rectangles and
 * points. StorePrefs either writes at once or only sets a flag that PrefsNeedStore reports.
 * Rectangles and points are kept as space-separated numbers, written by RectToString and
 * PointToString and read back by ReadInts. String answers are held in a ten-slot ring so their
 * text stays backed by a kept value for a while after the call.
 */
#include "PrefAccess.h"

#include <string>

#include "GlobalPrefs.h"
#include "Object.h"
#include "Point.h"
#include "PotPrefs.h"
#include "Rectangle.h"
#include "Stream.h"
#include "Strings.h"

namespace {

// The last ten string answers of GetPrefString, released at exit.
struct StringRing {
    Pot slots[10];
    int index = 0;
    const char* Keep(const Pot& value) {
        // The index moves before storing, so slot 1 is used first and each slot is reused every
        // tenth call.
        index = (index + 1) % 10;
        slots[index] = value;
        return PotString(slots[index]).AsString();
    }
};

StringRing& Ring() {
    static StringRing ring;
    return ring;
}

bool gNeedsStore = false;

PotString KeyOf(const char* key) { return PotString(Pot(key ? key : "")); }

Pot GetValue(const char* key) { return GetGlobalPrefs()->Get(KeyOf(key)); }

void SetValue(const char* key, const Pot& value) { GetGlobalPrefs()->Set(KeyOf(key), value); }

// Hands the answer out even when it is null, and reports whether anything was found.
bool Answer(const Pot& answer, Pot* result) {
    if (result) *result = answer;
    return !answer.IsNull();
}

// Reads count decimal integers separated by white space; missing or
// malformed numbers read as 0.
void ReadInts(const char* text, int* values, int count) {
    for (int i = 0; i < count; i++) values[i] = 0;
    if (!text) return;
    std::string copy = text;
    // Reads from a private copy because the stream is given a writable buffer.
    IStream in(int(copy.size()), copy.empty() ? nullptr : &copy[0]);
    for (int i = 0; i < count; i++) {
        int v = 0;
        in >> v;
        // Reading stops at the first failure and later values stay 0: "10 20 x" with a count of 4
        // gives 10, 20, 0, 0.
        if (in.Fail()) break;
        values[i] = v;
    }
}

}  // namespace

ET_Rectangle StringToRect(const char* text) {
    int v[4];
    ReadInts(text, v, 4);
    // The four numbers are origin x, origin y, extent x and extent y, in RectToString's order.
    return ET_Rectangle(v[0], v[1], v[2], v[3]);
}

const char* RectToString(const ET_Rectangle& r) {
    return foundation::form("%d %d %d %d", r.origin.x, r.origin.y, r.extent.x, r.extent.y);
}

ET_Point StringToPoint(const char* text) {
    int v[2];
    ReadInts(text, v, 2);
    return ET_Point(v[0], v[1]);
}

const char* PointToString(int x, int y) { return foundation::form("%d %d", x, y); }

bool HasPref(const char* key) { return !GetValue(key).IsNull(); }
bool GetPrefIndex(const char* key, Pot* result) { return Answer(GetGlobalPrefs()->GetIndex(KeyOf(key)), result); }
bool GetPrefDict(const char* key, Pot* result) { return Answer(GetGlobalPrefs()->GetDict(KeyOf(key)), result); }
bool GetPrefArray(const char* key, Pot* result) { return Answer(GetGlobalPrefs()->GetArray(KeyOf(key)), result); }

bool GetPrefCopy(const char* key, Pot* result) {
    Pot value = GetValue(key);
    if (result) *result = value.DeepCopy();
    return !value.IsNull();
}

int GetPrefInt(const char* key, int dflt) {
    Pot value = GetValue(key);
    return value.IsNull() ? dflt : value.AsInt();
}

double GetPrefDouble(const char* key, double dflt) {
    Pot value = GetValue(key);
    return value.IsNull() ? dflt : value.AsDouble();
}

const char* GetPrefString(const char* key, const char* dflt) {
    Pot value = GetValue(key);
    switch (value.Type()) {
        case ePotBool:
        case ePotInt:
            // Bools print as numbers, so a stored true reads as "1".
            return foundation::form("%d", value.AsInt());
        case ePotDouble:
            return foundation::form("%g", value.AsDouble());
        case ePotString:
            return Ring().Keep(value);
        // A missing key, or a value of any other type, gives the default, or nullptr when no
        // default is given.
        default:
            if (!dflt) return nullptr;
            return Ring().Keep(Pot(dflt));
    }
}

ET_Rectangle GetPrefRect(const char* key, const ET_Rectangle& dflt) {
    Pot value = GetValue(key);
    if (value.IsNull()) return dflt;
    // The value's own text, whatever its type: a number is not converted.
    return StringToRect(value.AsString());
}

ET_Point GetPrefPoint(const char* key, int dfltX, int dfltY) {
    Pot value = GetValue(key);
    if (value.IsNull()) return ET_Point(dfltX, dfltY);
    return StringToPoint(value.AsString());
}

bool ReadPrefObject(Object* object, const char* key) {
    const char* found = GetPrefString(key, "");
    // A missing key reads as the empty default and returns false just like an empty value; a true
    // result doesn't tell whether ReadFrom succeeded.
    if (!found || !*found || !object) return false;
    std::string text = found;
    IStream in(int(text.size()), &text[0]);
    object->ReadFrom(in);
    return true;
}

void SetPrefString(const char* key, const char* text) { SetValue(key, Pot(text ? text : "")); }
void SetPrefInt(const char* key, int value) { SetValue(key, Pot(value)); }
void SetPrefDouble(const char* key, double value) { SetValue(key, Pot(value)); }
// Bools are stored as the integers 0 or 1.
void SetPrefBool(const char* key, bool value) { SetValue(key, Pot(value ? 1 : 0)); }
void SetPrefRect(const char* key, const ET_Rectangle& rect) { SetValue(key, Pot(RectToString(rect))); }
void SetPrefPoint(const char* key, int x, int y) { SetValue(key, Pot(PointToString(x, y))); }
void SetPref(const char* key, const Pot& value) { SetValue(key, value.DeepCopy()); }

void SetPrefAssignment(const char* assignment) {
    if (!assignment) return;
    // Texts of any length: the copy is a string of its own, not the shared
    // formatting buffer.
    std::string text = assignment;
    // Only the first '=' splits: "k=a=b" sets k to "a=b", "k=" sets k to an empty string, and a
    // text without '=' sets the whole text to 1.
    std::string::size_type eq = text.find('=');
    if (eq == std::string::npos) {
        SetValue(text.c_str(), Pot(1));
        return;
    }
    std::string value = text.substr(eq + 1);
    text.resize(eq);
    SetValue(text.c_str(), Pot(value.c_str(), int(value.size())));
}

void StorePrefs(bool now) {
    // With now false nothing is written; the flag only records that a store is due, for whoever
    // checks PrefsNeedStore.
    if (now)
        GetGlobalPrefs()->Store();
    else
        gNeedsStore = true;
}

bool PrefsNeedStore() { return gNeedsStore; }
void MarkPrefsNeedStore() { gNeedsStore = true; }
