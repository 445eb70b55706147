#pragma once

// A kit server inside the fuzzing process, fed over its own Unix socket: each
// input becomes one request that the real request-block reader takes apart.
// Every file a request makes goes to a scratch directory of this process.

#include <functional>
#include <string>

#include "kit/server.h"
#include "protoclient/protoclient.h"

namespace quarnfuzz {

class LoopbackServer {
 public:
  // The server of this process, started on first use under a program name
  // made of `what` and the process id. Ends the process when it cannot start.
  static LoopbackServer& Get(const char* what);

  // Scratch directory for files of the requests (removed at exit).
  const std::string& dir() const { return dir_; }

  // Connects, sends `block`, closes the sending side, serves the request with
  // `body` between pi_begin_request and pi_end_request, and reads the whole
  // answer. The block must fit in the socket's buffer (a few hundred KB),
  // since nothing reads it before the server does.
  void Serve(const std::string& block, const std::function<void(ParseRequest*)>& body);

 private:
  explicit LoopbackServer(const char* what);
  std::string dir_;
};

// Writes the input as the scratch file `name` and gives the request that
// parses it (comment positions on, the scratch directory as generate
// directory); false when the file cannot be written.
bool SourceRequest(const LoopbackServer& server, const std::string& name, const uint8_t* data, size_t size,
                   protoclient::Request* request);

// Puts `text` in place of a request text the kit owns (malloc'd).
void ReplaceText(char** field, const std::string& text);

}  // namespace quarnfuzz
