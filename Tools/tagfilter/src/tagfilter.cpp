#include "tagfilter/tagfilter.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace tagfilter {
namespace {

constexpr std::string_view kBranchPrefix = "QUARN_BRANCH_";
constexpr std::string_view kChangesetPrefix = "QUARN_CHANGESET_";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// Finds the revision text of a tag line. Returns false for other lines.
bool TagRevision(std::string_view line, std::string_view* revision) {
  const char* data = line.data();
  const char* colon =
      static_cast<const char*>(std::memchr(data, ':', line.size()));
  if (colon == nullptr) return false;
  std::size_t colon_at = static_cast<std::size_t>(colon - data);
  // The first blank must come after the first colon, and there must be one.
  if (std::memchr(data, ' ', colon_at) != nullptr) return false;
  std::size_t rest = line.size() - colon_at - 1;
  if (std::memchr(colon + 1, ' ', rest) == nullptr) return false;
  if (StartsWith(line, kBranchPrefix) || StartsWith(line, kChangesetPrefix))
    return false;
  *revision = std::string_view(colon + 1, rest);
  return true;
}

// Position of the last '.' strictly before `end`, or npos.
std::size_t LastDotBefore(std::string_view text, std::size_t end) {
  while (end > 0) {
    --end;
    if (text[end] == '.') return end;
  }
  return std::string_view::npos;
}

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// True when atoi would read the component as the number 0. Leading digits
// are checked for value zero rather than converted, so a long run of digits
// never overflows into a false 0.
bool ReadsAsZero(std::string_view component) {
  std::size_t i = 0;
  while (i < component.size() && IsWhite(component[i])) ++i;
  if (i < component.size() && (component[i] == '+' || component[i] == '-')) ++i;
  for (; i < component.size(); ++i) {
    char c = component[i];
    if (c < '0' || c > '9') break;
    if (c != '0') return false;
  }
  return true;
}

enum class Action { kCopy, kDrop, kRewrite };

Action Classify(std::string_view line) {
  std::string_view revision;
  if (!TagRevision(line, &revision)) return Action::kCopy;
  if (IsBranchRevision(revision)) return Action::kDrop;
  if (IsMagicBranchRevision(revision)) return Action::kRewrite;
  return Action::kCopy;
}

// The parts of a branch tag: the line up to and including its next-to-last
// dot, and the text after its last dot.
struct BranchTagParts {
  std::string_view head;
  std::string_view last;
};

BranchTagParts SplitBranchTag(std::string_view line) {
  std::size_t last_dot = LastDotBefore(line, line.size());
  std::size_t prev_dot = last_dot == std::string_view::npos
                             ? std::string_view::npos
                             : LastDotBefore(line, last_dot);
  if (prev_dot == std::string_view::npos) return {line, {}};
  return {line.substr(0, prev_dot + 1), line.substr(last_dot + 1)};
}

// Buffered writer on a file descriptor; large pieces bypass the buffer.
class Writer {
 public:
  explicit Writer(int fd) : fd_(fd), buffer_(kCapacity) {}

  bool failed() const { return failed_; }

  void Put(const char* data, std::size_t size) {
    if (failed_ || size == 0) return;
    if (size > kCapacity - used_) {
      Flush();
      if (size >= kCapacity / 2) {
        WriteAll(data, size);
        return;
      }
    }
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
  }
  void Put(std::string_view text) { Put(text.data(), text.size()); }

