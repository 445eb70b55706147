// The system object: neutral defaults of every host operation, the event
// loop's handler lists, deferred deletion, start-up (ETInit) and the path-list
// helpers.
#include "System.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Directory.h"
#include "NumberedString.h"
#include "OrdColl.h"
#include "PrefAccess.h"
#include "Strings.h"
#include "Error.h"
#include "SystemSeam.h"

ET_DEFINE_CLASS(ET_SysEvtHandler, Object, "Libs/Foundation/impl/body/System", "Libs/Foundation/impl/public/System",
                222, 40, true)
ET_DEFINE_CLASS(ET_System, Object, "Libs/Foundation/impl/body/System", "Libs/Foundation/impl/public/System", 279,
                101, false)

ET_System* gSystem = nullptr;

namespace {

// ETInit sets gStarted. ReadStartOptions fills gSavedArgc and gSavedArgv, which GetOption reads.
bool gStarted = false;
char gProgramName[256] = "???";
char* gProgramPath = nullptr;
char* gInstallDir = nullptr;
int gSavedArgc = 0;
char** gSavedArgv = nullptr;
int gStatDebug = 0;
// Depth of CacheStat(true) calls not yet matched by CacheStat(false).
int gStatNesting = 0;
// True only while ~ET_System flushes its deferred deletes; handler destructors then leave their
// lists alone.
bool gDeleting = false;

bool NonEmpty(const char* text) { return text != nullptr && *text != '\0'; }

}  // namespace

bool SystemStarted() { return gStarted; }
const char* ProgramName() { return gProgramName; }
const char* ProgramPath() { return gProgramPath; }
void SetProgramName(const char* name) { std::snprintf(gProgramName, sizeof gProgramName, "%s", name ? name : "???"); }
void SetProgramPath(const char* path) {
    std::free(gProgramPath);
    gProgramPath = StrSave(path);
}
const char* InstallDirectory() { return gInstallDir; }
int StatDebugging() { return gStatDebug; }
void SetStatDebugging(int on) { gStatDebug = on; }
int StatCacheNesting() { return gStatNesting; }
bool SystemDeleting() { return gDeleting; }

//---- ET_SysEvtHandler ---------------------------------------------------------

ET_SysEvtHandler::~ET_SysEvtHandler() {
    // Takes itself out of every list that NoteList recorded, unless the system is being torn down,
    // when those lists may already be freed.
    if (lists && !gDeleting) {
        for (int i = 0; i < lists->Size(); i++)
            static_cast<ET_OrdCollection*>(lists->At(i))->RemovePtr(this);
    }
    delete lists;
    lists = nullptr;
}

bool ET_SysEvtHandler::IsEqual(const Object* other) const {
    if (other == this) return true;
    if (other == nullptr || !other->IsA()->InheritsFrom(ClassRecord())) return false;
    // Handlers are equal when they carry the same number, whatever their exact class.
    return static_cast<const ET_SysEvtHandler*>(other)->number == number;
}

void ET_SysEvtHandler::Notify(int, int) {}
// A handler counts as active while it holds a record of lists; Retire clears that record.
bool ET_SysEvtHandler::IsActive(int) { return lists != nullptr; }
int ET_SysEvtHandler::Error(int) { return 0; }

// Records each list once so that Retire and the destructor can remove the handler again.
void ET_SysEvtHandler::NoteList(ET_OrdCollection* list) {
    if (list == nullptr) return;
    if (lists == nullptr) lists = new ET_OrdCollection(1);
    if (lists->FindPtr(list) == nullptr) lists->Add(list);
}

// Detaches at once but only defers the delete, so a handler may retire itself from inside its own
// Notify. Without gSystem it is left alive.
void ET_SysEvtHandler::Retire() {
    if (lists) {
        for (int i = 0; i < lists->Size(); i++)
            static_cast<ET_OrdCollection*>(lists->At(i))->RemovePtr(this);
        delete lists;
        lists = nullptr;
    }
    if (gSystem) gSystem->DeferDelete(this);
}

//---- ET_System: construction --------------------------------------------------

ET_System::ET_System(const char* platformName) : platform(platformName) {}

// Each registered handler is queued rather than deleted. The queue is then flushed with gDeleting
// set, so their destructors do not reach into the freed lists.
ET_System::~ET_System() {
    for (auto& list : lists) {
        if (list == nullptr) continue;
        for (int i = 0; i < list->Size(); i++) DeferDelete(list->At(i));
        delete list;
        list = nullptr;
    }
    if (gSystem == this) {
        gSystem = nullptr;
        InstallSystemSeam({});
    }
    gDeleting = true;
    FlushDeferredDeletes();
    gDeleting = false;
}

