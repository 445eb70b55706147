#pragma once

// The fixture of quarnitcl's end-to-end tests: the real program started under
// a unique base name with its own QUARN_DIR (whose config/blt.in lists a few
// built-in commands), parse requests through the protocol test client, and
// helpers that find offsets in a test's source text.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protoclient/protoclient.h"
#include "protoclient/server_process.h"

using protoclient::Exchange;
using protoclient::Records;
using protoclient::Request;
using Lines = std::vector<std::string>;

namespace {

// Sets QUARN_DIR before the server starts, so that it reads our blt.in.
struct QuarnDir {
  explicit QuarnDir(const char* dir) { setenv("QUARN_DIR", dir, 1); }
};

class TclServer : private QuarnDir, public protoclient::ServerProcess {
 public:
  explicit TclServer(const char* quarn_dir = QUARN_FIXTURE_DIR)
      : QuarnDir(quarn_dir), ServerProcess(QUARNITCL_PATH, "qtclt") {}

  Exchange Parse(const std::string& path, const std::string& options = "", bool comments = false) {
    Request request;
    request.file_name = path;
    if (!options.empty()) request.options = options;
    if (comments) request.comments = 1;
    return Run(request);
  }
  Exchange ParseSource(const std::string& source, const std::string& file = "t.tcl", bool comments = false) {
    return Parse(WriteFile(file, source), "", comments);
  }
  // The cross-reference entries of the last request of that file.
  Lines RefOf(const std::string& file = "t.tcl") { return protoclient::RefEntries(dir(), dir() + "/" + file); }
};

class TclServerTest : public testing::Test {
 protected:
  void TearDown() override {
    if (server_.Running()) server_.Stop();
  }
  TclServer server_;
};

// Offset of the nth occurrence of needle in the file, every byte counted
// (carriage returns too), the first byte being 1.
int Off(const std::string& source, const std::string& needle, int nth = 1) {
  size_t at = std::string::npos;
  for (int i = 0; i < nth; ++i) {
    at = source.find(needle, at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos) {
      ADD_FAILURE() << "no " << nth << ". occurrence of " << needle;
      return -1000;
    }
  }
  return static_cast<int>(at) + 1;
}
std::string Span(int b, int e) { return std::to_string(b) + ".." + std::to_string(e); }
// "b..e" of the nth occurrence of a name.
std::string At(const std::string& s, const std::string& name, int nth = 1) {
  int b = Off(s, name, nth);
  return Span(b, b + static_cast<int>(name.size()) - 1);
}
// Offset and "b..e" of a name found inside the nth occurrence of a needle.
int OffIn(const std::string& s, const std::string& needle, const std::string& name, int nth = 1) {
  return Off(s, needle, nth) + static_cast<int>(needle.find(name));
}
std::string In(const std::string& s, const std::string& needle, const std::string& name, int nth = 1) {
  int b = OffIn(s, needle, name, nth);
  return Span(b, b + static_cast<int>(name.size()) - 1);
}
std::string N(int n) { return std::to_string(n); }

std::string Dump(const Lines& lines) { return protoclient::JoinLines(lines); }

// The lines of the reference entries that begin with prefix.
Lines Only(const Lines& lines, const std::string& prefix) {
  Lines out;
  for (const auto& l : lines) {
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  }
  return out;
}
std::string CallAt(const std::string& name, int relative) {
  return "member function name=\"" + name + "\" begin=" + N(relative) + " vis=0";
}
}  // namespace
