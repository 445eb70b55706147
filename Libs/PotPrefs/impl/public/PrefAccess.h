#pragma once

// Typed preference accessors of the class library.

// The value under the dotted key as an integer, or dflt when the key has no value.
int GetPrefInt(const char* key, int dflt);

// The value under the key as text (numbers printed), or dflt when it has no value.
// A returned text stays valid until ten further texts have been handed out.
const char* GetPrefString(const char* key, const char* dflt);

// "key=value" stores value as a string under key; a text without '=' stores 1 under it.
void SetPrefAssignment(const char* assignment);
