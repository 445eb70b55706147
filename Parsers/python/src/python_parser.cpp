#include "python/python_parser.h"

#include <csignal>
#include <cstdio>

#include "kit/messages.h"
#include "kit/memory.h"
#include "kit/server.h"
#include "kit/source.h"
#include "kit/sysutil.h"
#include "python_state.h"

namespace {

// The scanner holds the whole file in one flex buffer, which counts its
// characters in an int and works with one past the count at its end; the
// offset after the last token is one past the file's length as well. Both
// stay within an int for a file one byte short of the kit's bound.
constexpr off_t kMaxPythonSource = kMaxSourceSize - 1;

}  // namespace

void ParsePythonFile(const char* path) {
  SourceStatus status;
  off_t size = 0;
  int fd = pi_open_source(path, &size, &status);
  if (fd >= 0 && size > kMaxPythonSource) {
    pi_close_source(fd);
    fd = -1;
    status = kSourceTooLarge;
  }
  if (fd < 0) {
    pi_add_message(status == kSourceTooLarge ? "File too large" : "Can't open file");
    return;
  }
  PyScanFile(fd, size);
  pi_close_source(fd);
}

int RunPythonServer(const char* program_path) {
  if (pi_start_server(0, PathBaseName(program_path)) != 0) return 1;
  // A client that goes away mid-request must not end the server: its write
  // errors are ignored and the next request is served.
  std::signal(SIGPIPE, SIG_IGN);
  for (;;) {
    ParseRequest* request = pi_begin_request();
    if (request == nullptr) return 0;
    ParsePythonFile(request->file_name);
    pi_end_request(request);
    GiveBackMemoryAfterRequest();
  }
}
