// quarnitcl on arbitrary file contents, in a real request: the walk builds
// the file's model, whose records go back with the cross-reference file
// written, and the request's messages are routed to its message list. The
// interpreter lives as long as the process, as in the server; after each
// input the per-request state, the identifiers and the strings are freed as
// the server's loop frees them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_server.h"
#include "itcl/tcl_parser.h"
#include "kit/idents.h"
#include "kit/messages.h"
#include "kit/server.h"
#include "protoclient/protoclient.h"
#include "tcl_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The records of a larger file could fill the socket before they are read.
  if (size > 8192) return 0;
  auto& server = quarnfuzz::LoopbackServer::Get("itcl");
  static TclInterp* const interp = [&server] {
    pi_message_stream = std::fopen("/dev/null", "w");
    // A few of tclsh's commands are built in, so that both kinds of
    // unknown command are met.
    const std::string list = server.dir() + "/blt.in";
    if (FILE* f = std::fopen(list.c_str(), "w")) {
      std::fputs("puts\nlist\nexpr\nstring\nreturn\n", f);
      std::fclose(f);
    }
    LoadBuiltinCommands(list.c_str());
    return new TclInterp;
  }();
  protoclient::Request request;
  if (!quarnfuzz::SourceRequest(server, "input.tcl", data, size, &request)) return 0;
  request.options = "-E";

  server.Serve(protoclient::EncodeRequest(request), [](ParseRequest* r) { ServeTclRequest(interp, r); });
  EndTclParse();
  interp->Trim();
  ResetStringMemory();
  ResetIdents();
  return 0;
}
