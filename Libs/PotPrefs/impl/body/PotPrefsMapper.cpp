/*
 * Maps preference keys between an older flat naming and current dotted paths, turns text values
 * into typed frames and back, and merges older preference tables into current ones. A single
 * mapper, made on first use by Instance, reads a table file from the install directory with
 * PathMap, TypeMap, DirectoryOfPath and NeedsCopy sections, then builds the reverse key table from
 * PathMap. ConvertOldPrefs uses the key map and ValueFromText to turn a flat older table into
 * nested dictionaries. The Merge methods fold older values into current ones, measured against
 * defaults. TypeOfPath and CopyRootOfKey treat table entries as patterns that must match the whole
 * text.
 */
#include "PotPrefsMapper.h"

#include <cstring>
#include <string>

#include "CLib.h"
#include "PrefFiles.h"
#include "PrefValues.h"
#include "RegularExp.h"
#include "Strings.h"
#include "System.h"

ET_DEFINE_CLASS(PotPrefsMapper, Object, "Libs/PotPrefs/impl/body/PotPrefsMapper",
                "Libs/PotPrefs/impl/public/PotPrefsMapper", __LINE__, 13, false)

namespace {

// True when the pattern matches the whole text from its start.
bool MatchesWhole(const char* pattern, const char* text, RegExpRegisters* regs = nullptr) {
    ET_RegularExp re(pattern, false);
    // A negative length counts as no match; comparing with strlen also rejects a match that stops
    // early, such as "^[0-9]+" on "12a", which covers 2 of 3 characters.
    int length = re.Match(text, 0, -1, regs);
    return length >= 0 && length == int(std::strlen(text));
}

// Reads the n-th (from 0) separator-delimited token as an integer, or 0 when there is no such
// token; the token is allocated by NthToken and released here. For example, "Times-Bold-12" with
// '-' and n=2 gives 12.
int Field(const char* text, char separator, int n) {
    char* token = NthToken(text, separator, n);
    int value = token ? CLib::Atoi(token) : 0;
    CLib::Free(token);
    return value;
}

// The n-th (from 0) run of digits of the text.
int NthNumber(const std::string& text, int n) {
    // Returns 0 when the text has fewer than n+1 digit runs; signs and other characters only
    // separate runs, so "-5 7" gives 5 for n=0 and 7 for n=1.
    size_t i = 0;
    for (int k = 0;; k++) {
        while (i < text.size() && (text[i] < '0' || text[i] > '9')) i++;
        if (i >= text.size()) return 0;
        size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') i++;
        if (k == n) return CLib::Atoi(text.substr(start, i - start).c_str());
    }
}

void PutInt(PotFrame& frame, const char* slot, int value) { frame.AtSlotPut(PotSlot(slot), Pot(value)); }
int GetInt(const PotDict& frame, const char* slot) { return frame.At(PotSlot(slot)).AsInt(); }

// Created once by Instance and kept for the rest of the run.
PotPrefsMapper* gMapper = nullptr;

}  // namespace

// Starts with empty tables, so lookups give no mappings if the map file can't be read.
PotPrefsMapper::PotPrefsMapper()
    : pathMap(PotDict()),
      reversePathMap(PotDict()),
      typeMap(PotDict()),
      directoryMap(PotDict()),
      copyPatterns(PotArray(0)) {}

// Prototypes hold no values.
PotPrefsMapper::PotPrefsMapper(ProtoTag p)
    : Object(p), pathMap(Pot()), reversePathMap(Pot()), typeMap(Pot()), directoryMap(Pot()), copyPatterns(Pot()) {}

// The map file is read first and the reverse table is built afterwards; this order matters because
// LoadPrefsMapFrom clears the reverse table.
PotPrefsMapper* PotPrefsMapper::Instance() {
    if (!gMapper) {
        // Set before the map is read, so that a lookup made while reading
        // (a report that asks a preference) finds this mapper and ends.
        gMapper = new PotPrefsMapper();
        gMapper->LoadPrefsMap();
        gMapper->BuildReversePathMap();
    }
    return gMapper;
}

void PotPrefsMapper::LoadPrefsMap() {
    const char* install = InstallDirectory();
    // Without an install directory or a system object there is no file to read, and the tables
    // stay as they were.
    if (!install || !*install || !gSystem) return;
    std::string path = gSystem->ConcatPathNames(install, "config", "misc", "PotPrefsMap.quarn", nullptr);
    LoadPrefsMapFrom(path.c_str());
}

