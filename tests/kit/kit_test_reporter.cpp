// Failure reporter of the kit tests: one line per report on standard error,
// "kit_tests: <level>: <message>", and back to the caller, like the reporter
// of the parser programs without the class library.

#include <cstdarg>
#include <cstdio>

#include "kit/report.h"

namespace {
void Report(const char* level, const char* fmt, va_list ap) {
  std::fprintf(stderr, "kit_tests: %s: ", level);
  std::vfprintf(stderr, fmt, ap);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}
}  // namespace

#define KIT_TEST_REPORTER(name, level)          \
  void name(const char*, const char* fmt, ...) { \
    va_list ap;                                  \
    va_start(ap, fmt);                           \
    Report(level, fmt, ap);                      \
    va_end(ap);                                  \
  }

KIT_TEST_REPORTER(ReportWarning, "Warning")
KIT_TEST_REPORTER(ReportError, "Error")
KIT_TEST_REPORTER(ReportSysError, "SysError")
KIT_TEST_REPORTER(ReportFatal, "Fatal")