  void Flush() {
    if (used_ > 0) WriteAll(buffer_.data(), used_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t kCapacity = 1 << 18;

  void WriteAll(const char* data, std::size_t size) {
    while (size > 0 && !failed_) {
      ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail();
        return;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }

  void Fail() {
    std::fprintf(stderr, "tagfilter: write error: %s\n", std::strerror(errno));
    failed_ = true;
  }

  int fd_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

void EmitBranchTag(std::string_view line, Writer& out) {
  BranchTagParts parts = SplitBranchTag(line);
  out.Put(kBranchPrefix);
  out.Put(parts.head);
  out.Put(parts.last);
  out.Put(".1", 2);
}

// Handles one line that is not part of a pending run of copied lines.
void EmitLine(std::string_view line, Writer& out) {
  switch (Classify(line)) {
    case Action::kDrop:
      DropLine();
      return;
    case Action::kRewrite:
      EmitBranchTag(line, out);
      break;
    case Action::kCopy:
      out.Put(line);
      break;
  }
  out.Put("\n", 1);
}

// The streaming loop, reading `block` at a time. Throws std::bad_alloc when
// a line does not fit in memory; what was put before stays in `out`.
int Filter(int in_fd, std::vector<char>& block, Writer& out) {
  std::string carry;  // start of a line that runs past the current block

  for (;;) {
    ssize_t got = ::read(in_fd, block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "tagfilter: read error: %s\n", std::strerror(errno));
      return 1;
    }
    if (got == 0) break;

    const char* p = block.data();
    const char* end = p + got;
    if (!carry.empty()) {
      const char* nl =
          static_cast<const char*>(std::memchr(p, '\n', end - p));
      if (nl == nullptr) {
        carry.append(p, end);
        continue;
      }
      carry.append(p, nl);
      EmitLine(carry, out);
      carry.clear();
      p = nl + 1;
    }

    // Copied lines are passed on as whole runs straight from the block.
    const char* run = p;
    for (;;) {
      const char* nl =
          static_cast<const char*>(std::memchr(p, '\n', end - p));
      if (nl == nullptr) break;
      std::string_view line(p, static_cast<std::size_t>(nl - p));
      Action action = Classify(line);
      if (action != Action::kCopy) {
        out.Put(run, static_cast<std::size_t>(p - run));
        if (action == Action::kRewrite) {
          EmitBranchTag(line, out);
          out.Put("\n", 1);
        } else {
          DropLine();
        }
        run = nl + 1;
      }
      p = nl + 1;
    }
    out.Put(run, static_cast<std::size_t>(p - run));
    carry.assign(p, end);
    if (out.failed()) return 1;
  }

  // A last line without its line end is printed with one, like every other.
  if (!carry.empty()) EmitLine(carry, out);
  return out.failed() ? 1 : 0;
}

}  // namespace

bool IsBranchRevision(std::string_view revision) {
  std::size_t dots = 0;
  for (char c : revision) {
    if (c == '.' && ++dots > 2) return false;
  }
  return dots == 2;
}

bool IsMagicBranchRevision(std::string_view revision) {
  std::size_t last_dot = LastDotBefore(revision, revision.size());
  if (last_dot == std::string_view::npos) return false;
  std::size_t prev_dot = LastDotBefore(revision, last_dot);
  if (prev_dot == std::string_view::npos) return false;
  return ReadsAsZero(revision.substr(prev_dot + 1, last_dot - prev_dot - 1));
}

bool IsBranchLine(std::string_view line) {
  std::string_view revision;
  return TagRevision(line, &revision) && IsBranchRevision(revision);
}

bool IsMagicBranchLine(std::string_view line) {
  std::string_view revision;
  return TagRevision(line, &revision) && IsMagicBranchRevision(revision);
}

void PrintBranchTag(std::string_view line, std::string& out) {
  BranchTagParts parts = SplitBranchTag(line);
  out.append(kBranchPrefix);
  out.append(parts.head);
  out.append(parts.last);
  out.append(".1");
}

void DropLine() {}

int RunFilter(int in_fd, int out_fd, std::size_t block_size) {
  if (block_size == 0) block_size = 1;
  try {
    std::vector<char> block(block_size);
    Writer out(out_fd);
    int status;
    try {
      status = Filter(in_fd, block, out);
    } catch (const std::bad_alloc&) {
      // A line without end: the lines before it are still passed on.
      out.Flush();
      std::fprintf(stderr, "tagfilter: line too long for memory\n");
      return 1;
    }
    out.Flush();
    return out.failed() ? 1 : status;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "tagfilter: out of memory\n");
    return 1;
  }
}

}  // namespace tagfilter
