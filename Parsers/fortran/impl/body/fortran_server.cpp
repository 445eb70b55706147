#include "fortran_server.h"


#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fortran_parser.h"
#include "fortran_scan.h"
#include "kit/messages.h"
#include "kit/memory.h"
#include "kit/server.h"
#include "kit/signals.h"
#include "kit/sysutil.h"

namespace {

FILE* gMessageStream = nullptr;

[[noreturn]] void ParserExit() {
  pi_shutdown();
  if (gMessageStream != nullptr) std::fclose(gMessageStream);
  std::exit(0);
}

}  // namespace

bool ServeFortranRequest(ParseRequest* request) {
  // The request's own -E decides where its messages go, the first ones
  // included (routing by the previous request's options would send them to
  // a client that did not ask for them, or keep them from one that did).
  // The other options are read after them, so that their complaints follow.
  ReadMessageRouting(request->option_text);
  const char* file = request->file_name != nullptr ? request->file_name : "";

  // A file that cannot be opened as a regular file gets this message alone.
  off_t size = 0;
  int fd = OpenSourceFile(file, &size);
  if (fd < 0) {
    MessageByTextInfo("cannot access file", MC_ERROR, kNoPosition, INFO_TEXT, file);
    return false;
  }
  MessageByTextInfo("parsing", MC_INFORMATION, kNoPosition, INFO_TEXT, file);
  gIncludes = IncludeSettings();
  gIncludes.current_file = file;
  gIncludes.follow = request->include_flag != 0;
  if (request->include_option_text != nullptr) gIncludes.options = request->include_option_text;
  ReadDialectOptions(request->option_text);
  LoadRequestRules(request->ignore_string);
  // The scanner reads the file whole, as long as it was when it was opened.
  BeginResult begun;
  if (gFreeForm) {
    Free_InitScanner();
    begun = Free_BeginFile(file, fd, size);
  } else {
    Fixed_InitScanner();
    begun = Fixed_BeginFile(file, fd, size);
  }
  // Without the memory to hold it nothing of the file is parsed.
  if (begun != kBeginOk) MessageByTextInfo("cannot access file", MC_ERROR, kNoPosition, INFO_TEXT, file);
  ReadSourceFile();
  if (gFreeForm) {
    Free_EndScanner();
  } else {
    Fixed_EndScanner();
  }
  DropRequestFilterStreams();
  CloseFortranParser();
  return true;
}

bool FreeFormForArguments(int argc, char** argv) {
  bool free_form = FreeFormByProgramName(PathBaseName(argc > 0 ? argv[0] : ""));
  if (argc > 1 && argv[1][0] == '-') {
    std::string word = argv[1] + 1;
    free_form = word == "FREE" || word == "free";
  }
  return free_form;
}

int RunFortranServer(int argc, char** argv) {
  InitProgramFilter(argc, argv);
  if (pi_start_server(0, PathBaseName(argc > 0 ? argv[0] : "quarn_fortran")) != 0) return 1;
  if (!sig_Init()) ParserExit();
  for (int sig : {SIGHUP, SIGQUIT, SIGPIPE, SIGINT, SIGTERM}) sig_Install(sig, pi_clean_exit_handler);
  gMessageStream = std::fopen("/dev/null", "w");
  pi_message_stream = gMessageStream;
  // Reports a request does not route to its client would go to /dev/null:
  // they are dropped unformed, and a syntax error's expected tokens are not
  // worked out for them.
  pi_message_handler = DiscardMessage;
  gFreeForm = FreeFormForArguments(argc, argv);
  RegisterMemoryGiveBack(ReleaseFortranParseMemory);

  // After its last file the process takes no new client (the next one starts
  // a new server) but answers every client already waiting, then ends.
  int parsed = 0;
  for (;;) {
    ParseRequest* request = pi_begin_request();
    if (request == nullptr) break;
    if (ServeFortranRequest(request)) ++parsed;
    pi_end_request(request);
    if (parsed == kFilesPerProcess) pi_stop_listening();
    GiveBackMemoryAfterRequest();
  }
  pi_shutdown();
  if (gMessageStream != nullptr) std::fclose(gMessageStream);
  return 0;
}
