/*
 * Preference layers kept in files. FilePrefs reads one preference file into its dictionary on Load
 * and writes the whole dictionary back on Store. MultiFilePrefs also keeps each directory key
 * named by PotPrefsMapper in a directory of its own, with one file per entry whose file name
 * encodes the entry name. Loading reads the main file first and then lays each non-empty directory
 * over its key. Storing writes only the entries that differ from dirState, the deep copy taken at
 * the last load or store of that directory, and writes the main file with the directory keys taken
 * out.
 */
#include "FilePrefs.h"

#include <sys/stat.h>

#include <string>

#include "AnyPrettyIO.h"
#include "CLib.h"
#include "Directory.h"
#include "PotConvert.h"
#include "PotPrefsMapper.h"
#include "PrefValues.h"
#include "PrefFiles.h"
#include "System.h"

#define FILEPREFS_SOURCE "Libs/PotPrefs/impl/body/FilePrefs"
#define FILEPREFS_HEADER "Libs/PotPrefs/impl/public/FilePrefs"

ET_DEFINE_CLASS(FilePrefs, PotPrefsImpl, FILEPREFS_SOURCE, FILEPREFS_HEADER, __LINE__, 11, false)
ET_DEFINE_CLASS(MultiFilePrefs, FilePrefs, FILEPREFS_SOURCE, FILEPREFS_HEADER, __LINE__, 29, false)

