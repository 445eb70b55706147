// fortran_model_server: a parser server on the kit whose requests each run
// one fixture of the Fortran symbol model. The request's file names the
// fixture's Fortran source (fixtures/NAME.f); the server makes the model
// calls that the parser's actions make for that source, then what the end of
// a parse does (resolve all units, send them, clear the table, reset the
// identifier table), so the records that go back are the model's.
//
//   fortran_model_server [--ready-fd N] PROGRAM_NAME

#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "FSymbolTable.h"
#include "fixture_source.h"
#include "fixtures.h"
#include "kit/entry_points.h"
#include "kit/idents.h"
#include "kit/server.h"
#include "kit/signals.h"

namespace fmodel {

std::string g_fixture_error;

Tok Source::W(const std::string& word, int nth) const {
  auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  size_t from = 0;
  int seen = 0;
  while ((from = text_.find(word, from)) != std::string::npos) {
    bool before = from > 0 && isWordChar(text_[from - 1]);
    bool after = from + word.size() < text_.size() && isWordChar(text_[from + word.size()]);
    if (!before && !after && ++seen == nth) {
      Tok t;
      t.level = level_;
      t.id = EnterIdent(word.c_str(), word.size());
      t.first = int(from) + 1;
      t.last = int(from + word.size());
      return t;
    }
    from += 1;
  }
  if (g_fixture_error.empty()) g_fixture_error = "no occurrence " + std::to_string(nth) + " of " + word;
  return Tok();
}

}  // namespace fmodel

namespace {

bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  *text = all.str();
  return true;
}

std::string DirName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string FixtureName(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

void RunFixture(const char* file) {
  std::string text;
  if (file == nullptr || !ReadFile(file, &text)) {
    pi_report_message("Ecannot read the fixture source");
    return;
  }
  const fmodel::FixtureFunction* run = fmodel::FindFixture(FixtureName(file));
  if (run == nullptr) {
    pi_report_message(("Eno fixture " + FixtureName(file)).c_str());
    return;
  }
  fmodel::g_fixture_error.clear();
  FSymbolTable* table = FSymbolTable::Instance();
  table->Clear();
  fmodel::Context context{fmodel::Source(text, 0), DirName(file), table};
  (*run)(context);
  if (fmodel::g_fixture_error.empty()) {
    table->ResolveAllUnits();
    table->SendAllUnits();
  } else {
    pi_report_message(("Ebroken fixture: " + fmodel::g_fixture_error).c_str());
  }
  table->Clear();
  ResetStringMemory();
  ResetIdents();
}

}  // namespace

int main(int argc, char** argv) {
  int ready_fd = -1;
  int i = 1;
  if (argc == 4 && std::strcmp(argv[1], "--ready-fd") == 0) {
    ready_fd = std::atoi(argv[2]);
    i = 3;
  }
  if (i != argc - 1) {
    std::fprintf(stderr, "usage: fortran_model_server [--ready-fd N] PROGRAM_NAME\n");
    return 2;
  }
  sig_Init();
  for (int sig : {SIGHUP, SIGQUIT, SIGPIPE, SIGINT, SIGTERM}) sig_Install(sig, pi_clean_exit_handler);
  if (pi_start_server(0, argv[i]) != 0) return 1;
  if (ready_fd >= 0) {
    char byte = 'R';
    if (write(ready_fd, &byte, 1) != 1) return 1;
    close(ready_fd);
  }
  while (ParseRequest* req = pi_begin_request()) {
    RunFixture(req->file_name);
    pi_end_request(req);
  }
  delete FSymbolTable::Instance();
  pi_shutdown();
  return 0;
}