bool ET_System::Init() {
    // Creates only the lists still missing, so a second call keeps the registered handlers.
    for (auto& list : lists)
        if (list == nullptr) list = new ET_OrdCollection(1);
    deferred = nullptr;
    idle = false;
    return false;
}

//---- neutral defaults ----------------------------------------------------------

const char* ET_System::LastErrorText() { return nullptr; }

// Loops until done is set. Deferred deletes are flushed after each pass, so handlers retired
// during a pass are freed between passes.
void ET_System::Run() {
    running = true;
    done = false;
    while (!done) {
        InnerLoop(100);
        if (deferred) FlushDeferredDeletes();
    }
    running = false;
}

void ET_System::InnerLoop(int) {}
bool ET_System::CanRead(int, int) { return false; }
bool ET_System::CanWrite(int, int) { return false; }
ET_Directory* ET_System::OpenDirectory(const char*) { return nullptr; }
bool ET_System::ChangeDirectory(const char*) { return false; }
const char* ET_System::WorkingDirectory() { return nullptr; }
const char* ET_System::HomeDirectory() { return nullptr; }
const char* ET_System::TempDirectory() { return nullptr; }
const char* ET_System::ServerDirectory() { return nullptr; }

// A path is a root when DirName returns it unchanged; with the default DirName this holds only for
// ".".
bool ET_System::IsRootPath(const char* path) {
    if (!NonEmpty(path)) return false;
    const char* dir = DirName(path);
    return dir != nullptr && std::strcmp(dir, path) == 0;
}

bool ET_System::ConvertBackslashes(char* text) {
    bool changed = false;
    for (char* p = text; p && *p; p++)
        if (*p == '\\') {
            *p = '/';
            changed = true;
        }
    return changed;
}

bool ET_System::NormalizePathList(char*) {
    AbstractMethod("System::NormalizePathList");
    return false;
}

bool ET_System::DeNormalizePathList(char*) {
    AbstractMethod("System::DeNormalizePathList");
    return false;
}

const char* ET_System::ResourceDirectory() { return nullptr; }

bool ET_System::IsPathListSeparator(char) {
    AbstractMethod("System::IsPathListSeparator");
    return false;
}

bool ET_System::MakeDirectory(const char*, int) { return false; }
bool ET_System::MakePath(const char*, int) { return false; }
// Nothing is removed if emptying fails.
bool ET_System::RemoveDirectoryTree(const char* path) { return EmptyDirectory(path) && RemoveDirectory(path); }
bool ET_System::RemoveDirectory(const char*) { return false; }
bool ET_System::EmptyDirectory(const char*) { return false; }
bool ET_System::CopyFile(const char*, const char*) { return false; }
bool ET_System::Rename(const char*, const char*) { return false; }
bool ET_System::TouchFile(const char*) { return false; }
int ET_System::GetPathInfo(const char*, unsigned long*, long*, unsigned*, long*) { return -1; }

// The id stays 0 when GetPathInfo does not fill it, as with the default.
unsigned long ET_System::GetFileId(const char* path) {
    unsigned long id = 0;
    GetPathInfo(path, &id, nullptr, nullptr, nullptr);
    return id;
}

bool ET_System::Access(const char*, int) { return false; }
const char* ET_System::BaseName(const char*) { return nullptr; }
const char* ET_System::DirName(const char*) { return "."; }
bool ET_System::IsAbsolutePath(const char*) { return false; }
bool ET_System::ExpandPathName(char*, int) { return false; }
const char* ET_System::ConcatPathNameList(const char*, va_list) { return nullptr; }
void ET_System::VisitDirectory(const char*) {}

// std::exit runs exit handlers and flushes stdio; _exit skips both.
void ET_System::Exit(int status, bool flush) {
    if (flush) std::exit(status);
    _exit(status);
}

void ET_System::Sleep(int) {}
void ET_System::Abort() { _exit(1); }
int ET_System::GetPid() { return -1; }
int ET_System::SleepSeconds(int) { return 0; }
int ET_System::Execute(const char*) { return 0; }
void ET_System::ExecuteInBackground(const char*) {}
ChildProcess* ET_System::SpawnOnPty(const char*, char* const*) { return nullptr; }
const char* ET_System::LoginName(char*) { return nullptr; }
void ET_System::SetEnv(const char*, const char*) {}
const char* ET_System::GetEnv(const char*) { return nullptr; }

