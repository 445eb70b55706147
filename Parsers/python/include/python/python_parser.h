#pragma once

// quarnpython: the Python parser server. The scanner writes the records of a
// file straight through the kit's record writers while it scans.

// Scans the file of the open request and writes its records; a file that
// cannot be opened adds "Can't open file" to the request's messages.
void ParsePythonFile(const char* path);

// Serves parse requests on the socket named after the program's base name
// until the stop code arrives or accepting fails. Returns the exit status:
// 1 when the server cannot start, else 0.
int RunPythonServer(const char* program_path);
