// Failure reporter; the program prefix ("quarnparser: %s: " and the like) is
// chosen when the library is built, so each program links the one it needs.

#include "langmodel/report_prefix.h"

#include <cstdio>

#include "kit/report.h"

#ifndef QUARN_REPORT_PREFIX
#error "QUARN_REPORT_PREFIX must name the program prefix format"
#endif

const char* ReportLevelWord(int level) {
  if (level >= kLevelFatal) return "Fatal";
  if (level >= kLevelSysError) return "SysError";
  if (level >= kLevelError) return "Error";
  return "Warning";
}

void ReportAtLevel(int level, const char* origin, const char* fmt, va_list ap) {
  fprintf(stderr, QUARN_REPORT_PREFIX, ReportLevelWord(level));
  vfprintf(stderr, fmt, ap);
  fputc('\n', stderr);
  fflush(stderr);
}

#define QUARN_REPORT_ENTRY(name, level)           \
  void name(const char* origin, const char* fmt, ...) { \
    va_list ap;                                   \
    va_start(ap, fmt);                            \
    ReportAtLevel(level, origin, fmt, ap);        \
    va_end(ap);                                   \
  }

QUARN_REPORT_ENTRY(ReportWarning, kLevelWarning)
QUARN_REPORT_ENTRY(ReportError, kLevelError)
QUARN_REPORT_ENTRY(ReportSysError, kLevelSysError)
QUARN_REPORT_ENTRY(ReportFatal, kLevelFatal)
