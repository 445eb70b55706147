#pragma once

// The four failure-report entry points. The kit only declares them: each
// program links exactly one reporter (the class library's in quarn_fortran,
// the language model's in the other parser programs).
void ReportWarning(const char* origin, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void ReportError(const char* origin, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void ReportSysError(const char* origin, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void ReportFatal(const char* origin, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
