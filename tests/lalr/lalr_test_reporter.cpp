// Failure reporter of the engine tests: the kit reports through these entry
// points; a test program prints them on standard error and goes on.

#include <cstdarg>
#include <cstdio>

#include "kit/report.h"

namespace {
void Report(const char* level, const char* origin, const char* fmt, va_list ap) {
  std::fprintf(stderr, "lalr_tests: %s in <%s>: ", level, origin ? origin : "");
  std::vfprintf(stderr, fmt, ap);
  std::fputc('\n', stderr);
}
}  // namespace

void ReportWarning(const char* origin, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Report("Warning", origin, fmt, ap);
  va_end(ap);
}
void ReportError(const char* origin, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Report("Error", origin, fmt, ap);
  va_end(ap);
}
void ReportSysError(const char* origin, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Report("SysError", origin, fmt, ap);
  va_end(ap);
}
void ReportFatal(const char* origin, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Report("Fatal", origin, fmt, ap);
  va_end(ap);
}
