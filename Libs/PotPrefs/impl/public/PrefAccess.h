#pragma once

// Typed preference accessors of the class library. Each sets the global
// preferences up on first use (GlobalPrefs.h) and reads or writes them under a
// dotted key. While the installation directory is unknown the global
// preferences are the empty layer: every read answers its default and every
// write changes nothing.

class ET_Rectangle;
class ET_Point;
class Object;
class Pot;

// The value under the dotted key as an integer, or dflt when the key has no value.
int GetPrefInt(const char* key, int dflt);

// The value under the key as text: ints and flags printed "%d", doubles "%g"
// (both in the shared formatting buffer), strings as they are; for any other
// value the default (none when dflt is none). A string answer stays valid
// until ten further string answers have been handed out.
const char* GetPrefString(const char* key, const char* dflt);

// "key=value" stores value as a string under key; a text without '=' stores 1 under it.
void SetPrefAssignment(const char* assignment);

ET_Rectangle StringToRect(const char* text);
const char* RectToString(const ET_Rectangle& rect);  // in the shared formatting buffer
ET_Point StringToPoint(const char* text);
const char* PointToString(int x, int y);  // in the shared formatting buffer

bool HasPref(const char* key);
// The handle, when given, receives the answer; true when it is not null.
bool GetPrefIndex(const char* key, Pot* result = nullptr);
bool GetPrefDict(const char* key, Pot* result = nullptr);
bool GetPrefArray(const char* key, Pot* result = nullptr);
// The handle, when given, receives a deep copy of the value.
bool GetPrefCopy(const char* key, Pot* result = nullptr);
double GetPrefDouble(const char* key, double dflt);
ET_Rectangle GetPrefRect(const char* key, const ET_Rectangle& dflt);
ET_Point GetPrefPoint(const char* key, int dfltX, int dfltY);
// Reads the object from the key's text; false when the text is empty.
bool ReadPrefObject(Object* object, const char* key);

void SetPrefString(const char* key, const char* text);
void SetPrefInt(const char* key, int value);
void SetPrefDouble(const char* key, double value);
void SetPrefBool(const char* key, bool value);
void SetPrefRect(const char* key, const ET_Rectangle& rect);
void SetPrefPoint(const char* key, int x, int y);
void SetPref(const char* key, const Pot& value);

// Now: store the global preferences at once; otherwise mark them as needing a store.
void StorePrefs(bool now);
bool PrefsNeedStore();
void MarkPrefsNeedStore();
