// The server's request-block reader on arbitrary bytes, as a client would send
// them over the socket.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;  // beyond what the socket buffers before the server reads
  auto& server = quarnfuzz::LoopbackServer::Get("req");
  server.Serve(std::string(reinterpret_cast<const char*>(data), size), [&](ParseRequest* request) {
    // The block may name any directory; the cross-reference file goes to the
    // scratch directory instead.
    quarnfuzz::ReplaceText(&request->generate_dir, server.dir());
  });
  return 0;
}
