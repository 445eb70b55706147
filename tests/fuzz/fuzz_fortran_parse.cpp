// The Fortran parser on arbitrary file contents, in a real request: the parse
// fills the symbol model, whose records go back with the cross-reference file
// written. The lowest bit of the first byte chooses free or fixed form; the
// byte stays part of the source. Each parse ends by clearing the model.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fortran_scan.h"
#include "fortran_server.h"
#include "fuzz_server.h"
#include "kit/messages.h"
#include "kit/server.h"
#include "protoclient/protoclient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The records of a larger file could fill the socket before they are read.
  if (size > 8192) return 0;
  auto& server = quarnfuzz::LoopbackServer::Get("fortran");
  static const bool started = [] {
    char program[] = "quarn_fortran";
    char* argv[] = {program, nullptr};
    InitProgramFilter(1, argv);
    pi_message_stream = std::fopen("/dev/null", "w");
    return true;
  }();
  (void)started;
  protoclient::Request request;
  if (!quarnfuzz::SourceRequest(server, "input.f", data, size, &request)) return 0;

  gFreeForm = size > 0 && (data[0] & 1) != 0;
  server.Serve(protoclient::EncodeRequest(request), [](ParseRequest* r) { ServeFortranRequest(r); });
  return 0;
}
