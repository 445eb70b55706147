// Search paths: lookup of a readable file along a list of directories.
#include "PathLookup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ByteArray.h"
#include "Container.h"
#include "OrdColl.h"
#include "System.h"

// Keeps a list of directories, built by splitting a colon-separated string, and finds a file by
// trying the name as given and then under each directory in order. The constructor copies the
// string, and Rebuild turns it into ET_ByteArray entries of an ordered collection, each expanded
// through gSystem when it is set. AddDirectory appends further entries. Lookup, DirectoryAt and
// the iterator all read that collection, which the object owns and frees.
ET_DEFINE_CLASS(ET_PathLookup, Object, "Libs/Foundation/impl/body/PathLookup",
                "Libs/Foundation/impl/public/PathLookup", 15, 19, false)

namespace {

// The length counts the terminating NUL, so the stored bytes end in one.
ET_ByteArray* TextElement(const char* text) { return new ET_ByteArray(text, int(std::strlen(text)) + 1); }

}  // namespace

ET_PathLookup::ET_PathLookup(const char* list) {
    if (list) {
        size_t n = std::strlen(list) + 1;
        pathList = static_cast<char*>(std::malloc(n));
        if (pathList) std::memcpy(pathList, list, n);
    }
    // Rebuild runs even without a list, so dirs exists afterwards and is empty when list is null
    // or could not be copied.
    Rebuild();
}

ET_PathLookup::~ET_PathLookup() {
    std::free(pathList);
    if (dirs) {
        dirs->FreeAll();
        delete dirs;
    }
}

void ET_PathLookup::Rebuild() {
    if (dirs) {
        dirs->FreeAll();
        delete dirs;
    }
    dirs = new ET_OrdCollection(4);
    if (pathList == nullptr) return;
    // Every colon ends a piece, so "a::b" yields an empty middle entry and an empty list string
    // yields one empty entry.
    const char* p = pathList;
    for (;;) {
        const char* end = std::strchr(p, ':');
        size_t n = end ? size_t(end - p) : std::strlen(p);
        char piece[400];
        // A piece too long for the buffer is cut, as any longer name is
        // beyond what a lookup can use.
        std::snprintf(piece, sizeof piece, "%.*s", int(n < sizeof piece ? n : sizeof piece - 1), p);
        if (gSystem) gSystem->ExpandPathName(piece, sizeof piece);
        dirs->Add(TextElement(piece));
        if (end == nullptr) break;
        p = end + 1;
    }
}

void ET_PathLookup::AddDirectory(const char* dir) {
    if (dir == nullptr) return;
    ET_ByteArray* element = TextElement(dir);
    // An element that Find reports as already present is dropped, and the new copy is deleted.
    if (dirs->Find(element))
        delete element;
    else
        dirs->Add(element);
}

// A zero from Access counts as found. Directory candidates are written into result with a limit of
// 1024 bytes, and if none matches, result holds the last candidate tried.
bool ET_PathLookup::Lookup(const char* name, char* result) {
    if (name == nullptr || result == nullptr || gSystem == nullptr) return false;
    if (!gSystem->Access(name, 4)) {
        std::strcpy(result, name);
        return true;
    }
    for (int i = 0; i < dirs->Size(); i++) {
        const char* path = gSystem->ConcatPathNames(DirectoryAt(i), name, nullptr);
        std::snprintf(result, 1024, "%s", path ? path : "");
        if (!gSystem->Access(result, 4)) return true;
    }
    return false;
}

int ET_PathLookup::DirectoryCount() const { return dirs ? dirs->Size() : 0; }

const char* ET_PathLookup::DirectoryAt(int i) const {
    return static_cast<ET_ByteArray*>(dirs->At(i))->Str();
}

// The caller owns the returned iterator, and deleting it recycles the collection iterator.
ET_PathLookup::DirectoryIterator* ET_PathLookup::MakeDirectoryIterator() {
    return new DirectoryIterator(dirs->MakeIterator(true));
}

ET_PathLookup::DirectoryIterator::~DirectoryIterator() {
    if (it) it->Recycle();
}

const char* ET_PathLookup::DirectoryIterator::NextDirectory() {
    Object* next = it ? (*it)() : nullptr;
    return next ? static_cast<ET_ByteArray*>(next)->Str() : nullptr;
}
