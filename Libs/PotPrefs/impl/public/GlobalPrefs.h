#pragma once

// The global preferences: the layers system, user, site and environment
// behind the key and value conversions, built on first use once the
// installation directory is known; the empty layer before and without it.

#include "Pot.h"

class PotPrefs;
class CompPotPrefs;

extern PotPrefs* gPotPrefs;

// Runs SetupGlobalPrefs when needed and answers gPotPrefs.
PotPrefs* GetGlobalPrefs();
void SetupGlobalPrefs();

// True when there was no user file yet, so that the caller stores the user layer.
bool MigrateUserPrefs();
// True when an older site file was merged and the site layer stored.
bool MigrateSitePrefs();
// Reads a preference file of any age, converted to the current layout.
bool ReadPrefsFile(const char* path, Pot* result);
PotArray PrefLayerNames(bool writableOnly);
// A new combination of the layers of prefs from the one named name onward
// (the factory layer after "SITE"), or none. The caller owns its one
// reference (RefCounted::Unref).
CompPotPrefs* PrefsByLayerName(PotPrefs* prefs, const char* name);
