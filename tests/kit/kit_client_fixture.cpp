// kit_client_fixture: a small parser server on the kit for the client-side
// socket tests and the symbol entry-point tests.
//
//   kit_client_fixture [--ready-fd N] [--detach] [--log FILE] PROGRAM_NAME
//
// It listens like a parser program (pi_start_server), then, with --ready-fd,
// writes one byte on descriptor N; with --detach the listening process moves
// to the background and the command returns once the socket is listening.
// --log appends "started" to FILE at every start. Each request's option text
// names a scenario of symbol entry-point calls (see RunScenario); the results
// of the calls that return one travel back as messages. The stop code ends it.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "kit/entry_points.h"
#include "kit/messages.h"
#include "kit/records.h"
#include "kit/server.h"
#include "kit/signals.h"

namespace {

void Result(const char* what, int value) {
  std::string text = std::string(what) + "=" + std::to_string(value);
  pi_report_message(text.c_str());
}

void RunScenario(const std::string& name) {
  if (name == "function") {
    Result("f", pi_report_function("f", "int", 10, 11, 20, 30, nullptr, 0));
    Result("g", pi_report_function("g", "real", 1, 2, 3, 4, "Cls", 0));
    Result("h", pi_report_function("h", "int", 5, 6, 7, 8, nullptr, SR_INLINE | SR_STATIC));
  } else if (name == "method") {
    Result("m", pi_report_method("m", "void", 1, 2, 3, 4, 0));
    pi_report_class_begin("C", 5, 6);
    Result("n", pi_report_method("n", "int", 7, 8, 9, 10, SR_PUBLIC));
    pi_report_class_end(11, 12);
  } else if (name == "records") {
    pi_report_macro("M", 1, 2);
    pi_report_include("inc.h", 3, 4);
    pi_report_include(nullptr, 3, 4);
    pi_report_user_object("U", "T9", 5, 6);
    pi_report_enum("E", 7, 8);
    pi_report_typed_enum("TE", "int", 9, 10, -1);
    pi_report_enum_item("EI", 11, 12, -1);
    pi_report_variable("v", "real", SR_CONST, 13, 14);
    pi_report_struct_begin("S", 15, 16);
    pi_report_variable("w", "int", SR_PUBLIC, 17, 18);
    pi_report_enum("F", 19, 20);
    pi_report_struct_end(21, 22);
    pi_report_super("A?B", 23, 24, 0);
    pi_report_super("Base", 25, 26, SR_PROTECTED);
    pi_report_aggregate_begin("Un", 27, 28, 0);
    pi_report_aggregate_end(-1, -1);
    Result("comment", pi_report_comment(29, 30));
    Result("message", pi_report_message("hello"));
  } else if (name == "references") {
    Result("p", pi_report_function("p", "int", 1, 2, 3, 4, nullptr, 0));
    Result("a", pi_report_parameter("a", "int", 5, 6));
    Result("b", pi_report_parameter("b", "real", 7, 8));
    Result("x", pi_report_member_ref("x", 9, SR_REF_VIS_LOW, nullptr, -1));
    Result("y", pi_report_member_ref("y", 10, 0, "Q", 1));
    Result("z", pi_report_member_ref("z", 11, 0, nullptr, 99));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int ready_fd = -1;
  bool detach = false;
  const char* log = nullptr;
  int i = 1;
  for (; i < argc - 1; i++) {
    if (std::strcmp(argv[i], "--ready-fd") == 0 && i + 1 < argc - 1) {
      ready_fd = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--detach") == 0) {
      detach = true;
    } else if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc - 1) {
      log = argv[++i];
    } else {
      break;
    }
  }
  if (i != argc - 1) {
    std::fprintf(stderr, "usage: kit_client_fixture [--ready-fd N] [--detach] [--log FILE] PROGRAM_NAME\n");
    return 2;
  }
  if (log) {
    FILE* f = std::fopen(log, "a");
    if (f) {
      std::fputs("started\n", f);
      std::fclose(f);
    }
  }
  sig_Init();
  for (int sig : {SIGHUP, SIGQUIT, SIGPIPE, SIGINT, SIGTERM}) sig_Install(sig, pi_clean_exit_handler);
  if (pi_start_server(0, argv[i]) != 0) return 1;
  if (detach) {
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid > 0) _exit(0);
    setsid();
  }
  if (ready_fd >= 0) {
    char byte = 'R';
    if (write(ready_fd, &byte, 1) != 1) return 1;
    close(ready_fd);
  }
  while (ParseRequest* req = pi_begin_request()) {
    RunScenario(req->option_text ? req->option_text : "");
    pi_end_request(req);
  }
  pi_shutdown();
  return 0;
}