// Looks for an argument equal to name, which must start with '-', among those saved by
// ReadStartOptions. It returns a heap copy of the next argument, so "-display x" with name
// "-display" gives "x". Before ReadStartOptions runs, or when the option is the last argument, a
// copy of dflt is returned.
char* ET_System::GetOption(const char* name, const char* dflt) {
    if (name != nullptr) {
        for (int i = 1; i < gSavedArgc && gSavedArgv; i++) {
            const char* arg = gSavedArgv[i];
            if (arg && arg[0] == '-' && std::strcmp(arg, name) == 0) {
                if (i + 1 < gSavedArgc && gSavedArgv[i + 1]) return StrSave(gSavedArgv[i + 1]);
                break;
            }
        }
    }
    return StrSave(dflt);
}

const char* ET_System::FindInPath(const char*, const char*, int) { return nullptr; }
bool ET_System::GetSystemPreference(const char*, char*, int) { return false; }

// The handler notes the list so it can remove itself when it retires or is destroyed.
void ET_System::AddHandler(ET_OrdCollection* list, ET_SysEvtHandler* handler) {
    if (list == nullptr || handler == nullptr) return;
    list->Add(handler);
    handler->NoteList(list);
}

void ET_System::RemoveHandler(ET_OrdCollection* list, ET_SysEvtHandler* handler) {
    // The list stays in the handler's own record.
    if (list && handler) list->RemovePtr(handler);
}

SysTime ET_System::GetTime() { return SysTime{0, 0}; }
int ET_System::ConnectTevLink(const char*) { return -1; }
int ET_System::ListenTcpSocket(const char*) { return -1; }
int ET_System::ListenUnixSocket(const char*) { return -1; }
int ET_System::AcceptConnection(int) { return -1; }
int ET_System::ConnectUnixSocket(const char*) { return -1; }
int ET_System::ConnectTcpSocket(const char*, const char*) { return -1; }
const char* ET_System::SessionEntryName(int, char**, const char* name) { return name; }
void ET_System::GetSessionId(int, char**) {}
void ET_System::SetStatCache(bool) {}

const char* ET_System::ConcatPathNames(const char* first, ...) {
    va_list ap;
    va_start(ap, first);
    const char* result = ConcatPathNameList(first, ap);
    va_end(ap);
    return result;
}

//---- loop helpers ---------------------------------------------------------------

void ET_System::NotifyList(ET_OrdCollection* list, int kind, int number, bool (*pick)(ET_SysEvtHandler*, int),
                           int pickArg) {
    // Handlers are notified from a snapshot, so a Notify may add or remove handlers without
    // upsetting the walk. When pick is given it replaces IsActive(kind) as the filter. A negative
    // number passes each handler its own number.
    if (list == nullptr || list->Size() == 0) return;
    std::vector<ET_SysEvtHandler*> snapshot;
    for (int i = 0; i < list->Size(); i++) snapshot.push_back(static_cast<ET_SysEvtHandler*>(list->At(i)));
    for (ET_SysEvtHandler* h : snapshot) {
        // A handler that an earlier one took out of the list is skipped.
        if (list->FindPtr(h) == nullptr) continue;
        if (pick ? !pick(h, pickArg) : !h->IsActive(kind)) continue;
        h->Notify(kind, number < 0 ? h->GetNumber() : number);
    }
}

// A second request for the same object is ignored, so the object is freed only once.
void ET_System::DeferDelete(Object* object) {
    if (object == nullptr) return;
    if (deferred == nullptr) deferred = new ET_OrdCollection(1);
    if (deferred->FindPtr(object) == nullptr) deferred->Add(object);
}

// Loops because freeing objects may defer new deletes. Detaching the queue first sends those into
// a fresh queue, which the next pass frees.
void ET_System::FlushDeferredDeletes() {
    while (deferred) {
        ET_OrdCollection* doomed = deferred;
        deferred = nullptr;
        doomed->FreeAll();
        delete doomed;
    }
}

