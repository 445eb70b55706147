#pragma once

// A search path from a ':'-separated list of directories, and the lookup of
// a readable file along it.

#include "Class.h"
#include "Object.h"

class ET_OrdCollection;
class Iterator;

class ET_PathLookup : public Object {
    ET_DECLARE_CLASS(ET_PathLookup)
public:
    explicit ET_PathLookup(ProtoTag p) : Object(p) {}
    explicit ET_PathLookup(const char* pathList = nullptr);
    ~ET_PathLookup() override;
    ET_PathLookup(const ET_PathLookup&) = delete;
    ET_PathLookup& operator=(const ET_PathLookup&) = delete;

    // Splits the list again; every piece, an empty one too, is a directory
    // after expansion of '~' and '$' names.
    virtual void Rebuild();
    void AddDirectory(const char* dir);
    // The readable name itself, or the first directory joined with it that
    // is readable, into result (at least 1024 bytes); false when none is.
    bool Lookup(const char* name, char* result);
    int DirectoryCount() const;
    const char* DirectoryAt(int i) const;

    // Walks the directories; NextDirectory answers null at the end.
    class DirectoryIterator {
    public:
        explicit DirectoryIterator(Iterator* it) : it(it) {}
        ~DirectoryIterator();
        DirectoryIterator(const DirectoryIterator&) = delete;
        DirectoryIterator& operator=(const DirectoryIterator&) = delete;
        const char* NextDirectory();

    private:
        Iterator* it;
    };
    DirectoryIterator* MakeDirectoryIterator();

private:
    char* pathList = nullptr;
    ET_OrdCollection* dirs = nullptr;
};
