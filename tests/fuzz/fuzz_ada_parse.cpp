// quarnada on arbitrary file contents, in a real request: the parse builds
// the unit's model, whose records go back with the cross-reference file
// written. The driver (registry, unit cache, the predefined units) is made
// for each input and released after it, identifiers and strings included.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ada/server.h"
#include "fuzz_server.h"
#include "kit/messages.h"
#include "kit/server.h"
#include "protoclient/protoclient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The records of a larger file could fill the socket before they are read.
  if (size > 8192) return 0;
  auto& server = quarnfuzz::LoopbackServer::Get("ada");
  static FILE* const messages = pi_message_stream = std::fopen("/dev/null", "w");
  (void)messages;
  static const std::string source = server.dir() + "/input.adb";
  FILE* f = std::fopen(source.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  protoclient::Request request;
  request.generate_dir = server.dir();
  request.comments = 1;
  request.file_name = source;
  StartAdaDriver();
  server.Serve(protoclient::EncodeRequest(request), [](ParseRequest* r) {
    ServeAdaRequest(r);
    EndAdaRequest();
  });
  ReleaseAdaDriver();
  return 0;
}
