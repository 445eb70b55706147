// tagfilter's streaming loop on arbitrary input and read sizes, checked line
// by line against the line rules it is built from.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tagfilter/tagfilter.h"

namespace {

int MemoryFile(const char* name) {
  int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) std::abort();
  return fd;
}

// What the filter prints, worked out one line at a time.
std::string Expected(std::string_view input) {
  std::string out;
  while (!input.empty()) {
    size_t nl = input.find('\n');
    std::string_view line = input.substr(0, nl);
    input.remove_prefix(nl == std::string_view::npos ? input.size() : nl + 1);
    if (tagfilter::IsBranchLine(line)) continue;
    if (tagfilter::IsMagicBranchLine(line)) {
      tagfilter::PrintBranchTag(line, out);
    } else {
      out.append(line);
    }
    out += '\n';
  }
  return out;
}

std::string ReadBack(int fd) {
  std::string bytes;
  char buf[65536];
  ssize_t n;
  off_t at = 0;
  while ((n = pread(fd, buf, sizeof buf, at)) > 0) {
    bytes.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the read size, so lines split across reads anywhere.
  size_t block = 1 + data[0] % 64;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  static const int in = MemoryFile("in");
  static const int out = MemoryFile("out");
  if (ftruncate(in, 0) != 0 || ftruncate(out, 0) != 0) std::abort();
  if (pwrite(in, input.data(), input.size(), 0) != static_cast<ssize_t>(input.size())) std::abort();
  lseek(in, 0, SEEK_SET);
  lseek(out, 0, SEEK_SET);
  if (tagfilter::RunFilter(in, out, block) != 0) __builtin_trap();
  if (ReadBack(out) != Expected(input)) __builtin_trap();
  return 0;
}
