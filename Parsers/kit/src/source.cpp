// Source files of requests: regular files only, opened without blocking, and
// cut short when the request's peer is gone.

#include "kit/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit_state.h"

namespace {

// Descriptors of the sources open now; a nested parse may hold a few at once.
constexpr int kMaxOpenSources = 16;
int g_sources[kMaxOpenSources] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                  -1, -1, -1, -1, -1, -1, -1, -1};

void enter(int fd) {
  for (int& slot : g_sources) {
    if (slot < 0) {
      slot = fd;
      return;
    }
  }
}

void leave(int fd) {
  for (int& slot : g_sources)
    if (slot == fd) slot = -1;
}

}  // namespace

void kit::EndSources() {
  int null_fd = -1;
  for (int fd : g_sources) {
    if (fd < 0) continue;
    if (null_fd < 0) null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0) return;
    dup3(null_fd, fd, O_CLOEXEC);
  }
  if (null_fd >= 0) close(null_fd);
}

int pi_open_source(const char* path, off_t* size, SourceStatus* status) {
  *status = kSourceCannotOpen;
  if (path == nullptr) return -1;
  // Only a regular file is opened at all: opening a device can act on it.
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  // Without blocking: opening a FIFO with no writer would wait for one. And
  // never as a controlling terminal: a server without one that opened a
  // terminal put there meanwhile would adopt it and die when it hangs up.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  // What was opened decides, in case the path changed since it was looked at.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  if (st.st_size > kMaxSourceSize) {
    close(fd);
    *status = kSourceTooLarge;
    return -1;
  }
  *size = st.st_size;
  *status = kSourceOpened;
  enter(fd);
  return fd;
}

int pi_close_source(int fd) {
  leave(fd);
  return close(fd);
}

FILE* pi_open_source_stream(const char* path, SourceStatus* status) {
  off_t size;
  int fd = pi_open_source(path, &size, status);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    pi_close_source(fd);
    *status = kSourceCannotOpen;
  }
  return file;
}

int pi_close_source_stream(FILE* file) {
  leave(fileno(file));
  return fclose(file);
}
