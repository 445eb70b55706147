#pragma once

// What lets the preferences read older data and lay out the current data:
// old keys and their new names, key paths that hold typed frames, keys whose
// entries live in directories, keys with a copy root, and the older text forms
// of points, rectangles, fonts and colours. Read once from the installation's
// "PotPrefsMap.quarn"; one mapper per process.

#include "Class.h"
#include "Object.h"
#include "Pot.h"

class PotPrefsMapper : public Object {
    ET_DECLARE_CLASS(PotPrefsMapper)
public:
    PotPrefsMapper();
    explicit PotPrefsMapper(ProtoTag p);

    // The one mapper, made and loaded on first use, never destroyed.
    static PotPrefsMapper* Instance();

    void LoadPrefsMap();
    // Loads the map from the given file instead of the installation's.
    void LoadPrefsMapFrom(const char* path);
    void BuildReversePathMap();

    PotString MapKey(const Pot& key) const;
    PotString UnmapKey(const Pot& key) const;
    Pot ValueFromText(const Pot& value) const;
    Pot ValueToText(const Pot& value) const;
    PotString TypeOfPath(const Pot& path) const;
    PotString CopyRootOfKey(const Pot& key) const;
    PotDict DirectoryInfo(const Pot& key) const;
    PotArray DirectoryKeys() const;
    PotDict ConvertOldPrefs(const Pot& value) const;
    void MergeSitePrefs(PotDict& current, const PotDict& old, const PotDict& defaults) const;

    // The same through the one mapper.
    static PotString SMapKey(const Pot& key) { return Instance()->MapKey(key); }
    static PotString SUnmapKey(const Pot& key) { return Instance()->UnmapKey(key); }
    static Pot SValueFromText(const Pot& value) { return Instance()->ValueFromText(value); }
    static Pot SValueToText(const Pot& value) { return Instance()->ValueToText(value); }
    static PotString STypeOfPath(const Pot& path) { return Instance()->TypeOfPath(path); }
    static PotString SCopyRootOfKey(const Pot& key) { return Instance()->CopyRootOfKey(key); }
    static PotDict SDirectoryInfo(const Pot& key) { return Instance()->DirectoryInfo(key); }
    static PotArray SDirectoryKeys() { return Instance()->DirectoryKeys(); }
    static PotDict SConvertOldPrefs(const Pot& value) { return Instance()->ConvertOldPrefs(value); }
    static void SMergeSitePrefs(PotDict& current, const Pot& old, const Pot& defaults) {
        PotDict o(old), d(defaults);
        Instance()->MergeSitePrefs(current, o, d);
    }

private:
    void MergeDicts(PotDict& current, const PotDict& old, const PotDict& defaults) const;
    void MergeFileTypes(const char* name, PotDict& current, const PotDict& old, const PotDict& defaults) const;

    PotDict pathMap;
    PotDict reversePathMap;
    PotDict typeMap;
    PotDict directoryMap;
    PotArray copyPatterns;
};