void PotPrefsMapper::LoadPrefsMapFrom(const char* path) {
    Pot value;
    // On a failed read, Error reports the path and the tables keep their earlier contents.
    if (!ReadPrefValueFile(path, &value)) {
        Error("LoadPrefsMap", "Can't open '%s'!", path);
        return;
    }
    PotDict map(value);
    pathMap = PotDict(map.At(PotSlot("PathMap")));
    typeMap = PotDict(map.At(PotSlot("TypeMap")));
    directoryMap = PotDict(map.At(PotSlot("DirectoryOfPath")));
    copyPatterns = PotArray(map.At(PotSlot("NeedsCopy")));
    // The reverse table is emptied here and is filled only by BuildReversePathMap, so a caller
    // that reloads must call that next.
    reversePathMap = PotDict();
}

void PotPrefsMapper::BuildReversePathMap() {
    PotArray keys = pathMap.Indices();
    for (int i = 0; i < keys.Len(); i++) {
        Pot key = keys.At(i);
        Pot value = pathMap.At(PotSlot(key));
        // Old keys whose mapped name is empty are left out; when two old keys map to the same
        // name, the one later in Indices order wins.
        if (PotString(value).Length() > 0) reversePathMap.AtSlotPut(PotSlot(value), PotString(key));
    }
}

PotString PotPrefsMapper::MapKey(const Pot& key) const {
    PotString mapped(pathMap.At(PotSlot(key)));
    // Falls back to the key itself when it has no mapping or an empty one: with PathMap {"a":
    // "b.c"}, "a" gives "b.c" and "x" gives "x".
    return mapped.Length() > 0 ? mapped : PotString(key);
}

PotString PotPrefsMapper::UnmapKey(const Pot& key) const {
    PotString mapped(reversePathMap.At(PotSlot(key)));
    // The inverse of MapKey through the reverse table: "b.c" gives "a" once BuildReversePathMap
    // has run, and an unknown key comes back unchanged.
    return mapped.Length() > 0 ? mapped : PotString(key);
}

Pot PotPrefsMapper::ValueFromText(const Pot& value) const {
    // Only strings are parsed, and the patterns accept digits only, so a text with a sign or extra
    // spaces stays a plain string. "12 34" becomes a Point with X 12 and Y 34; four numbers become
    // a Rectangle.
    if (value.Type() != ePotString) return value;
    std::string text = PotText(value);
    const char* t = text.c_str();
    if (MatchesWhole("^[0-9]+ [0-9]+$", t)) {
        PotFrame frame(static_cast<RefCounted*>(nullptr), Pot("Point"));
        PutInt(frame, "X", NthNumber(text, 0));
        PutInt(frame, "Y", NthNumber(text, 1));
        return frame;
    }
    if (MatchesWhole("^[0-9]+ [0-9]+ [0-9]+ [0-9]+$", t)) {
        PotFrame frame(static_cast<RefCounted*>(nullptr), Pot("Rectangle"));
        PutInt(frame, "X", NthNumber(text, 0));
        PutInt(frame, "Y", NthNumber(text, 1));
        PutInt(frame, "W", NthNumber(text, 2));
        PutInt(frame, "H", NthNumber(text, 3));
        return frame;
    }
    // A font is letters, letters and digits joined by '-': "Times-Bold-12" gives Font "Times",
    // Style "Bold" and Size 12.
    if (MatchesWhole("^[A-Za-z]+-[A-Za-z]+-[0-9]+$", t)) {
        PotFrame frame(static_cast<RefCounted*>(nullptr), Pot("Font"));
        char* font = NthToken(t, '-', 0);
        char* style = NthToken(t, '-', 1);
        frame.AtSlotPut(PotSlot("Font"), Pot(font ? font : ""));
        frame.AtSlotPut(PotSlot("Style"), Pot(style ? style : ""));
        PutInt(frame, "Size", Field(t, '-', 2));
        CLib::Free(font);
        CLib::Free(style);
        return frame;
    }
    // This color text has seven numbers, with two spaces after the second and a trailing space;
    // only the third to fifth numbers are kept, as red, green and blue.
    if (MatchesWhole("^[0-9]+ [0-9]+  [0-9]+ [0-9]+ [0-9]+ [0-9]+ [0-9]+ $", t)) {
        PotFrame frame(static_cast<RefCounted*>(nullptr), Pot("Color"));
        PutInt(frame, "Red", NthNumber(text, 2));
        PutInt(frame, "Green", NthNumber(text, 3));
        PutInt(frame, "Blue", NthNumber(text, 4));
        return frame;
    }
    return value;
}

