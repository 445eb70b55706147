#pragma once

// quarn_fortran's main function and request loop.

// Starts the server and serves requests until the stop code, a failed accept
// or the 50th parsed file; the exit status.
int RunFortranServer(int argc, char** argv);

// Files a process parses before it ends (the environment starts a new one).
constexpr int kFilesPerProcess = 50;

// Chooses the source form from the program's base name and first argument.
bool FreeFormForArguments(int argc, char** argv);

// Reads the file begun in the current scanner to its end: the parse.
void ReadSourceFile();
