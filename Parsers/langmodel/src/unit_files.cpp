// Helpers of the unit cache and the project registry.

#include "unit_files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "kit/messages.h"
#include "kit/sysutil.h"

bool ExamineFile(const char* path, FileStamp* stamp) {
  struct stat st;
  // A null path counts as inaccessible: the stamp is reset to its default and the error names an
  // empty path.
  if (path == nullptr || stat(path, &st) != 0) {
    *stamp = FileStamp();
    ReportModelError(form("Cannot access file %s", path != nullptr ? path : ""));
    return false;
  }
  *stamp = StampOf(st);
  return true;
}

void ReportModelError(const char* text) { MessageByText(text, MC_ERROR, kNoPosition); }

char* CopyText(const char* text) {
  // The length includes the terminating null, so memcpy copies a complete C string that free() can
  // release.
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  std::memcpy(copy, text, n);
  return copy;
}
