// quarnada on arbitrary file contents, in a real request: the parse builds
// the unit's model, whose records go back with the cross-reference file
// written. The project's description, the answer to the server's query, lists
// the input and a package Lib beside it, so that "with Lib;" parses the
// withed unit. The driver (registry, unit cache, the predefined units) is
// made for each input and released after it, identifiers and strings included.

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
  static const std::string answer = [&server] {
    if (FILE* lib = std::fopen((server.dir() + "/lib.ads").c_str(), "wb")) {
      std::fputs("package Lib is\n   type Count is range 0 .. 9;\n   Zero : constant Count := 0;\n"
                 "   procedure Put (C : Count);\nend Lib;\n",
                 lib);
      std::fclose(lib);
    }
    return "S R\nI " + server.dir() + "\nF lib.ads\nF input.adb\nM P R\nP P\nN\n";
  }();
  protoclient::Request request;
  if (!quarnfuzz::SourceRequest(server, "input.adb", data, size, &request)) return 0;

  StartAdaDriver();
  server.Serve(protoclient::EncodeRequest(request) + answer, [](ParseRequest* r) {
    ServeAdaRequest(r);
    EndAdaRequest();
  });
  ReleaseAdaDriver();
  return 0;
}
