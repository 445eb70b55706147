#pragma once

// The operating-system object of the class library. One object, gSystem,
// answers what the library asks of the host and runs the event loop over
// descriptors, signals, child ends, timeouts, idle and pending work. It
// exists only in programs that call ETInit; everything else in the library
// works without it.

#include <cstdarg>

#include "Class.h"
#include "Object.h"

class ET_OrdCollection;
class ET_Collection;
class NumberedStringList;
class ET_Directory;
class ChildProcess;

// Event kinds handed to ET_SysEvtHandler::Notify.
enum SysEventKind {
    cSysEvtRead = 0,
    cSysEvtWrite = 1,
    cSysEvtChild = 2,
    cSysEvtSignal = 3,
    cSysEvtTimeout = 5,
    cSysEvtPoll = 6
};

// Something the event loop tells about an event: its number is a descriptor,
// a signal number, a process id or 0.
class ET_SysEvtHandler : public Object {
    ET_DECLARE_CLASS(ET_SysEvtHandler)
public:
    explicit ET_SysEvtHandler(ProtoTag p) : Object(p) {}
    explicit ET_SysEvtHandler(int number = 0) : number(number) {}
    ~ET_SysEvtHandler() override;
    ET_SysEvtHandler(const ET_SysEvtHandler&) = delete;
    ET_SysEvtHandler& operator=(const ET_SysEvtHandler&) = delete;

    bool IsEqual(const Object* other) const override;
    virtual void Notify(int kind, int number);     // 26
    virtual bool IsActive(int kind);               // 27
    virtual int Error(int reason);                 // 28

    // Records a list that holds this handler (once).
    void NoteList(ET_OrdCollection* list);
    // Leaves every list and is deleted by the system object after the
    // current loop turn.
    void Retire();
    int GetNumber() const { return number; }
    void SetNumber(int n) { number = n; }

private:
    ET_OrdCollection* lists = nullptr;
    int number = 0;
};

// Seconds and microseconds of the time of day.
struct SysTime {
    long sec;
    long usec;
};

// The nine handler lists of the system object.
enum SysHandlerList {
    cListRead = 0,
    cListWrite,
    cListProcess,
    cListSignal,
    cListAsyncSignal,
    cListTimeout,
    cListIdle,
    cListPoll,
    cListPending,
    cHandlerLists
};

class ET_System : public Object {
    ET_DECLARE_CLASS(ET_System)
public:
    explicit ET_System(ProtoTag p) : Object(p) {}
    explicit ET_System(const char* platform);
    ~ET_System() override;
    ET_System(const ET_System&) = delete;
    ET_System& operator=(const ET_System&) = delete;

    // Operations that can fail answer their flag as each comment says;
    // the reason is then left as ErrorText().
    virtual bool Init();                                              // true = failure
    virtual const char* LastErrorText();
    virtual void Run();
    virtual void InnerLoop(int timeoutMs);
    virtual bool CanRead(int fd, int timeoutMs);                      // true = timed out
    virtual bool CanWrite(int fd, int timeoutMs);                     // true = timed out
    virtual ET_Directory* OpenDirectory(const char* path);            // owned by the caller
    virtual bool ChangeDirectory(const char* path);                   // true = done
    virtual const char* WorkingDirectory();
    virtual const char* HomeDirectory();
    virtual const char* TempDirectory();
    virtual const char* ServerDirectory();
    virtual bool IsRootPath(const char* path);
    virtual bool ConvertBackslashes(char* text);
    virtual bool NormalizePathList(char* text);
    virtual bool DeNormalizePathList(char* text);
    virtual const char* ResourceDirectory();
    virtual bool IsPathListSeparator(char c);
    virtual bool MakeDirectory(const char* path, int mode);           // true = failure
    virtual bool MakePath(const char* path, int mode);                // true = failure
    virtual bool RemoveDirectoryTree(const char* path);               // true = done
    virtual bool RemoveDirectory(const char* path);                   // true = done
    virtual bool EmptyDirectory(const char* path);                    // true = done
    virtual bool CopyFile(const char* from, const char* to);          // true = done
    virtual bool Rename(const char* from, const char* to);            // true = done
    virtual bool TouchFile(const char* path);                         // true = failure
    // 0 = done, 1 = failure; flags gets 1 (executable), 2 (directory) and
    // 4 (neither file nor directory) or-ed in.
    virtual int GetPathInfo(const char* path, unsigned long* id, long* size, unsigned* flags,
                            long* modTime);
    virtual unsigned long GetFileId(const char* path);
    virtual bool Access(const char* path, int mode);                  // true = failure
    virtual const char* BaseName(const char* path);
    virtual const char* DirName(const char* path);
    virtual bool IsAbsolutePath(const char* path);
    virtual bool ExpandPathName(char* path, int size);                // true = failure
    virtual const char* ConcatPathNameList(const char* first, va_list parts);
    virtual void VisitDirectory(const char* path);
    [[noreturn]] virtual void Exit(int status, bool flush);
    virtual void Sleep(int ms);
    [[noreturn]] virtual void Abort();
    virtual int GetPid();
    virtual int SleepSeconds(int seconds);
    virtual int Execute(const char* command);
    virtual void ExecuteInBackground(const char* command);
    virtual ChildProcess* SpawnOnPty(const char* program, char* const argv[]);
    virtual const char* LoginName(char* buffer);
    virtual void SetEnv(const char* name, const char* value);
    virtual const char* GetEnv(const char* name);
    virtual char* GetOption(const char* name, const char* dflt);      // new text or null
    virtual const char* FindInPath(const char* pathList, const char* name, int mode);
    virtual bool GetSystemPreference(const char* key, char* buffer, int size);
    virtual void AddHandler(ET_OrdCollection* list, ET_SysEvtHandler* handler);
    virtual void RemoveHandler(ET_OrdCollection* list, ET_SysEvtHandler* handler);
    virtual SysTime GetTime();
    virtual int ConnectTevLink(const char* entry);
    virtual int ListenTcpSocket(const char* service);
    virtual int ListenUnixSocket(const char* name);
    virtual int AcceptConnection(int fd);
    virtual int ConnectUnixSocket(const char* name);
    virtual int ConnectTcpSocket(const char* host, const char* service);
    virtual const char* SessionEntryName(int argc, char** argv, const char* name);
    virtual void GetSessionId(int argc, char** argv);
    virtual void SetStatCache(bool on);