void ET_System::CacheStat(bool on) {
    // The status of the cache lives in the platform layer: a nesting of 0
    // means it is off.
    if (on) {
        // Only the step from 0 to 1 turns the cache on, and only the step back to 0 turns it off.
        // So on, on, off leaves it on at nesting 1.
        if (gStatNesting++ <= 0) SetStatCache(true);
    } else {
        // An unmatched off is ignored and keeps the count at 0.
        if (gStatNesting <= 0) {
            gStatNesting = 0;
            return;
        }
        if (--gStatNesting <= 0) {
            gStatNesting = 0;
            SetStatCache(false);
        }
    }
}

// Polls every active handler on the pending list with cSysEvtPoll and reports whether any was
// notified. The snapshot guards against changes made by Notify.
bool ET_System::DispatchPending() {
    ET_OrdCollection* list = lists[cListPending];
    if (list == nullptr || list->Size() == 0) return false;
    bool any = false;
    std::vector<ET_SysEvtHandler*> snapshot;
    for (int i = 0; i < list->Size(); i++) snapshot.push_back(static_cast<ET_SysEvtHandler*>(list->At(i)));
    for (ET_SysEvtHandler* h : snapshot) {
        if (list->FindPtr(h) == nullptr || !h->IsActive(cSysEvtPoll)) continue;
        h->Notify(cSysEvtPoll, 0);
        any = true;
    }
    return any;
}

//---- path lists ------------------------------------------------------------------

bool ET_System::IsSeparatorText(const char* text) {
    // True only for a text that is exactly one separator character.
    return text != nullptr && IsSeparatorChar(text[0]) && text[1] == '\0';
}

// Splits a normalized copy at ';' and skips empty pieces. Numbers count up from firstNumber when
// it is not negative; otherwise every piece gets firstNumber. For example "a;;b" with 1 gives
// (1,"a") and (2,"b").
NumberedStringList* ET_System::PathListToCollection(const char* pathList, int firstNumber) {
    if (!NonEmpty(pathList)) return nullptr;
    std::string copy(pathList);
    NormalizePathList(&copy[0]);
    auto* result = new NumberedStringList(1);
    int number = firstNumber;
    size_t start = 0;
    // start passes size only after the last piece, which ends the loop.
    while (start <= copy.size()) {
        size_t end = copy.find(';', start);
        if (end == std::string::npos) end = copy.size();
        if (end > start) {
            result->Add(new NumberedString(number, copy.substr(start, end - start).c_str()));
            if (firstNumber >= 0) number++;
        }
        start = end + 1;
    }
    return result;
}

// Joins the texts with ';' between them; every element must be a NumberedString.
char* ET_System::CollectionToPathList(ET_Collection* collection) {
    if (collection == nullptr) return nullptr;
    std::string text;
    auto* seq = static_cast<ET_OrdCollection*>(collection);
    for (int i = 0; i < seq->Size(); i++) {
        if (i > 0) text += ';';
        text += static_cast<NumberedString*>(seq->At(i))->Text();
    }
    return StrSave(text.c_str());
}

// Every entry is followed by ';', and the walk stops at the first null or empty entry, so
// {"a","b",null} gives "a;b;".
char* ET_System::ArgvToPathList(char* const* texts) {
    if (texts == nullptr || texts[0] == nullptr) return nullptr;
    std::string text;
    for (int i = 0; NonEmpty(texts[i]); i++) {
        text += texts[i];
        text += ';';
    }
    return StrSave(text.c_str());
}

//---- start-up -----------------------------------------------------------------------

void ETInit(int argc, char** argv) {
    // InitSystem must run first, because CheckEnvironment and GetSessionId go through gSystem.
    // ReadStartOptions comes last and saves the arguments that GetOption reads.
    gStarted = true;
    InitSystem(argc > 0 && argv ? argv[0] : nullptr);
    std::free(gInstallDir);
    const char* dir = std::getenv("QUARN_DIR");
    gInstallDir = StrSave(dir ? dir : "");
    CheckEnvironment(argc, argv);
    gSystem->GetSessionId(argc, argv);
    ReadStartOptions(argc, argv);
}

namespace {

void PrintToStderr(int, char**, const char* text) { std::fputs(text, stderr); }

}  // namespace

