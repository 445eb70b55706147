// File status shared by the unit cache and the project registry.

#include "file_status.h"

#include <sys/stat.h>

#include "kit/messages.h"
#include "kit/sysutil.h"

bool ExamineFile(const char* path, int32_t* time) {
  struct stat st;
  if (path == nullptr || stat(path, &st) != 0) {
    *time = 0;
    ReportModelError(form("Cannot access file %s", path != nullptr ? path : ""));
    return false;
  }
  *time = static_cast<int32_t>(st.st_mtime);
  return true;
}

void ReportModelError(const char* text) { MessageByText(text, MC_ERROR, kNoPosition); }
