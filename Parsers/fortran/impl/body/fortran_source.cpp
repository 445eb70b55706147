// Request settings of the Fortran scanners: dialect options, the include
// lookup, and how source files are opened.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fortran_scan.h"
#include "kit/entry_points.h"
#include "kit/messages.h"
#include "kit/source.h"
#include "kit/sysutil.h"

FortranDialect gDialect;
IncludeSettings gIncludes;
bool gFreeForm = true;

int OpenSourceFile(const char* path, off_t* size) {
  off_t opened_size = 0;
  SourceStatus status;
  int fd = pi_open_source(path, &opened_size, &status);
  if (fd < 0) errno = EINVAL;
  if (size != nullptr) *size = fd < 0 ? 0 : opened_size;
  return fd;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string CurrentDir() { return PathDirName(gIncludes.current_file.c_str()); }

// The name beside the request's file, then in the -I directories.
bool FindIn(const std::string& name, std::string* path) {
  *path = JoinPath(CurrentDir(), name);
  if (Exists(*path)) return true;
  return TryFileInIncludeDirectories(name, path);
}

// Whether one more include file of that size stays within the request's
// limits.
bool WithinIncludeLimits(uint64_t size) {
  return gIncludes.openings < kMaxIncludeOpenings && size <= kMaxIncludeBytes - gIncludes.bytes &&
         gIncludes.names < kMaxIncludeNames;
}

// A limit is reached at the INCLUDE line: its one message, and no later
// INCLUDE line of the request is followed.
void StopIncludes(SourcePosition pos, const char* name) {
  gIncludes.spent = true;
  // It takes the list's room for failure texts: it arrives behind a full list.
  FailureByTextInfo("include limit reached", MC_RESTRICTION, pos, INFO_TEXT, name);
}

}  // namespace

bool TryFileInIncludeDirectories(const std::string& name, std::string* path) {
  const std::string& text = gIncludes.options;
  size_t i = 0;
  for (;;) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i + 1 >= text.size() || text[i] != '-' || text[i + 1] != 'I') return false;
    i += 2;
    size_t from = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '-') ++i;
    std::string dir = text.substr(from, i - from);
    std::string tried =
        IsRootedPath(dir.c_str()) ? JoinPath(dir, name) : JoinPath(JoinPath(CurrentDir(), dir), name);
    *path = tried;
    if (Exists(tried)) return true;
  }
}

FileIdentity IdentityOf(int fd) {
  FileIdentity file;
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0) {
    file.device = st.st_dev;
    file.inode = st.st_ino;
  }
  return file;
}

void OpenIncludeFile(const char* name, SourcePosition pos) {
  if (!gIncludes.follow || gIncludes.spent) return;
  std::string wanted = name;
  std::string path;
  bool found = FindIn(wanted, &path);
  for (int pass = 0; !found && pass < 2; ++pass) {
    for (char& c : wanted) {
      unsigned char u = static_cast<unsigned char>(c);
      if (pass == 0 && u >= 'A' && u <= 'Z') c = static_cast<char>(u - 'A' + 'a');
      if (pass == 1 && u >= 'a' && u <= 'z') c = static_cast<char>(u - 'a' + 'A');
    }
    found = FindIn(wanted, &path);
  }
  // The message names the file as the line writes it: the paths tried were
  // several, and the last of them is a case variant the source never wrote.
  off_t size = 0;
  int fd = found ? OpenSourceFile(path.c_str(), &size) : -1;
  if (fd < 0) {
    MessageByTextInfo("cannot access include file", MC_ERROR, pos, INFO_TEXT, name);
    return;
  }
  FileIdentity file = IdentityOf(fd);
  if (file.inode != 0 && (gFreeForm ? Free_IsOpen(file) : Fixed_IsOpen(file))) {
    CloseSourceFile(fd);
    MessageByTextInfo("cannot access include file", MC_ERROR, pos, INFO_TEXT, name);
    return;
  }
  if (!WithinIncludeLimits(static_cast<uint64_t>(size))) {
    CloseSourceFile(fd);
    StopIncludes(pos, name);
    return;
  }
  MessageByTextInfo("parsing included file", MC_INFORMATION, kNoPosition, INFO_TEXT, path.c_str());
  BeginResult result = gFreeForm ? Free_BeginFile(path.c_str(), fd, size) : Fixed_BeginFile(path.c_str(), fd, size);
  if (result == kBeginTooDeep) {
    MessageByTextInfo("too many nested include files", MC_ERROR, pos, INFO_TEXT, path.c_str());
  } else if (result == kBeginCannotOpen) {
    MessageByTextInfo("cannot access include file", MC_ERROR, pos, INFO_TEXT, name);
  } else {
    ++gIncludes.openings;
    gIncludes.bytes += static_cast<uint64_t>(size);
  }
}

namespace {

// Reads the option text: the routing always, the dialect settings (and
// their complaints) only when `settings` is true.
void ReadOptions(const char* text, bool settings) {
  pi_message_routing = 0;
  if (settings) gDialect = FortranDialect();
  if (text == nullptr) return;
  int i = 0;
  while (text[i] != '\0') {
    if (SkipOptionBlanks(text, &i) != '-') return;
    ++i;
    int letter = SkipOptionBlanks(text, &i);
    if (letter == '\0') return;
    ++i;
    switch (letter) {
      case 'C':
      case 'c': {
        char c = text[i];
        if (c == '\0') return;
        if (settings && (c == 'L' || c == 'l')) gDialect.case_mode = 1;
        if (settings && (c == 'S' || c == 's')) gDialect.case_mode = 2;
        if (settings && (c == 'U' || c == 'u')) gDialect.case_mode = 0;
        if (c != ' ' && c != '-') ++i;
        break;
      }
      case 'E':
      case 'e':
        pi_message_routing = 1;
        break;
      case 'L':
      case 'l': {
        int n = ReadDigits(text, &i, 3);
        if (!settings) break;
        if (n < 0) {
          pi_report_message("EFixed line length may consist of 0-3 digits!");
        } else {
          gDialect.line_length = n;
        }
        break;
      }
      case 'T':
      case 't': {
        int n = ReadDigits(text, &i, 2);
        if (!settings) break;
        if (n < 0) {
          pi_report_message("EFixed tabulator size may consist of 0-2 digits!");
        } else {
          gDialect.tab_size = n;
        }
        break;
      }
      default:
        return;
    }
  }
}

}  // namespace

void ReadDialectOptions(const char* text) { ReadOptions(text, true); }

void ReadMessageRouting(const char* text) { ReadOptions(text, false); }

bool FreeFormByProgramName(const char* base_name) {
  std::string name = base_name != nullptr ? base_name : "";
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name == "quarn_fortran";
}
