#pragma once

// Reading and writing the files of the preference layers.

#include "Pot.h"

class Object;

// Files larger than this are not preference files.
constexpr long kMaxPrefFileSize = 16L * 1024 * 1024;

// Reads one value from a regular file (opened without blocking, checked
// after the open, at most kMaxPrefFileSize bytes). False when the path names
// no such file or it cannot be read; *value is then left alone.
bool ReadPrefValueFile(const char* path, Pot* value);

// Writes the value as AnyPrettyIO text with its header into a new file beside
// path, which replaces path only once it is whole on disk. With keepBackup the
// previous file stays under path followed by "%". A failure is reported
// through reporter's Error (method) as "Could not store file `%s`: %s" and
// leaves path as it was. True when written.
bool WritePrefFile(const char* path, const Pot& value, int writerFlags, bool asMainFile, const Object* reporter,
                   const char* method);
