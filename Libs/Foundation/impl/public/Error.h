#pragma once

#include <cstdarg>

// Failure reporting by levels. Components report with their own name as origin
// and a printf-style message; one dispatcher formats the message, decides from
// "System.AbortLevel" whether the process ends and hands the report to the
// installed handler. Nothing is ever thrown.

enum ErrorLevel {
    cWarning = 0,
    cError = 1000,
    cSysError = 2000,
    cFatal = 3000
};

// Receives every dispatched report.
using ErrorHandlerFunc = void (*)(int level, bool abortFlag, const char* origin, const char* message);

// The four entry points (also declared by the kit; one reporter per program).
void ReportWarning(const char* origin, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void ReportError(const char* origin, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void ReportSysError(const char* origin, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void ReportFatal(const char* origin, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Warning "abstract method called" / "may not use" at origin.
void ReportAbstractMethod(const char* origin);
void ReportMayNotUse(const char* origin);

// Formats (cut to 8191 characters), appends the system error text for levels
// 2000..2999 and calls the handler. A report raised while another one is being
// dispatched is dropped.
void DispatchError(int level, const char* origin, const char* fmt, va_list ap) __attribute__((format(printf, 3, 0)));

ErrorHandlerFunc SetErrorHandler(ErrorHandlerFunc handler);   // answers the previous one
ErrorHandlerFunc GetErrorHandler();

// Prints "%s in <%s>: %s\n" on standard error at or above "System.IgnoreLevel"
// and ends the process with status 1 after "aborting\n" when abortFlag is set.
void DefaultErrorHandler(int level, bool abortFlag, const char* origin, const char* message);

// Debug level of the containers' consistency checks: -1 until first read with
// a system object present, then 0.
int DebugLevel();
int SetDebugLevel(int level);   // answers the previous level

// The word printed for a level: "Fatal", "SysError", "Error" or "Warning".
const char* ErrorLevelWord(int level);
