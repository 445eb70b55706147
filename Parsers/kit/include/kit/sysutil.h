#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <ctime>

// Formatting into a rotating 8 KB buffer. A result holds at most 1024
// characters (longer ones are reported as Fatal and cut) and stays valid until
// the buffer wraps round to it.
const char* form(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
const char* vform(const char* fmt, va_list ap);

// Joins the parts with '/' (none doubled) into a second rotating buffer; the
// list ends with nullptr. A trailing '/' is removed unless the result is "/";
// surrounding blanks are trimmed.
const char* ConcatPathNames(const char* first, ...) __attribute__((sentinel));

const char* PathBaseName(const char* path);   // after the last '/'; "/" stays "/"; none gives ""
const char* PathDirName(const char* path);    // "." without '/', "/" for an entry of the root
const char* PathUnchanged(const char* text);
bool IsRootedPath(const char* text);          // begins with '/' or '$'
// Cuts trailing backspaces, tabs, newlines, returns and blanks in place and
// returns the first character that is none of these.
char* TrimSpace(char* text);

const char* system_TmpDirectory();   // "/tmp"
const char* system_GetServerPath();  // "/tmp/.quarndir2"

// User and host names. With a buffer the text is copied into it (cut to fit
// size) and the buffer returned; without one a text owned by the module.
// Users without a password entry are named by their decimal user id.
enum { kSystemNameSize = 256 };
const char* system_UserName(char* buffer, size_t size);               // effective user
const char* system_UserNameOf(char* buffer, size_t size, int which);  // which == 1: real user
const char* system_LoginName(char* buffer, size_t size);              // real user, looked up once
const char* system_FullName(char* buffer, size_t size);
const char* system_HostName();  // "localhost" when it cannot be read

// The C library's text of the current time without its newline (buffer of at
// least 26 bytes).
char* TimeText(char* buffer);
// "Mon Jan 5 9:07" of a time.
const char* ShortTime(time_t when);

// Runs the command through /bin/sh -c with SIGCHLD blocked while it waits.
// Without a command: true when /bin/sh is executable. Returns the exit status,
// the signal number of a child killed by a signal, or -1.
int kit_system(const char* command);
int RunCommand(const char* command);
int RunInBackground(const char* command);  // "<command> &"

struct ProcessRecord {
  int pid;       // -1 none
  FILE* out;
  FILE* err;
  int out_fd;    // -1 none
  int err_fd;
};
// Starts the command under /bin/sh -c with its standard output and error on
// two pipes whose read ends the record keeps. 0 or -1.
int SpawnShell(const char* command, ProcessRecord* record);
// Waits for the recorded child and closes the streams: its exit status, its
// signal number, -1 when there is no such child, 0 when none was recorded.
int WaitProcess(ProcessRecord* record);

void SleepSeconds(int seconds);
int WaitForInput(int fd);
[[noreturn]] void ExitProgram(int status);
int ErrorNumber();
long CpuTimeMs();

void SetArgs(int argc, char** argv);
int ArgCount();
// Copies argument index into the buffer (cut to fit size); false when there is
// no such argument.
bool CopyArg(int index, char* buffer, size_t size);

// NULL-terminated vector of new texts, or nullptr when memory runs out.
char** SplitCommandLine(const char* text);
char* QuoteForShell(const char* text);      // new text
char* QuoteVector(char* const* vector);     // new text, words joined by blanks
char* QuoteVectorAt(char* const* first);
char** CopyVector(char* const* vector);
void FreeVector(char** vector);

// Descriptor table of the generated scanners.
int OpenInputFile(const char* path);
int OpenOutputFile(const char* path);
int ReadFileDesc(int fd, char* buffer, int size);
int WriteFileDesc(int fd, const char* bytes, int size);
void CloseFileDesc(int fd);
int RegisterFileDesc(FILE* stream);
FILE* FileOfDesc(int fd);

bool IsCharDevice(int fd);
bool IsRegularFile(int fd);
bool system_CopyFile(const char* from, const char* to);
bool system_Rename(const char* from, const char* to);
bool system_Touch(const char* path);

// Option scanning over a text and an index into it.
int SkipOptionBlanks(const char* text, int* index);
int ReadDigits(const char* text, int* index, int max_digits);
