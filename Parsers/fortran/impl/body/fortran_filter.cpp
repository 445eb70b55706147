// The program's source filter: one context for the life of the process, its
// rules loaded per request, and the reads and closes of the source readers.

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fortran_scan.h"
#include "source_filter.h"
#include "kit/source.h"

namespace {

std::unique_ptr<FilterContext> gFilter;
std::string gCommandLineRules;  // empty when none is named

// The rule files a request names, in order, and what they held.
struct RuleFileText {
  bool readable = false;
  std::string text;
  bool operator==(const RuleFileText& o) const { return readable == o.readable && text == o.text; }
};
std::vector<RuleFileText> gLastRuleFiles;

}  // namespace

void InitProgramFilter(int argc, char** argv) {
  gFilter = InitFilterContext();
  gLastRuleFiles.clear();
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
  std::vector<std::string> names;
  if (!gCommandLineRules.empty()) names.push_back(gCommandLineRules);
  if (rule_list != nullptr) {
    for (const char* name; (name = NextRuleFileName(rule_list)) != nullptr;) names.push_back(name);
    NextRuleFileName(nullptr);
  }
  std::vector<RuleFileText> files(names.size());
  for (size_t i = 0; i < names.size(); ++i) files[i].readable = ReadRuleFile(names[i].c_str(), &files[i].text);
  // When the first file replaces the rules held, the same texts as last
  // time give the rules held now: they need not be read again.
  if (!files.empty() && files[0].readable && files == gLastRuleFiles) return;
  bool replace = true;
  for (const RuleFileText& file : files) {
    if (file.readable) AddFilterRules(gFilter.get(), file.text, replace);
    replace = false;  // spent on a file that cannot be read too
  }
  gLastRuleFiles = std::move(files);
}

void DropRequestFilterStreams() {
  if (gFilter != nullptr) DropFilterStreams(gFilter.get());
}

bool FilterHasRules() { return FilterContextHasRules(gFilter.get()); }

int FilterReadChar(int fd) { return ReadFilteredChar(gFilter.get(), fd); }

bool ReadSourceText(int fd, off_t size, std::vector<char>* text, size_t room) {
  if (!ReadFileBytes(fd, size > 0 ? static_cast<size_t>(size) : 0, room, text)) return false;
  if (FilterHasRules()) FilterFileText(gFilter.get(), text);
  return true;
}

void CloseSourceFile(int fd) {
  if (fd < 0) return;
  if (gFilter != nullptr) DropFilterStream(gFilter.get(), fd);
  pi_close_source(fd);
}
