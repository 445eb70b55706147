#pragma once

// Preference layers that live in files. FilePrefs keeps its whole tree in one
// file; MultiFilePrefs keeps the entries of the mapper's directory keys in
// sub-directories, one file per entry.

#include <string>

#include "PotPrefs.h"

class FilePrefs : public PotPrefsImpl {
    ET_DECLARE_CLASS(FilePrefs)
public:
    FilePrefs(const Pot& name, const Pot& path);
    explicit FilePrefs(ProtoTag p);

    bool IsReadOnly() override;
    void Store() override;
    void Load() override;

    PotString GetPath() const { return path; }
    // Store of the main file, answering whether it was written.
    bool WriteMain();

protected:
    PotString path;
};

class MultiFilePrefs : public FilePrefs {
    ET_DECLARE_CLASS(MultiFilePrefs)
public:
    MultiFilePrefs(const Pot& name, const Pot& path, const Pot& baseDirectory);
    explicit MultiFilePrefs(ProtoTag p);

    void Store() override;
    void Load() override;
    // Store, answering whether the main file and every entry file were
    // written.
    bool WriteAll();

    // False (reported) when an entry file or the directory could not be
    // written.
    bool StoreDir(const Pot& key, const PotDict& entries);
    // Writes the value whole, keeping the previous file under the name
    // followed by "%"; false (reported) when it could not be written.
    bool StoreFile(const char* path, const Pot& value);
    PotDict LoadDir(const Pot& key);
    // The value of an entry file: an empty dictionary when it cannot be read.
    Pot ReadFile(const char* path);
    static PotString FileNameOfKey(const Pot& name, const Pot& extension);
    // The entry name of a file name, or "" when it names no entry.
    static PotString KeyOfFileName(const Pot& fileName, const Pot& extension);
    static std::string EncodeFileName(const char* name);
    static std::string DecodeFileName(const char* name);

private:
    PotDict dirState;
    PotString baseDirectory;
};
