/*
 * Builds, on first use, the process-wide preference chain and holds the helpers around it. An
 * empty PotPrefs is installed first. When an install directory and gSystem exist, it is replaced
 * by a ConvertPotPrefs over a composite whose layers are asked in this order: system preferences,
 * the user file in the resource directory, the site file in the install directory, then the
 * environment. Older user and site files are migrated before their layers are loaded, so each
 * layer reads the migrated result. PrefLayerNames and PrefsByLayerName give views over the layers
 * of a chain.
 */
#include "GlobalPrefs.h"

#include <string>

#include "AnyPrettyIO.h"
#include "CLib.h"
#include "Container.h"
#include "Error.h"
#include "FilePrefs.h"
#include "PotPrefs.h"
#include "PotPrefsMapper.h"
#include "PrefFiles.h"
#include "System.h"

PotPrefs* gPotPrefs = nullptr;

namespace {

FilePrefs* gFactoryPrefs = nullptr;

// Needs gSystem; each caller checks it, directly or through ResourceDirectory, before joining.
std::string Join(const char* a, const char* b, const char* c = nullptr, const char* d = nullptr) {
    return gSystem->ConcatPathNames(a, b, c, d, nullptr);
}

// An empty install directory counts as none.
const char* Install() {
    const char* dir = InstallDirectory();
    return dir && *dir ? dir : nullptr;
}

}  // namespace

PotPrefs* GetGlobalPrefs() {
    if (!gPotPrefs) SetupGlobalPrefs();
    return gPotPrefs;
}

void SetupGlobalPrefs() {
    if (gPotPrefs) return;
    // The empty layer first: a report or lookup made during the set-up finds
    // it and ends.
    RefCounted::Assign(&gPotPrefs, new PotPrefs());
    // Without an install directory or gSystem, the empty layer stays as the global preferences.
    const char* install = Install();
    if (!install || !gSystem) return;
    std::string installDir = install;

    auto* comp = new CompPotPrefs(Pot(""));
    // This reference keeps comp alive through the set-up. It is dropped at the end, once
    // ConvertPotPrefs holds its own, or on the error path, where the empty layer stays.
    comp->Ref();
    comp->AddLayer(new SysPrefs(), true);
    // MigrateUserPrefs returns true also when no older file exists. The user layer is then stored
    // right after loading.
    bool storeUser = MigrateUserPrefs();
    const char* resource = gSystem->ResourceDirectory();
    if (!resource) {
        ReportError("Prefs", "Cannot access Resource dir!");
        comp->Unref();
        return;
    }
    std::string resourceDir = resource;
    auto* user = new MultiFilePrefs(Pot("USER"), Pot(Join(resourceDir.c_str(), "UserPrefs.quarn").c_str()),
                                    Pot(resourceDir.c_str()));
    user->Load();
    if (storeUser) user->Store();
    // Added without loading, because the user layer was already loaded above.
    comp->AddLayer(user, false);
    // Runs before the site layer is made, so that layer loads the merged files.
    MigrateSitePrefs();
    comp->AddLayer(new MultiFilePrefs(Pot("SITE"), Pot(Join(installDir.c_str(), "SitePrefs.quarn").c_str()),
                                      Pot(installDir.c_str())),
                   true);
    comp->AddLayer(new EnvPrefs(), true);
    RefCounted::Assign(&gPotPrefs, static_cast<PotPrefs*>(new ConvertPotPrefs(comp)));
    comp->Unref();
}

bool ReadPrefsFile(const char* path, Pot* result) {
    Pot value;
    if (!ReadPrefValueFile(path, &value)) return false;
    PotDict converted = PotPrefsMapper::SConvertOldPrefs(value);
    // A file that converts to nothing counts as not read; result is only written on success.
    if (converted.IsNull() || converted.SlotCount() == 0) return false;
    if (result) *result = converted;
    return true;
}

bool MigrateUserPrefs() {
    const char* resource = gSystem ? gSystem->ResourceDirectory() : nullptr;
    if (!resource) {
        ReportError("Preferences", "Cannot access Resource dir");
        return false;
    }
    std::string resourceDir = resource;
    if (!CLib::IsWritable(resourceDir.c_str())) {
        ReportError("Preferences", "Cannot write '%s' for migration", resourceDir.c_str());
        return false;
    }
    std::string userFile = Join(resourceDir.c_str(), "UserPrefs.quarn");
    // An existing user file means there is nothing to migrate, and the caller does not store.
    if (CLib::FileExists(userFile.c_str())) return false;
    std::string platform = gSystem->PlatformName() ? gSystem->PlatformName() : "";
    // Only the "UNIX" and "MsWin" platforms have an older file name; on others nothing is read and
    // true is returned.
    std::string older = platform == "UNIX" ? ".UserPrefs.quarn" : platform == "MsWin" ? ".UserPrefs.quarn.v23" : "";
    Pot read;
    bool found = false;
    if (!older.empty()) {
        const char* home = CLib::Getenv("HOME");
        // The home directory is tried first, then the resource directory.
        if (home) found = ReadPrefsFile(Join(home, older.c_str()).c_str(), &read);
        if (!found) found = ReadPrefsFile(Join(resourceDir.c_str(), older.c_str()).c_str(), &read);
    }
    if (!found) return true;
    // Without the written file the older one is migrated again next time.
    PotPrefs reporter;
    return WritePrefFile(userFile.c_str(), read, cAnyPrettyNils, false, &reporter, "MigrateUserPrefs");
}

