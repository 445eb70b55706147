#pragma once

// Reading a directory: ET_Directory is the reader a system object makes for a
// path (ET_System::OpenDirectory); DirectoryHandle owns one.
class ET_Directory {
public:
    ET_Directory() = default;
    virtual ~ET_Directory() = default;
    // The next entry, null at the end (the base has none).
    virtual const char* Next() { return nullptr; }
};

class DirectoryHandle {
public:
    DirectoryHandle() = default;
    ~DirectoryHandle();
    // Only one handle may own a reader: the handle cannot be copied.
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;

    // Takes the reader that gSystem opens for the path (none without it);
    // a reader held before is deleted.
    void Open(const char* path);
    const char* Next() { return dir ? dir->Next() : nullptr; }
    bool IsOpen() const { return dir != nullptr; }

private:
    ET_Directory* dir = nullptr;
};
