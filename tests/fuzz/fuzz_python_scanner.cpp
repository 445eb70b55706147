// The Python scanner on arbitrary file contents, in a real request with
// comment reporting on and the cross-reference file written.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_server.h"
#include "protoclient/protoclient.h"
#include "python/python_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The records of a larger file could fill the socket before they are read.
  if (size > 8192) return 0;
  auto& server = quarnfuzz::LoopbackServer::Get("py");
  protoclient::Request request;
  if (!quarnfuzz::SourceRequest(server, "input.py", data, size, &request)) return 0;

  server.Serve(protoclient::EncodeRequest(request),
               [](ParseRequest* r) { ParsePythonFile(r->file_name); });
  return 0;
}
