// The class library's failure reporter: the four entry points, the dispatcher
// and the default handler. Linked into the one program that carries the class
// library; the other programs link the language model's reporter instead.
#include "Error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "PrefAccess.h"
#include "SystemSeam.h"

namespace {

// A null handler is never stored; SetErrorHandler puts the default in its place.
ErrorHandlerFunc gErrorHandler = DefaultErrorHandler;
// While one report is being handled, any report raised from within it, such as from the handler or
// the preference lookup, is dropped.
bool gDispatching = false;
// -1 means not yet settled; DebugLevel replaces it with 0 once the system object exists.
int gDebugLevel = -1;

// Longer messages are cut to this size, including the NUL.
constexpr std::size_t kMessageSize = 8192;

}  // namespace

// Thresholds are compared with >=, so a level between two constants takes the lower word. Anything
// below cError is "Warning".
const char* ErrorLevelWord(int level) {
    if (level >= cFatal) return "Fatal";
    if (level >= cSysError) return "SysError";
    if (level >= cError) return "Error";
    return "Warning";
}

void DispatchError(int level, const char* origin, const char* fmt, va_list ap) {
    int savedErrno = errno;   // before anything here can change it
    if (gDispatching)
        return;
    gDispatching = true;

    static char message[kMessageSize];
    if (fmt == nullptr)
        fmt = "";
    // vsnprintf cuts at the end of the buffer; the NUL always fits.
    std::vsnprintf(message, sizeof message, fmt, ap);

    // Only system-error levels below cFatal get the system's error text appended, and only while
    // room remains; snprintf truncates the rest.
    if (level >= cSysError && level < cFatal) {
        const char* errText = SystemLastErrorText(savedErrno);
        std::size_t used = std::strlen(message);
        if (used < sizeof message - 1)
            std::snprintf(message + used, sizeof message - used, " (%s)", errText ? errText : "");
    }

    // Whether to abort is decided here from the preference, with levels from cSysError upwards
    // aborting by default. The handler acts on the flag.
    bool abortFlag = level >= GetPrefInt("System.AbortLevel", cSysError);
    ErrorHandlerFunc handler = gErrorHandler ? gErrorHandler : DefaultErrorHandler;
    handler(level, abortFlag, origin ? origin : "", message);
    // If the handler never returns, for example because it aborted, the guard stays set.
    gDispatching = false;
}

// Levels below the System.IgnoreLevel preference, which is cError by default, are dropped without
// output.
void DefaultErrorHandler(int level, bool abortFlag, const char* origin, const char* message) {
    if (level < GetPrefInt("System.IgnoreLevel", cError))
        return;
    std::fprintf(stderr, "%s in <%s>: %s\n", ErrorLevelWord(level), origin, message);
    std::fflush(stderr);
    if (abortFlag) {
        std::fputs("aborting\n", stderr);
        std::fflush(stderr);
        SystemAbort();
    }
}

// Each expansion defines one variadic entry point that forwards to DispatchError at a fixed level.
#define DEFINE_REPORT(NAME, LEVEL)                               \
    void NAME(const char* origin, const char* fmt, ...) {        \
        va_list ap;                                              \
        va_start(ap, fmt);                                       \
        DispatchError(LEVEL, origin, fmt, ap);                   \
        va_end(ap);                                              \
    }

DEFINE_REPORT(ReportWarning, cWarning)
DEFINE_REPORT(ReportError, cError)
DEFINE_REPORT(ReportSysError, cSysError)
DEFINE_REPORT(ReportFatal, cFatal)
#undef DEFINE_REPORT

void ReportAbstractMethod(const char* origin) { ReportWarning(origin, "abstract method called"); }
void ReportMayNotUse(const char* origin) { ReportWarning(origin, "may not use"); }

// Passing null restores the default handler. The previous handler is returned so that a caller can
// put it back.
ErrorHandlerFunc SetErrorHandler(ErrorHandlerFunc handler) {
    ErrorHandlerFunc old = gErrorHandler;
    gErrorHandler = handler ? handler : DefaultErrorHandler;
    return old;
}

ErrorHandlerFunc GetErrorHandler() { return gErrorHandler; }

// A level already set through SetDebugLevel to anything other than -1 is left alone.
int DebugLevel() {
    if (gDebugLevel == -1 && SystemObjectExists())
        gDebugLevel = 0;
    return gDebugLevel;
}

int SetDebugLevel(int level) {
    int old = gDebugLevel;
    gDebugLevel = level;
    return old;
}
