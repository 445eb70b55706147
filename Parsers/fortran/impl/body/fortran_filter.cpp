// The program's source filter: one context for the life of the process, its
// rules loaded per request, and the reads and closes of the source readers.

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "fortran_scan.h"
#include "source_filter.h"

namespace {

std::unique_ptr<FilterContext> gFilter;
std::string gCommandLineRules;  // empty when none is named

}  // namespace

void InitProgramFilter(int argc, char** argv) {
  gFilter = InitFilterContext();
  gCommandLineRules.clear();
  if (argc >= 3) {
    gCommandLineRules = argv[2];
  } else if (argc == 2 && argv[1][0] != '-') {
    gCommandLineRules = argv[1];
  }
}

void LoadRequestRules(const char* rule_list) {
  if (gFilter == nullptr) gFilter = InitFilterContext();
  gFilter->fixed_form = !gFreeForm;
  bool replace = true;
  if (!gCommandLineRules.empty()) {
    LoadFilterRules(gFilter.get(), gCommandLineRules.c_str(), replace);
    replace = false;
  }
  if (rule_list != nullptr) {
    for (const char* name; (name = NextRuleFileName(rule_list)) != nullptr;) {
      LoadFilterRules(gFilter.get(), name, replace);
      replace = false;
    }
    NextRuleFileName(nullptr);
  }
}

void DropRequestFilterStreams() {
  if (gFilter != nullptr) DropFilterStreams(gFilter.get());
}

bool FilterHasRules() { return FilterContextHasRules(gFilter.get()); }

int FilterReadChar(int fd) { return ReadFilteredChar(gFilter.get(), fd); }

ssize_t FilterReadBlock(int fd, char* buffer, size_t count) {
  return ReadFilteredBlock(gFilter.get(), fd, buffer, count);
}

ssize_t ReadSourceBlock(int fd, char* buffer, size_t count) {
  if (FilterHasRules()) return FilterReadBlock(fd, buffer, count);
  ssize_t n;
  do {
    n = read(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

void CloseSourceFile(int fd) {
  if (fd < 0) return;
  if (gFilter != nullptr) DropFilterStream(gFilter.get(), fd);
  close(fd);
}
