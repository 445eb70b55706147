#pragma once

// quarnada's driver: the request loop, the per-file options of the project
// description, and the re-entrant parse of one file into a compilation unit.

#include <cstdint>

class CompilationUnitSymbol;
class StringList;
struct ParseRequest;

// What a project's options text says about its files.
struct AdaFileOptions {
  StringList* names;  // the "-D" names, in the order of the text (owned)
  int32_t hash;       // HashSum of names
  uint32_t flags;     // the kAdaFile* bits the text sets (file_state.h)
};

// The registry's callbacks for options texts. The text is read only up to
// its end, whatever option stands last.
AdaFileOptions* ParseFileOptions(const char* text);
void FreeFileOptions(void* options);
// 0 when hash and flags are equal in both.
int CompareFileOptions(void* a, void* b);

// The pieces of the request loop, for a program that takes the requests
// itself. The driver's registry and unit cache, made before the first request
// and freed, with the identifiers and strings of every unit, by the release.
void StartAdaDriver();
void ReleaseAdaDriver();
// Answers one request, between pi_begin_request and pi_end_request; true when
// its file existed. EndAdaRequest frees what the request left (either side of
// pi_end_request).
bool ServeAdaRequest(ParseRequest* request);
void EndAdaRequest();

// Serves requests until the stop code or a signal; the exit status.
int RunAdaServer(const char* program_path);
