#pragma once

#include <cstdarg>

// Failure reporter of the parser programs without the class library. The four
// entry points (kit/report.h) print one line on standard error, made of the
// program's prefix with the level word, the message and a newline, and return:
// no report is suppressed and none ends the process.

enum ReportLevel {
  kLevelWarning = 0,
  kLevelError = 1000,
  kLevelSysError = 2000,
  kLevelFatal = 3000,
};

// "Fatal" from 3000, "SysError" from 2000, "Error" from 1000, else "Warning".
const char* ReportLevelWord(int level);

// The common core of the entry points. The origin is accepted and not printed.
void ReportAtLevel(int level, const char* origin, const char* fmt, va_list ap);