namespace {

// Frames report their own type name and every other value reports the name of its type code; only
// the mismatch message in LoadDir uses this.
std::string TypeNameOf(const Pot& v) {
    if (v.Type() == ePotFrame) return PotText(PotFrame(v).TypeName());
    return PotText(PotTypeName(v.Type()));
}

// Without gSystem the join is done by hand: "a" and "b" give "a/b", "a/" and "b" give "a/b", and
// "" and "b" give "b".
std::string JoinPath(const std::string& a, const std::string& b) {
    if (gSystem) return gSystem->ConcatPathNames(a.c_str(), b.c_str(), nullptr);
    if (a.empty()) return b;
    return a.back() == '/' ? a + b : a + "/" + b;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Callers check IsHex first; any other character would give a meaningless value here.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// A directory from the map: relative, without ".." components ("" is the
// base directory itself).
bool IsSafeDirectory(const std::string& dir) {
    if (dir.empty()) return true;
    if (dir[0] == '/') return false;
    // The text is walked one '/' part at a time: "x/y" passes and "x/../y" fails at its middle
    // part. An empty part, as in "x//y", is allowed.
    size_t begin = 0;
    for (;;) {
        size_t slash = dir.find('/', begin);
        std::string part = dir.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
        if (part == "..") return false;
        if (slash == std::string::npos) return true;
        begin = slash + 1;
    }
}

// Equal by value: the same type and, for arrays, structs and frames, the
// same elements or slots, each equal by value in turn. The values' own
// equality compares nested arrays and dictionaries by identity, and the
// directory state holds deep copies, which are never identical.
bool SameValue(const Pot& a, const Pot& b, int depth = 0) {
    int type = a.Type();
    if (type != b.Type()) return false;
    // Both null, or both handles on one object, means equal without walking.
    if (a.IsNull() || a.Impl() == b.Impl()) return true;
    // Past 256 levels the values' own equality decides, so very deep or cyclic nesting still ends.
    if (depth > 256) return a == b;
    if (type == ePotArray) {
        if (a.Len() != b.Len()) return false;
        for (int i = 0; i < a.Len(); i++)
            if (!SameValue(a.At(i), b.At(i), depth + 1)) return false;
        return true;
    }
    if (type != ePotStruct && type != ePotFrame) return a == b;
    // Two frames with the same slots but different type names count as different.
    if (type == ePotFrame && PotFrame(a).TypeName() != PotFrame(b).TypeName()) return false;
    PotDict x(a), y(b);
    // Equal slot counts, plus every slot of a being found in b, mean both hold the same set of
    // slots.
    if (x.SlotCount() != y.SlotCount()) return false;
    PotArray keys = x.Indices();
    for (int i = 0; i < keys.Len(); i++) {
        PotSlot slot(keys.At(i));
        if (!y.HasSlot(slot) || !SameValue(x.At(slot), y.At(slot), depth + 1)) return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- FilePrefs

FilePrefs::FilePrefs(const Pot& name, const Pot& path) : PotPrefsImpl(name), path(path) {}
// Prototype with a null path.
FilePrefs::FilePrefs(ProtoTag p) : PotPrefsImpl(p), path(Pot()) {}

// Writability of the file path alone decides; the contents play no part.
bool FilePrefs::IsReadOnly() { return !CLib::IsWritable(path.AsString()); }

void FilePrefs::Load() {
    Pot value;
    // A file that cannot be read leaves data as it was, and nothing is reported here.
    if (!ReadPrefValueFile(path.AsString(), &value)) return;
    if (IsDictLike(value)) {
        SetData(value);
        return;
    }
    // A file holding a value that is not dictionary-like is reported with its text, and data stays
    // unchanged.
    PotString text = PotToText(value, cAnyPrettyNoHeader);
    Error("Load", "File '@B%s@B' is not a QUaRN+ preference file!\n%s", path.AsString(), text.AsString());
}

void FilePrefs::Store() { WriteMain(); }

// Writes all of data, including any directory keys still in it; errors are reported on this object
// under "Store".
bool FilePrefs::WriteMain() { return WritePrefFile(path.AsString(), data, 0, true, this, "Store"); }

// ----------------------------------------------------------- MultiFilePrefs

MultiFilePrefs::MultiFilePrefs(const Pot& name, const Pot& path, const Pot& baseDirectory)
    : FilePrefs(name, path), dirState(PotDict()), baseDirectory(baseDirectory) {}
// Prototype: no dirState dictionary and no base directory.
MultiFilePrefs::MultiFilePrefs(ProtoTag p) : FilePrefs(p), dirState(Pot()), baseDirectory(Pot()) {}

// Only ASCII letters, digits and '-' are kept; every other byte becomes '_' and two lowercase hex
// digits. So "a.b" gives "a_2eb" and "_" gives "_5f", and an encoded name never holds '.' or '%'.
// A null name gives "".
std::string MultiFilePrefs::EncodeFileName(const char* name) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (const char* p = name ? name : ""; *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') {
            out += char(c);
        } else {
            out += '_';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string MultiFilePrefs::DecodeFileName(const char* name) {
    std::string out;
    for (const char* p = name ? name : ""; *p; p++) {
        // A '_' that is not followed by two hex digits is kept as it is. Uppercase hex digits are
        // accepted too.
        if (p[0] == '_' && IsHex(p[1]) && IsHex(p[2])) {
            out += char(HexValue(p[1]) * 16 + HexValue(p[2]));
            p += 2;
        } else {
            out += *p;
        }
    }
    return out;
}

PotString MultiFilePrefs::FileNameOfKey(const Pot& name, const Pot& extension) {
    // The extension is appended as given: key "my key" with ".pref" gives "my_20key.pref".
    return PotString(Pot((EncodeFileName(PotText(name).c_str()) + PotText(extension)).c_str()));
}

PotString MultiFilePrefs::KeyOfFileName(const Pot& fileName, const Pot& extension) {
    std::string file = PotText(fileName), ext = PotText(extension);
    if (ext.empty()) {
        // Encoded entry names hold neither "." nor "%": this leaves out ".",
        // "..", backups and the temporary files of a store.
        if (file.empty() || file.find_first_of(".%") != std::string::npos) return PotString();
    } else if (file.size() <= ext.size() || file.compare(file.size() - ext.size(), ext.size(), ext) != 0) {
        return PotString();
    }
    return PotString(Pot(DecodeFileName(file.substr(0, file.size() - ext.size()).c_str()).c_str()));
}

namespace {

struct DirDescription {
    // Already joined with the base directory; it is the base directory itself when the map names
    // no directory.
    std::string directory;  // joined with the base directory
    std::string extension;
    std::string type;
};

}  // namespace

// The description of a directory key, checked; false (reported) when the key
// cannot have a directory.
static bool Describe(const Object* self, const Pot& key, const std::string& base, DirDescription* d) {
    std::string name = PotText(key);
    // A key with '.' would be a nested path, and a directory belongs only to a top-level key.
    if (name.find('.') != std::string::npos) {
        self->Error("MultiFilePrefs", "Directory key '%s' is not a single name; skipped", name.c_str());
        return false;
    }
    PotDict info = PotPrefsMapper::SDirectoryInfo(key);
    std::string dir = PotText(info.At(PotSlot("Directory")));
    if (!IsSafeDirectory(dir)) {
        self->Error("MultiFilePrefs", "Directory '%s' of key '%s' is not a relative path; skipped", dir.c_str(),
                    name.c_str());
        return false;
    }
    // An empty map directory means the entry files sit in the base directory itself.
    d->directory = dir.empty() ? base : JoinPath(base, dir);
    d->extension = PotText(info.At(PotSlot("Extension")));
    d->type = PotText(info.At(PotSlot("Type")));
    return true;
}

void MultiFilePrefs::Load() {
    FilePrefs::Load();
    PotArray keys = PotPrefsMapper::SDirectoryKeys();
    for (int i = 0; i < keys.Len(); i++) {
        PotString key(keys.At(i));
        PotDict dir = LoadDir(key);
        // Only a directory with at least one entry replaces the key, so an empty or missing
        // directory leaves any inline value from the main file in place.
        if (!dir.IsNull() && dir.SlotCount() > 0) Set(key, dir);
    }
}

Pot MultiFilePrefs::ReadFile(const char* file) {
    Pot value;
    // An unreadable file gives an empty dictionary.
    if (!ReadPrefValueFile(file, &value)) return PotDict();
    // Other values stay as they are, so that the type check names them.
    return IsDictLike(value) ? Pot(PotDict(value)) : value;
}

PotDict MultiFilePrefs::LoadDir(const Pot& key) {
    PotDict result;
    DirDescription d;
    // When the key is rejected, an empty result is returned and dirState is left unchanged.
    if (!Describe(this, key, PotText(baseDirectory), &d)) return result;
    PotString ext(Pot(d.extension.c_str()));
    DirectoryHandle listing;
    listing.Open(d.directory.c_str());
    while (const char* entry = listing.Next()) {
        std::string fileName = entry;
        PotString name = KeyOfFileName(Pot(fileName.c_str()), ext);
        if (name.Length() == 0) continue;
        std::string file = JoinPath(d.directory, fileName);
        struct stat st;
        // stat also fails for entries that vanish after the listing; both cases are skipped.
        if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;  // only regular files
        Pot read = ReadFile(file.c_str());
        if (read.IsA(Pot(d.type.c_str()))) {
            PotDict value(read);
            PotString found(value.At(PotSlot("Name")));
            // The name taken from the file name wins: a differing "Name" slot is corrected in
            // memory and the file is rewritten.
            if (found.Length() > 0 && found != name) {
                Error("MultiFilePrefs", "%s in @B%s@B had name '@B%s@B' instead of '@B%s@B'! This was Corrected.",
                      d.type.c_str(), file.c_str(), found.AsString(), name.AsString());
                value.AtSlotPut(PotSlot("Name"), name);
                StoreFile(file.c_str(), value);
            }
            result.AtSlotPut(PotSlot(name), value);
        } else {
            Error("MultiFilePrefs", "File @B%s@B found a '@I%s@I' but expected a '@I%s@I'!", file.c_str(),
                  TypeNameOf(read).c_str(), d.type.c_str());
        }
    }
    // A deep copy, so edits made later through data cannot change the baseline that StoreDir
    // compares against.
    dirState.AtSlotPut(PotSlot(key), result.DeepCopy());
    return result;
}

bool MultiFilePrefs::StoreFile(const char* file, const Pot& value) {
    // Unlike WriteMain, this passes false as the fourth argument, and errors are reported under
    // "StoreFile".
    return WritePrefFile(file, PotDict(value), 0, false, this, "StoreFile");
}

bool MultiFilePrefs::StoreDir(const Pot& key, const PotDict& entries) {
    DirDescription d;
    if (!Describe(this, key, PotText(baseDirectory), &d)) return false;
    PotString ext(Pot(d.extension.c_str()));
    // The baseline from the last LoadDir or StoreDir of this key; null when there was none, and
    // then every entry counts as new.
    PotDict previous(dirState.At(PotSlot(key)));
    // Used as a set: the union of current and previous entry names. With previous {a:1, b:2} and
    // entries {a:1, c:3}, a is skipped, b's file is renamed to a backup and c is written.
    PotDict names;
    if (!entries.IsNull()) {
        PotArray n = entries.Indices();
        for (int i = 0; i < n.Len(); i++) names.AtSlotPut(PotSlot(n.At(i)), Pot());
    }
    if (!previous.IsNull()) {
        PotArray n = previous.Indices();
        for (int i = 0; i < n.Len(); i++) names.AtSlotPut(PotSlot(n.At(i)), Pot());
    }
    PotArray all = names.Indices();
    bool directoryReady = false;
    bool written = true;
    for (int i = 0; i < all.Len(); i++) {
        PotSlot slot(all.At(i));
        Pot now = entries.IsNull() ? Pot() : entries.At(slot);
        Pot before = previous.IsNull() ? Pot() : previous.At(slot);
        if (SameValue(now, before)) continue;
        std::string file = JoinPath(d.directory, PotText(FileNameOfKey(all.At(i), ext)));
        if (now.IsNull()) {
            if (CLib::FileExists(file.c_str())) {
                // The '%' suffix keeps the backup out of KeyOfFileName at the next load.
                std::string backup = file + "%";
                if (gSystem)
                    gSystem->Rename(file.c_str(), backup.c_str());
                else
                    CLib::Rename(file.c_str(), backup.c_str());
            }
            continue;
        }
        // The directory is made at most once per call, and only when a new entry must be written.
        if (before.IsNull() && !directoryReady) {
            // A nonzero result from MakePath counts as failure.
            if (!CLib::IsWritable(d.directory.c_str()) && (!gSystem || gSystem->MakePath(d.directory.c_str(), 0777))) {
                Error("StoreDir", "Could not create directory @B%s@B!", d.directory.c_str());
                // Returning early leaves dirState unchanged, so the next store compares against
                // the same baseline.
                return false;
            }
            directoryReady = true;
        }
        if (!StoreFile(file.c_str(), now)) written = false;
    }
    // The baseline takes the entries whether or not each file write succeeded.
    dirState.AtSlotPut(PotSlot(key), entries.IsNull() ? Pot() : entries.DeepCopy());
    return written;
}

void MultiFilePrefs::Store() { WriteAll(); }

bool MultiFilePrefs::WriteAll() {
    PotArray keys = PotPrefsMapper::SDirectoryKeys();
    PotDict kept;
    bool entriesWritten = true;
    for (int i = 0; i < keys.Len(); i++) {
        PotString key(keys.At(i));
        // A dotted key is skipped here before any removal, so its value stays in data and is
        // written inline in the main file.
        if (PotText(key).find('.') != std::string::npos) {
            Error("MultiFilePrefs", "Directory key '%s' is not a single name; skipped", key.AsString());
            continue;
        }
        PotSlot slot(key);
        Pot entry = data.At(slot);
        if (!StoreDir(key, PotDict(entry))) entriesWritten = false;
        kept.AtSlotPut(slot, entry);
        // Taken out so that WriteMain leaves the directory keys out of the main file.
        data.Remove(slot);
    }
    bool written = WriteMain();
    PotArray names = kept.Indices();
    for (int i = 0; i < names.Len(); i++) {
        PotSlot slot(names.At(i));
        Pot entry = kept.At(slot);
        // Put back after the write; a key that had no value is not added.
        if (!entry.IsNull()) data.AtSlotPut(slot, entry);
    }
    // True only when the main file and every directory were written.
    return written && entriesWritten;
}