bool MigrateSitePrefs() {
    const char* install = Install();
    if (!install || !gSystem) return false;
    std::string installDir = install;
    std::string older = Join(installDir.c_str(), "SitePrefs.quarn.old");
    // The install directory and the older file must be writable, because both renames below need
    // them.
    if (!CLib::IsReadable(older.c_str()) || !CLib::IsWritable(installDir.c_str()) || !CLib::IsWritable(older.c_str()))
        return false;
    Pot old = PotDict();
    if (!ReadPrefsFile(older.c_str(), &old)) return false;
    Pot defaults = PotDict();
    // The defaults file may be missing; defaults then stays an empty dictionary.
    ReadPrefsFile(Join(installDir.c_str(), "config", "misc", "SitePrefs.v24.quarn").c_str(), &defaults);
    std::string siteFile = Join(installDir.c_str(), "SitePrefs.quarn");
    auto* site = new MultiFilePrefs(Pot("SITE"), Pot(siteFile.c_str()), Pot(installDir.c_str()));
    site->Ref();
    site->Load();
    PotDict current = site->GetData();
    PotPrefsMapper::SMergeSitePrefs(current, old, defaults);
    std::string merged = older + ".merged", orig = siteFile + ".orig";
    // The older file goes to ".merged" first. When the site file cannot then be moved to ".orig",
    // that first rename is undone, so the files stay as they were.
    bool renamed = CLib::Rename(older.c_str(), merged.c_str()) == 0;
    bool siteRenamed = false;
    if (renamed) {
        siteRenamed = CLib::Rename(siteFile.c_str(), orig.c_str()) == 0;
        if (!siteRenamed) CLib::Rename(merged.c_str(), older.c_str());
    }
    bool stored = false;
    if (renamed && siteRenamed) {
        // Through the site layer: the entries of its directory keys go to
        // their entry files and the main file is written without them.
        // Inline, they would be replaced by the directories' entries at the
        // next load, and the merged ones would be lost.
        stored = site->WriteAll();
        if (!stored) {
            // Put both files back, so that the merge is tried again.
            CLib::Rename(orig.c_str(), siteFile.c_str());
            CLib::Rename(merged.c_str(), older.c_str());
        }
    }
    // Drops the temporary layer; the site layer of the chain is a new object that loads the
    // written files.
    site->Unref();
    return stored;
}

PotArray PrefLayerNames(bool writableOnly) {
    PotArray names(0);
    Iter layers(GetGlobalPrefs()->GetLayers());
    // These are the layers of the global chain, reached through the decorator's target.
    while (Object* o = layers()) {
        auto* layer = static_cast<PotPrefs*>(o);
        PotString name = layer->GetName();
        // Unnamed layers are left out; writableOnly also drops layers that report read-only.
        if (name.Length() == 0) continue;
        if (!writableOnly || !layer->IsReadOnly()) names.Append(name);
    }
    return names;
}

CompPotPrefs* PrefsByLayerName(PotPrefs* prefs, const char* name) {
    if (!prefs || !name) return nullptr;
    CompPotPrefs* result = nullptr;
    Iter layers(prefs->GetLayers());
    // A new composite starts at each layer with the name and collects it and every layer after it.
    // With layers [System, USER, SITE, Env], "USER" gives [USER, SITE, Env], and a later layer
    // with the same name starts over. The result holds one reference for the caller and is null
    // when no layer has the name.
    while (Object* o = layers()) {
        auto* layer = static_cast<PotPrefs*>(o);
        if (layer->GetName() == name) {
            if (result) result->Unref();
            result = new CompPotPrefs(Pot(name));
            result->Ref();
        }
        if (result) result->AddLayer(layer, false);
    }
    if (result && std::string(name) == "SITE" && Install() && gSystem) {
        // The factory file layer is loaded once and kept for the rest of the process. It goes
        // last, so every other layer of the view is asked before it.
        if (!gFactoryPrefs) {
            gFactoryPrefs =
                new FilePrefs(Pot("FACTORY"), Pot(Join(Install(), "config", "misc", "FactoryPrefs.quarn").c_str()));
            gFactoryPrefs->Ref();
            gFactoryPrefs->Load();
        }
        result->AddLayer(gFactoryPrefs, false);
    }
    return result;
}
