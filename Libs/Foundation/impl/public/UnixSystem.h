#pragma once

// The system object of Unix hosts: the event loop over poll, signal catching
// for the handler lists, reaping of ended children, files, directories,
// paths, users and environment with a cache of stat results, children on
// pseudo-terminals and the sockets of the kit.

#include <dirent.h>

#include "Directory.h"
#include "Progress.h"
#include "System.h"

class UnixDirectory : public ET_Directory {
public:
    explicit UnixDirectory(const char* path);
    ~UnixDirectory() override;
    const char* Next() override;
    bool IsOpen() const { return dir != nullptr; }

private:
    DIR* dir = nullptr;
};

// Reaps ended children on the child-exit signal and tells their handlers.
class ZombieHandler : public ET_SysEvtHandler {
    ET_DECLARE_CLASS(ZombieHandler)
public:
    explicit ZombieHandler(ProtoTag p) : ET_SysEvtHandler(p) {}
    ZombieHandler(int signal, ET_OrdCollection* processes) : ET_SysEvtHandler(signal), processes(processes) {}
    void Notify(int kind, int number) override;

private:
    ET_OrdCollection* processes = nullptr;
};

class UnixSystem : public ET_System {
public:
    UnixSystem();
    ~UnixSystem() override;

    bool Init() override;
    const char* LastErrorText() override;
    void InnerLoop(int timeoutMs) override;
    bool CanRead(int fd, int timeoutMs) override;
    bool CanWrite(int fd, int timeoutMs) override;
    ET_Directory* OpenDirectory(const char* path) override;
    bool ChangeDirectory(const char* path) override;
    const char* WorkingDirectory() override;
    const char* HomeDirectory() override;
    const char* TempDirectory() override;
    const char* ServerDirectory() override;
    bool NormalizePathList(char* text) override;
    bool DeNormalizePathList(char* text) override;
    const char* ResourceDirectory() override;
    bool IsPathListSeparator(char c) override;
    bool MakeDirectory(const char* path, int mode) override;
    bool MakePath(const char* path, int mode) override;
    bool RemoveDirectory(const char* path) override;
    bool EmptyDirectory(const char* path) override;
    bool CopyFile(const char* from, const char* to) override;
    bool Rename(const char* from, const char* to) override;
    bool TouchFile(const char* path) override;
    int GetPathInfo(const char* path, unsigned long* id, long* size, unsigned* flags, long* modTime) override;
    bool Access(const char* path, int mode) override;
    const char* BaseName(const char* path) override;
    const char* DirName(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    bool ExpandPathName(char* path, int size) override;
    const char* ConcatPathNameList(const char* first, va_list parts) override;
    void VisitDirectory(const char* path) override;
    void Sleep(int ms) override;
    int GetPid() override;
    int SleepSeconds(int seconds) override;
    int Execute(const char* command) override;
    void ExecuteInBackground(const char* command) override;
    ChildProcess* SpawnOnPty(const char* program, char* const argv[]) override;
    const char* LoginName(char* buffer) override;
    void SetEnv(const char* name, const char* value) override;
    const char* GetEnv(const char* name) override;
    const char* FindInPath(const char* pathList, const char* name, int mode) override;
    void AddHandler(ET_OrdCollection* list, ET_SysEvtHandler* handler) override;
    SysTime GetTime() override;
    int ConnectTevLink(const char* entry) override;
    int ListenTcpSocket(const char* service) override;
    int ListenUnixSocket(const char* name) override;
    int AcceptConnection(int fd) override;
    int ConnectUnixSocket(const char* name) override;
    int ConnectTcpSocket(const char* host, const char* service) override;
    const char* SessionEntryName(int argc, char** argv, const char* name) override;
    void GetSessionId(int argc, char** argv) override;
    void SetStatCache(bool on) override;

private:
    char* workDir;
    int highestFd = 0;
    int idleTime = 0;
};

// The session id that GetSessionId chose (null before).
const char* SessionId();
// A session id is a plain token: letters, digits, '_', '-', '.', neither
// '-' nor '.' first, at most 64 characters.
bool IsPlainSessionId(const char* id);

// Counters of the stat cache since it was switched on.
int StatCacheHits();
int StatCacheDiskCalls();

// Login name of the real user (its decimal id without a password entry);
// copied into the buffer when one is given.
const char* qu_cuserid(char* buffer);
// The current directory into a 1024-byte buffer; null with the error text
// in the buffer on failure.
char* qu_getwd(char* buffer);
// Home directory of a named user (null for an unknown one) and the full name
// of the own user ("" without a password entry).
const char* UserHomeDirectory(const char* user);
const char* UserFullName();

// A child on a pseudo-terminal: the child's controlling terminal and
// standard descriptors are the slave side; the parent keeps the master,
// non-blocking.
class PtyProcess : public ChildProcess {
public:
    PtyProcess(const char* program, char* const argv[]);
    ~PtyProcess() override;
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    int GetPid() override { return pid; }
    int GetDescriptor() override { return master; }
    long Read(char* buffer, int size) override;
    void Terminate() override;
    void Close() override;
    bool IsTerminal() override { return true; }
    void SetWindowSize(int rows, int columns) override;
    void GetControlChars(char* chars) override;
    const char* SlavePath() const { return slave; }
    // The child has ended (its handler in the process list heard of it):
    // it must never be signalled again.
    void ChildEnded() { ended = true; }

private:
    void Reset();
    int Spawn(const char* program, char* const argv[]);

    int master = -1;
    int pid = -1;
    char slave[64] = {};
    char controls[7] = {};
    bool ended = false;
};
