#pragma once

// Helpers of the language model's tests: short constructors for symbols, and
// one parse request served by a real kit server whose records a test reads
// back decoded, record by record, from the stream and the cross-reference file.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "kit/idents.h"
#include "kit/server.h"
#include "langmodel/model.h"
#include "protoclient/protoclient.h"

namespace lmtest {

inline Ident Id(const char* text) { return EnterIdent(text); }
inline SourcePosition At(int start, int end) { return PositionAt(start, end); }

// Sets the model flags for the lifetime of the object.
class ModelFlagsScope {
 public:
  explicit ModelFlagsScope(uint32_t flags) : saved_(ModelFlags()) { SetModelFlags(flags); }
  ~ModelFlagsScope() { SetModelFlags(saved_); }

 private:
  uint32_t saved_;
};

inline NameRef* Ref(const char* name, int start, ModelSymbol* scope, uint32_t flags = 0) {
  return new NameRef(Id(name), At(start, start + static_cast<int>(std::string(name).size())), flags, scope);
}
// A dotted name "A.B.C" whose parts follow one another from start.
inline NameRef* Dotted(const std::vector<const char*>& parts, int start, ModelSymbol* scope, uint32_t last_flags = 0) {
  NameRef* first = nullptr;
  int at = start;
  for (size_t i = 0; i < parts.size(); ++i) {
    NameRef* part = Ref(parts[i], at, scope, i + 1 == parts.size() ? last_flags : 0);
    at += static_cast<int>(std::string(parts[i]).size()) + 1;
    if (first == nullptr) {
      first = part;
    } else {
      first->AppendSelector(part);
    }
  }
  return first;
}
// A use clause is a copy of the name it is made from.
inline UseClauseSymbol* Use(const char* name, int start, ModelSymbol* scope) {
  NameRef* ref = Ref(name, start, scope);
  UseClauseSymbol* use = new UseClauseSymbol(ref);
  delete ref;
  return use;
}
inline ParameterSymbol* Param(const char* name, int start, const char* type, uint32_t flags = 0) {
  return new ParameterSymbol(name != nullptr ? Id(name) : kNoIdent, At(start, start + 1), flags, Id(type), nullptr);
}
inline ObjectSymbol* Object(const char* name, int start, const char* type, uint32_t flags = 0) {
  return new ObjectSymbol(Id(name), At(start, start + static_cast<int>(std::string(name).size())), flags, Id(type),
                          nullptr);
}

struct Served {
  std::vector<std::string> stream;    // record lines up to the end code
  std::vector<std::string> ref;       // the cross-reference file, decoded
  std::vector<std::string> messages;  // the request's message list
  bool ok = false;
};

// Serves one request (comments on) in a child process that runs emit between
// the kit's begin and end of the request, and decodes what the client got.
// A project-description query that emit sends is answered with the lines of
// query_answer.
inline Served ServeOnce(const std::function<void()>& emit, const std::vector<std::string>& query_answer = {}) {
  static int serial = 0;
  std::string program = "lmtest" + std::to_string(getpid()) + "x" + std::to_string(++serial);
  char tmpl[] = "/tmp/lmgenXXXXXX";
  std::string gen = mkdtemp(tmpl);
  Served out;
  int ready[2];
  if (pipe(ready) != 0) return out;
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    char byte = pi_start_server(0, program.c_str()) == 0 ? 1 : 0;
    if (write(ready[1], &byte, 1) != 1 || byte == 0) _exit(1);
    close(ready[1]);
    ParseRequest* request = pi_begin_request();
    if (request == nullptr) _exit(1);
    emit();
    pi_end_request(request);
    pi_shutdown();
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  bool listening = read(ready[0], &byte, 1) == 1 && byte == 1;
  close(ready[0]);
  if (listening) {
    protoclient::Request request;
    request.generate_dir = gen;
    request.comments = 1;
    request.file_name = "/src/unit.ada";
    protoclient::ExchangeOptions options;
    options.query_answer = query_answer;
    protoclient::Exchange ex =
        protoclient::RunRequest(protoclient::SocketPathFor(program), request, options);
    out.ok = ex.ok;
    out.messages = ex.messages;
    for (const std::string& line : ex.lines) {
      if (line == "end") break;
      out.stream.push_back(line);
    }
    std::string ref = protoclient::RefFilePath(gen, "/src/unit.ada");
    out.ref = protoclient::DecodeRefFile(ref);
    unlink(ref.c_str());
  }
  // A child still waiting for a request that never came is ended here.
  if (!out.ok) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  rmdir(gen.c_str());
  out.ok = out.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

}  // namespace lmtest
