// kit_test_server: a parser server built on the kit for the end-to-end tests.
// It is a fixture, not a parser: every request gets the same set of records,
// which between them use every record writer, plus messages that echo the
// request's fields so that a test can see what the kit read.
//
//   kit_test_server PROGRAM_NAME
//
// The option text (58) picks a variant: "plain" sends one macro and makes no
// member reference (so the cross-reference file holds its header only),
// "query" asks the project-description query and returns the reply as a
// message, "open-class" ends the request inside an unclosed class, "source"
// reads the file through the kit in pieces of 4096 bytes and sends one long
// macro per piece (how many bytes it read goes to standard error and into a
// message), "exhaust" leaves the process without a free descriptor,
// "lose-temporary" sends every record, and the temporary that the
// cross-reference file is written into vanishes just before it is renamed,
// as when another process removes it under the writer.
//
// KIT_TEST_PEER_TIMEOUT_MS in the environment sets the kit's bound on waits
// for a peer.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/messages.h"
#include "kit/report.h"
#include "kit/records.h"
#include "kit/server.h"
#include "kit/signals.h"
#include "kit/sockets.h"
#include "kit/source.h"
#include "symbol_rec.h"

#include <fcntl.h>
#include <unistd.h>

namespace {
bool g_lose_temporary = false;
}  // namespace