    // The parts joined with '/' (list ends with nullptr); valid until the
    // ring of results comes round.
    const char* ConcatPathNames(const char* first, ...) __attribute__((sentinel));

    const char* ErrorText() const { return lastError; }
    const char* PlatformName() const { return platform; }

    ET_OrdCollection* HandlerList(SysHandlerList which) const { return lists[which]; }
    void AddReadHandler(ET_SysEvtHandler* h) { AddHandler(lists[cListRead], h); }
    void AddWriteHandler(ET_SysEvtHandler* h) { AddHandler(lists[cListWrite], h); }
    void AddProcessHandler(ET_SysEvtHandler* h) { AddHandler(lists[cListProcess], h); }
    void AddSignalHandler(ET_SysEvtHandler* h) { AddHandler(lists[cListSignal], h); }
    void AddAsyncSignalHandler(ET_SysEvtHandler* h) { AddHandler(lists[cListAsyncSignal], h); }
    void AddTimeoutHandler(ET_SysEvtHandler* h) { AddHandler(lists[cListTimeout], h); }
    void RemoveTimeoutHandler(ET_SysEvtHandler* h) { RemoveHandler(lists[cListTimeout], h); }
    void AddIdleHandler(ET_SysEvtHandler* h) { AddHandler(lists[cListIdle], h); }
    void RemoveIdleHandler(ET_SysEvtHandler* h) { RemoveHandler(lists[cListIdle], h); }
    void AddPollHandler(ET_SysEvtHandler* h) { AddHandler(lists[cListPoll], h); }
    void AddPendingHandler(ET_SysEvtHandler* h) { AddHandler(lists[cListPending], h); }

    void StopRun() { done = true; }
    bool IsRunning() const { return running; }
    void DeferDelete(Object* object);
    void FlushDeferredDeletes();
    void CacheStat(bool on);
    bool DispatchPending();
    bool IsIdle() const { return idle; }
    void SetIdle(bool on) { idle = on; }
    void HoldTimeouts() { timeoutHold++; }
    void ReleaseTimeouts() { if (timeoutHold > 0) timeoutHold--; }
    int TimeoutHold() const { return timeoutHold; }

    static bool IsSeparatorChar(char c) { return c == '/' || c == '\\'; }
    static bool IsSeparatorText(const char* text);
    NumberedStringList* PathListToCollection(const char* pathList, int firstNumber);
    static char* CollectionToPathList(ET_Collection* collection);   // new text or null
    static char* ArgvToPathList(char* const* texts);                // new text or null

protected:
    // Notifies every handler of a list that is active for the kind; the list
    // may change while it is walked.
    void NotifyList(ET_OrdCollection* list, int kind, int number, bool (*pick)(ET_SysEvtHandler*, int) = nullptr,
                    int pickArg = 0);
    void SetErrorText(const char* text) { lastError = text; }

    bool done = false;
    bool running = false;
    const char* lastError = nullptr;
    const char* platform = nullptr;
    bool idle = false;
    int timeoutHold = 0;
    ET_OrdCollection* lists[cHandlerLists] = {};
    ET_OrdCollection* deferred = nullptr;
};

extern ET_System* gSystem;

// Start-up: creates gSystem, checks the installation and the user's
// environment and reads the start options (--Key=Value preferences).
void ETInit(int argc, char** argv);
// Prints one text of CheckEnvironment; the default writes it to standard error.
typedef void (*EnvPrinter)(int argc, char** argv, const char* text);
void CheckEnvironment(int argc, char** argv, EnvPrinter printer = nullptr);
void ReadStartOptions(int argc, char** argv);
void DeleteSystem();
// Creates gSystem (defined by the platform's system layer).
void InitSystem(const char* argv0);

bool SystemStarted();
const char* ProgramName();             // "???" until InitSystem
const char* ProgramPath();             // null until InitSystem found it
void SetProgramName(const char* name);
void SetProgramPath(const char* path);
const char* InstallDirectory();        // the QUARN_DIR copy, null without ETInit
int StatDebugging();
void SetStatDebugging(int on);
int StatCacheNesting();
// Deletes deferred objects without touching the handler lists.
bool SystemDeleting();
