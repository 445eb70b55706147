#pragma once

// quarn_fortran's main function and request loop.

// Starts the server and serves requests until the stop code, a failed accept
// or the 50th parsed file; the exit status.
int RunFortranServer(int argc, char** argv);

// Files a process parses before it ends (the environment starts a new one).
constexpr int kFilesPerProcess = 50;

// Chooses the source form from the program's base name and first argument.
bool FreeFormForArguments(int argc, char** argv);

struct ParseRequest;

// Serves one request between pi_begin_request and pi_end_request, in the
// source form of gFreeForm: the parse, the model's records and the
// cross-reference output. True when its file was parsed.
bool ServeFortranRequest(ParseRequest* request);

// Reads the file begun in the current scanner to its end: the parse.
void ReadSourceFile();