// Checks that QUARN_DIR, HOME and the temporary directory exist, are directories and can be
// accessed, printing through printer (stderr by default). A failed check exits with status 1
// without running exit handlers. Missing write access to HOME only gives a warning.
void CheckEnvironment(int argc, char** argv, EnvPrinter printer) {
    if (gSystem == nullptr) {
        ReportError("CheckEnvironment", "ASSERTION failed: %s   [%s, %d]", "gSystem",
                    "Libs/Foundation/impl/body/System", 64);
        return;
    }
    if (printer == nullptr) printer = PrintToStderr;
    const char* self = gSystem->BaseName(argc > 0 && argv ? argv[0] : "");
    std::string name = self ? self : "";
    char line[4096];
    auto say = [&](const char* fmt, const char* a = nullptr, const char* b = nullptr) {
        // Every message gets the program's base name as its first argument, followed by a and b.
        std::snprintf(line, sizeof line, fmt, name.c_str(), a, b);
        printer(argc, argv, line);
    };
    auto fail = [&](const char* fmt, const char* a = nullptr, const char* b = nullptr) {
        say(fmt, a, b);
        gSystem->Exit(1, false);
    };
    auto isDir = [](const char* path) {
        unsigned flags = 0;
        // False whenever GetPathInfo fails.
        return gSystem->GetPathInfo(path, nullptr, nullptr, &flags, nullptr) == 0 && (flags & 2);
    };

    // The stat cache is switched on around the checks so that repeated path lookups can share it.
    gSystem->CacheStat(true);
    const char* quarn = std::getenv("QUARN_DIR");
    if (!NonEmpty(quarn)) fail("%s: QUARN_DIR environment variable not set\n");
    std::string quarnDir = quarn;
    if (gSystem->Access(quarnDir.c_str(), 5)) fail("%s: QUARN_DIR=%s: %s\n", quarnDir.c_str(), gSystem->ErrorText());
    if (!isDir(quarnDir.c_str())) fail("%s: QUARN_DIR=%s: Is not a directory\n", quarnDir.c_str());

    const char* homeText = gSystem->HomeDirectory();
    if (!NonEmpty(homeText)) fail("%s: HOME environment variable not set\n");
    std::string home = homeText;
    if (gSystem->Access(home.c_str(), 5)) fail("%s: HOME=%s: %s\n", home.c_str(), gSystem->ErrorText());
    if (gSystem->Access(home.c_str(), 2)) {
        say("%s: Directory HOME=%s: %s\n", home.c_str(), gSystem->ErrorText());
        printer(argc, argv, "Warning: You need write access to create a new user prefs.\n");
    }
    if (!isDir(home.c_str())) fail("%s: HOME=%s: Is not a directory\n", home.c_str());

    std::string temp = gSystem->TempDirectory() ? gSystem->TempDirectory() : "";
    if (gSystem->Access(temp.c_str(), 7)) fail("%s: %s: %s\n", temp.c_str(), gSystem->ErrorText());
    if (!isDir(temp.c_str())) fail("%s: %s: Is not a directory\n", temp.c_str());
    gSystem->CacheStat(false);
}

void ReadStartOptions(int argc, char** argv) {
    gSavedArgc = argc;
    gSavedArgv = argv;
    // Falls back to QUARN_DIR when ETInit left the install directory empty.
    if (!NonEmpty(gInstallDir)) {
        std::free(gInstallDir);
        gInstallDir = StrSave(std::getenv("QUARN_DIR"));
    }
    for (int i = 1; i < argc && argv; i++) {
        const char* arg = argv[i];
        // Each argument of the form --text hands text to SetPrefAssignment; a bare -- is skipped.
        if (arg && arg[0] == '-' && arg[1] == '-' && arg[2] != '\0') SetPrefAssignment(arg + 2);
    }
    const char* debug = std::getenv("QUaRN_SYSTEM_DEBUG");
    // A non-empty QUaRN_SYSTEM_DEBUG overrides the System.Debug preference.
    SetSystemDebugMode(NonEmpty(debug) ? 1 : GetPrefInt("System.Debug", 0));
    gStatDebug = NonEmpty(std::getenv("QUaRN_DEBUG_STAT")) ? 1 : 0;
    if (GetPrefInt("System.MemStat", 0) != 0) {
        // The first call passes -1 for both; a second call follows only when a size or count
        // preference is set.
        MemStatistics(-1, -1);
        int size = GetPrefInt("System.MemStat.size", -1);
        int count = GetPrefInt("System.MemStat.cnt", -1);
        if (size != -1 || count != -1) MemStatistics(size, count);
    }
}

void DeleteSystem() {
    // Deleting a null gSystem does nothing, so repeated calls are harmless.
    delete gSystem;
    gSystem = nullptr;
}
