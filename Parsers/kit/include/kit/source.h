#pragma once

// Opening the source file of a request, the same way in every parser program.

#include <cstdio>
#include <sys/types.h>

// Offsets on the wire are 32-bit: no source may be longer than this.
constexpr off_t kMaxSourceSize = 0x7fffffff;

enum SourceStatus { kSourceOpened = 0, kSourceCannotOpen = 1, kSourceTooLarge = 2 };

// Opens a regular file for reading without ever blocking on it: a FIFO, a
// device or a directory is refused, and so is a file longer than
// kMaxSourceSize. The descriptor, with the file's size in *size; or -1 with
// the reason in *status.
//
// While it is open (until pi_close_source) the descriptor belongs to the
// open request: once the request's peer is gone (pi_connection_lost), the
// kit puts /dev/null in the file's place, so that the next read finds the end
// of input and the parse ends early.
int pi_open_source(const char* path, off_t* size, SourceStatus* status);
int pi_close_source(int fd);

// The same as a read stream (fclose is pi_close_source_stream).
FILE* pi_open_source_stream(const char* path, SourceStatus* status);
int pi_close_source_stream(FILE* file);