// The kit renames its temporaries through here.
extern "C" int rename(const char* from, const char* to) noexcept {
  const char* slash = strrchr(from, '/');
  const char* name = slash != nullptr ? slash + 1 : from;
  if (g_lose_temporary && strncmp(name, ".quarnref.", 10) == 0) unlink(from);
  return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

using kittest::Rec;

void Message(const std::string& text) { pi_add_message(text.c_str()); }

std::string Text(const char* t) { return t ? t : "(none)"; }

void EchoRequest(const ParseRequest* req) {
  Message("Ifile=" + Text(req->file_name));
  Message("Igen=" + Text(req->generate_dir));
  Message("Iopt=" + Text(req->option_text));
  Message("Iinc=" + Text(req->include_option_text));
  Message("Idir=" + Text(req->file_dir_text));
  Message("Iign=" + Text(req->ignore_string));
  Message("Iflags=" + std::to_string(req->include_flag) + std::to_string(req->generation_disabled) +
          std::to_string(req->lexer_dump));
}

void EveryWriter() {
  SymbolRecord r = Rec("stdio.h", 5, 11, SR_STD_INCLUDE, "<stdio.h>");
  pi_include(&r);

  r = Rec("MAX", 20, 22, 0, "100");
  pi_macro(&r);

  r = Rec("outer", 30, 34, 0, "DO");
  pi_user_object(&r);

  r = Rec(nullptr, 0, 3);
  pi_comment(&r);
  r = Rec(nullptr, -1, 9);  // an incomplete pair is never sent
  pi_comment(&r);

  r = Rec("helper", 40, 45, SR_REF_ENTRY | SR_FUNCTION | SR_STATIC | SR_INLINE, "int");
  r.second_begin = 40;
  r.second_end = 90;
  pi_function(&r);
  r = Rec("a", 41, 41, 0, "int");
  pi_parameter(&r);
  r = Rec("b", 43, 43, SR_DEFAULT, "char");
  pi_parameter(&r);
  r = Rec("counter", 100, 106, SR_VARIABLE | SR_REF_VIS_LOW);
  pi_member_ref(&r);
  r = Rec("Shape", 60, 64, SR_CLASS, nullptr, "Shape");
  pi_member_ref(&r);

  r = Rec("Shape", 50, 54, SR_CLASS | SR_TEMPLATE | SR_ABSTRACT | SR_MOD_108, nullptr, "Outer", "<T>");
  pi_class_begin(&r);

  r = Rec("Geo?Base", 55, 58, SR_PUBLIC, nullptr, "X", "<U>");
  pi_super(&r);

  r = Rec("width", 60, 64, SR_CONST | SR_PROTECTED | SR_STATIC | SR_MOD_108 | SR_MOD_110 | SR_MOD_107, "double");
  pi_variable(&r);

  r = Rec("Color", 70, 74);
  pi_enum(&r);
  r = Rec("RED", 76, 78);
  pi_enum_item(&r);

  r = Rec("Size", 80, 83, SR_PUBLIC, "long");
  pi_typedef(&r);

  r = Rec("area", 85, 88, SR_METHOD_DECL | SR_VIRTUAL | SR_CONST | SR_PUBLIC | SR_MOD_106, "double", "Shape");
  r.second_begin = 200;
  r.second_end = 220;
  pi_function(&r);

  r = Rec(nullptr, 50, 230, SR_MOD_108);
  pi_class_end(&r);

  r = Rec("area", 240, 243, SR_IMPLEMENTATION | SR_REF_ENTRY | SR_CONST | SR_MOD_109, "double", "Shape");
  r.second_begin = 85;
  r.second_end = 88;
  pi_function(&r);
  r = Rec(nullptr, 244, 246, 0, "int");
  pi_parameter(&r);
  r = Rec("width", 250, 254, SR_VARIABLE | SR_REF_VIS_HIGH, nullptr, "A::B");
  pi_member_ref(&r);
  r = Rec("Tpl", 260, 262, SR_CLASS, nullptr, "Outer", "<T>");
  pi_member_ref(&r);

  r = Rec("counter", 100, 106, 0, "int");
  pi_variable(&r);
  r = Rec("Index", 110, 114, 0, "unsigned");
  pi_typedef(&r);
  r = Rec("Mode", 120, 123, SR_STATIC);
  pi_enum(&r);

  r = Rec(nullptr, 1, 2);
  pi_include(&r);      // nothing without a name
  pi_user_object(&r);  // nothing without a name
  pi_skip(&r);

  r = Rec("last", 300, 303);
  pi_function(&r);  // still pending when the request ends
}

void ReadSource(const char* path) {
  SourceStatus status;
  FILE* file = pi_open_source_stream(path, &status);
  if (file == nullptr) {
    Message(status == kSourceTooLarge ? "Isource=too large" : "Isource=cannot open");
    return;
  }
  static const std::string kName(4000, 'x');
  char piece[4096];
  long total = 0;
  size_t n;
  while ((n = fread(piece, 1, sizeof piece, file)) > 0) {
    total += static_cast<long>(n);
    SymbolRecord r = Rec(kName.c_str(), 1, 4);
    pi_macro(&r);
  }
  pi_close_source_stream(file);
  fprintf(stderr, "source bytes=%ld\n", total);
  Message("Isource bytes=" + std::to_string(total));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: kit_test_server PROGRAM_NAME\n");
    return 2;
  }
  // The handlers go in before the socket appears (the parser programs do it
  // just after), so that a test which sees the socket listening may signal
  // the server at once.
  sig_Init();
  for (int sig : {SIGHUP, SIGQUIT, SIGPIPE, SIGINT, SIGTERM}) sig_Install(sig, pi_clean_exit_handler);
  if (pi_start_server(0, argv[1]) != 0) return 1;
  if (const char* ms = getenv("KIT_TEST_PEER_TIMEOUT_MS")) pi_set_peer_timeout(atoi(ms));

  bool exhausted = false;
  while (ParseRequest* req = pi_begin_request()) {
    EchoRequest(req);
    std::string opt = req->option_text ? req->option_text : "";
    if (req->file_name == nullptr) {
      // Nothing to parse: only the echo goes back.
    } else if (opt == "plain") {
      SymbolRecord r = Rec("ONLY", 1, 4);
      pi_macro(&r);
    } else if (opt == "query") {
      char* reply = pi_query(1);
      Message("Iquery=" + Text(reply));
      free(reply);
    } else if (opt == "source") {
      ReadSource(req->file_name);
    } else if (opt == "exhaust") {
      while (open("/dev/null", O_RDONLY) >= 0) {
      }
      exhausted = true;
    } else if (opt == "lose-temporary") {
      g_lose_temporary = true;
      EveryWriter();
    } else if (opt == "open-class") {
      SymbolRecord r = Rec("Open", 1, 4, SR_STRUCT);
      pi_class_begin(&r);
    } else {
      EveryWriter();
    }
    pi_end_request(req);
    g_lose_temporary = false;
    // The connection's descriptor is free again: take it too.
    if (exhausted) open("/dev/null", O_RDONLY);
  }
  pi_shutdown();
  return 0;
}