Pot PotPrefsMapper::ValueToText(const Pot& value) const {
    // The inverse of ValueFromText for frames of the four kinds; other values pass through
    // unchanged. Only non-negative numbers, and font and style names made of letters only, read
    // back as frames.
    if (value.Type() != ePotFrame) return value;
    PotDict f(value);
    if (value.IsA(Pot("Point"))) return Pot(foundation::form("%d %d", GetInt(f, "X"), GetInt(f, "Y")));
    if (value.IsA(Pot("Rectangle")))
        return Pot(foundation::form("%d %d %d %d", GetInt(f, "X"), GetInt(f, "Y"), GetInt(f, "W"), GetInt(f, "H")));
    if (value.IsA(Pot("Font"))) {
        std::string font = PotText(f.At(PotSlot("Font"))), style = PotText(f.At(PotSlot("Style")));
        std::string text = font + "-" + style + "-" + std::to_string(GetInt(f, "Size"));
        return Pot(text.c_str());
    }
    // Writes the color in the seven-number layout that ValueFromText accepts, with red, green and
    // blue in the third to fifth places and fixed numbers around them.
    if (value.IsA(Pot("Color")))
        return Pot(foundation::form("%d %d  %d %d %d %d %d ", 4, 0, GetInt(f, "Red"), GetInt(f, "Green"),
                                    GetInt(f, "Blue"), 255, 0));
    return value;
}

PotString PotPrefsMapper::TypeOfPath(const Pot& path) const {
    std::string text = PotText(path);
    PotArray keys = typeMap.Indices();
    for (int i = 0; i < keys.Len(); i++) {
        // Each TypeMap key is a pattern that must match the whole path; the first match in Indices
        // order gives the type, and no match gives an empty string.
        if (MatchesWhole(PotText(keys.At(i)).c_str(), text.c_str())) return PotString(typeMap.At(PotSlot(keys.At(i))));
    }
    return PotString();
}

PotString PotPrefsMapper::CopyRootOfKey(const Pot& key) const {
    std::string text = PotText(key);
    for (int i = 0; i < copyPatterns.Len(); i++) {
        RegExpRegisters regs;
        // Registers start at -1 so that a group which took no part in the match can be told apart
        // from one that did.
        for (int r = 0; r < RegExpRegisters::kCount; r++) regs.start[r] = regs.end[r] = -1;
        if (MatchesWhole(PotText(copyPatterns.At(i)).c_str(), text.c_str(), &regs)) {
            // Only the first matching pattern counts: if its group 1 is unset, the result is empty
            // even when a later pattern would capture one. With key "Foo.Bar" and group 1 covering
            // "Foo", the result is "Foo".
            if (regs.start[1] < 0 || regs.end[1] < regs.start[1]) return PotString();
            return PotString(Pot(text.substr(size_t(regs.start[1]), size_t(regs.end[1] - regs.start[1])).c_str()));
        }
    }
    return PotString();
}

PotDict PotPrefsMapper::DirectoryInfo(const Pot& key) const { return PotDict(directoryMap.At(PotSlot(key))); }

PotArray PotPrefsMapper::DirectoryKeys() const {
    // A null table, as in a prototype, gives an empty array instead of asking a null value for its
    // indices.
    if (directoryMap.IsNull()) return PotArray(0);
    return directoryMap.Indices();
}

PotDict PotPrefsMapper::ConvertOldPrefs(const Pot& value) const {
    PotDict source{Pot()};
    // Accepts either a two-element array whose second element holds the old table, or a dict-like
    // value; anything else gives an empty result.
    if (value.Type() == ePotArray && value.Len() == 2)
        source = PotDict(value.At(1));
    else if (IsDictLike(value))
        source = PotDict(value);
    PotDict result;
    if (source.IsNull()) return result;
    PotArray keys = source.Indices();
    for (int i = 0; i < keys.Len(); i++) {
        Pot oldKey = keys.At(i);
        std::string key = PotText(oldKey);
        // Each key is renamed through PathMap, with unmapped keys keeping their name, and its text
        // value is converted by ValueFromText.
        PotString mapped(pathMap.At(PotSlot(oldKey)));
        if (mapped.Length() > 0) key = PotText(mapped);
        Pot converted = ValueFromText(source.At(PotSlot(oldKey)));
        PotDict place = result;
        std::string rest = key;
        // A dotted key is stored nested, one level per part: with "win" mapped to
        // "Editor.Window.Rect" and value "0 0 100 50", the Rectangle ends up under Editor, then
        // Window, in slot Rect.
        for (;;) {
            std::string::size_type dot = rest.find('.');
            if (dot == std::string::npos) break;
            PotSlot part(rest.substr(0, dot).c_str());
            Pot inner = place.At(part);
            // A part that exists but isn't a struct is replaced by a new dictionary, and the value
            // it held is dropped.
            if (inner.Type() != ePotStruct) {
                inner = PotDict();
                place.AtSlotPut(part, inner);
            }
            place = PotDict(inner);
            rest = rest.substr(dot + 1);
        }
        place.AtSlotPut(PotSlot(rest.c_str()), converted);
    }
    return result;
}

// Only keys already in current are visited, so old keys absent from current are dropped. A leaf
// takes the old value when that value exists, has the current value's type, and differs from the
// default or has none: with current 10, old 12 and default 10 the result is 12; with old 10,
// current stays.
void PotPrefsMapper::MergeDicts(PotDict& current, const PotDict& old, const PotDict& defaults) const {
    if (current.IsNull()) return;
    PotArray keys = current.Indices();
    for (int i = 0; i < keys.Len(); i++) {
        PotSlot slot(keys.At(i));
        Pot c = current.At(slot);
        Pot o = old.IsNull() ? Pot() : old.At(slot);
        Pot d = defaults.IsNull() ? Pot() : defaults.At(slot);
        // Nested dictionaries are merged level by level with the matching old and default
        // subtables, either of which may be null.
        if (IsDictLike(c)) {
            PotDict cd(c), od(o), dd(d);
            MergeDicts(cd, od, dd);
        } else if (!o.IsNull() && o.Type() == c.Type() && (d.IsNull() || d != o)) {
            current.AtSlotPut(slot, o);
        }
    }
}

// Merges one named table of file types: entries in the older file that differ from the defaults
// are added or merged, and entries that the defaults have but the older file lacks are taken out
// of current.
void PotPrefsMapper::MergeFileTypes(const char* name, PotDict& current, const PotDict& old,
                                    const PotDict& defaults) const {
    PotSlot nameSlot(name);
    PotDict C(current.At(nameSlot));
    if (C.IsNull()) {
        // A site file without file types gets an empty table to take the
        // older file's types.
        C = PotDict();
        current.AtSlotPut(nameSlot, C);
    }
    PotDict O(old.IsNull() ? Pot() : old.At(nameSlot));
    PotDict D(defaults.IsNull() ? Pot() : defaults.At(nameSlot));
    if (!O.IsNull()) {
        PotArray keys = O.Indices();
        for (int i = 0; i < keys.Len(); i++) {
            PotSlot slot(keys.At(i));
            Pot o = O.At(slot), d = D.IsNull() ? Pot() : D.At(slot), c = C.At(slot);
            // Entries equal to the default are skipped; an entry that current already holds as a
            // plain value is kept.
            if (o != d) {
                if (c.IsNull())
                    C.AtSlotPut(slot, o);
                else if (IsDictLike(c)) {
                    PotDict cd(c), od(o), dd(d);
                    MergeDicts(cd, od, dd);
                }
            }
        }
    }
    if (!D.IsNull()) {
        PotArray keys = D.Indices();
        for (int i = 0; i < keys.Len(); i++) {
            PotSlot slot(keys.At(i));
            Pot o = O.IsNull() ? Pot() : O.At(slot);
            // A default entry absent from the older file is treated as removed and is dropped from
            // current too.
            if (o != D.At(slot) && o.IsNull()) C.Remove(slot);
        }
    }
}

void PotPrefsMapper::MergeSitePrefs(PotDict& current, const PotDict& old, const PotDict& defaults) const {
    // FILE_TYPES and VCS_INTERFACE are taken out before the general merge so that MergeDicts
    // doesn't replace their entries; they are then put back and merged by their own rules.
    PotSlot fileTypes("FILE_TYPES"), vcs("VCS_INTERFACE");
    Pot keptTypes = current.At(fileTypes);
    Pot keptVcs = current.At(vcs);
    current.Remove(fileTypes);
    current.Remove(vcs);
    MergeDicts(current, old, defaults);
    if (!keptTypes.IsNull()) current.AtSlotPut(fileTypes, keptTypes);
    if (!keptVcs.IsNull()) current.AtSlotPut(vcs, keptVcs);
    Pot oldVcs = old.IsNull() ? Pot() : old.At(vcs);
    // For VCS settings the current ones win, and the older file only adds entries that current
    // lacks; nothing happens unless both sides are dict-like.
    if (IsDictLike(keptVcs) && IsDictLike(oldVcs)) {
        PotDict cv(keptVcs), ov(oldVcs);
        PotArray keys = ov.Indices();
        for (int i = 0; i < keys.Len(); i++) {
            PotSlot slot(keys.At(i));
            if (!cv.HasSlot(slot)) cv.AtSlotPut(slot, ov.At(slot));
        }
    }
    // Runs after FILE_TYPES is put back, since MergeFileTypes reads it from current and creates it
    // when it is absent.
    MergeFileTypes("FILE_TYPES", current, old, defaults);
}
