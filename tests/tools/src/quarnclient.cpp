// quarnclient: sends one parse request to a parser server and prints the
// answer one record per line; also stops servers and decodes cross-reference
// files. Records go to standard output, errors to standard error. Exit status
// 0 when the exchange (or the file) decoded cleanly, 1 when the server cannot
// be reached, the answer does not decode or anything else failed, 2 on a
// usage error.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "protoclient/protoclient.h"

using namespace protoclient;

namespace {

const char kUsage[] =
    "usage:\n"
    "  quarnclient [CONNECTION] [REQUEST OPTIONS] [FILE]   send a parse request\n"
    "  quarnclient [CONNECTION] --version                  the server's protocol version alone\n"
    "  quarnclient [CONNECTION] --stop                     stop the server\n"
    "  quarnclient --ref REFFILE                           decode a cross-reference file\n"
    "  quarnclient [REQUEST OPTIONS] --print-request [FILE] print the request block, send nothing\n"
    "connection:\n"
    "  --socket PATH          the server's socket\n"
    "  --program NAME         a server by its name (its program's base name); the\n"
    "                         socket is DIR/NAMEV0.30_<user>\n"
    "  --server-dir DIR       the server directory DIR of --program (default /tmp/.quarndir2)\n"
    "  --wait SECONDS         while no server answers at the socket, try again for at\n"
    "                         most SECONDS (default 0: one try)\n"
    "  --timeout SECONDS      bound on every wait for the server's answer once\n"
    "                         connected (default 120; 0: no bound)\n"
    "request options (sent in the server's fixed order whatever their order here):\n"
    "  --version-query        ask for the protocol version first (also --version);\n"
    "                         without FILE, only the version is shown\n"
    "  --gen DIR              write the cross-reference file into DIR\n"
    "  --options TEXT         the language's request options (-E routes messages)\n"
    "  --comments             send the positions of comments too (--comments-off: not)\n"
    "  --include              quarn_fortran: follow INCLUDE lines\n"
    "  --include-options TEXT quarn_fortran: -IDIR directories to search for them\n"
    "  --ignore FILE          quarn_fortran: source-filter rule files (several: a;b;\n"
    "                         when repeated, the last one counts)\n"
    "  --answer-query FILE    quarnada: answer the project-description query with\n"
    "                         FILE's lines\n"
    "  --file-dir TEXT        a file directory, which no server uses\n"
    "  --no-generate          the flag 'generate nothing', which no server uses\n"
    "  --lex-dump             the flag 'dump the scanner's tokens', which no server uses\n"
    "  --no-ack               do not acknowledge the message list\n"
    "An option's value may also follow it after '=' (--gen=DIR).\n"
    "FILE, the --gen directory and the --ignore files are sent as absolute paths:\n"
    "a relative one is taken from the current directory (the server would resolve\n"
    "it from its own). Records go to standard output, errors to standard error;\n"
    "--stop prints nothing but errors.\n";

// The longest --wait and --timeout: a day.
constexpr int kMaxSeconds = 86400;

int Usage(const char* problem) {
  if (problem) fprintf(stderr, "quarnclient: %s\n", problem);
  fputs(kUsage, stderr);
  return 2;
}

// Whether a message list says the request's file could not be read:
// quarnpython's "Can't open file", the others' routed "cannot access file".
bool MissesTheFile(const std::vector<std::string>& messages) {
  for (const std::string& text : messages)
    if (text == "Can't open file" || text.find("cannot access file") != std::string::npos) return true;
  return false;
}

bool IsErrorLine(const std::string& line) { return line.rfind("error: ", 0) == 0; }

void PrintError(const std::string& line) { fprintf(stderr, "quarnclient: %s\n", line.c_str()); }

// The server resolves a relative path from its own working directory, which
// is not the user's: the client sends what the user meant. An empty text
// stays empty; where the server expands $NAME (the generate directory), a
// leading '$' is left to it.
std::string Absolute(const std::string& path, bool server_expands = false) {
  if (path.empty() || path[0] == '/' || (server_expands && path[0] == '$')) return path;
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return path;
    buf.resize(buf.size() * 2);
  }
  std::string dir = buf.data();
  return (dir == "/" ? "" : dir) + "/" + path;
}

// The rule files of a ';'-separated list, each made absolute; the server
// expands $NAME in the whole list.
std::string AbsoluteList(const std::string& list) {
  std::string out;
  size_t at = 0;
  for (;;) {
    size_t end = list.find(';', at);
    out += Absolute(list.substr(at, end == std::string::npos ? std::string::npos : end - at), true);
    if (end == std::string::npos) return out;
    out += ';';
    at = end + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Request request;
  ExchangeOptions exchange;
  std::string socket_path, program, server_dir = kServerDir, ref_file, answer_file;
  bool stop = false, print_request = false;
  std::vector<std::string> files;

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // --name=value: the value comes with the option.
    std::string attached;
    bool has_attached = false;
    size_t eq = a.find('=');
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      attached = a.substr(eq + 1);
      has_attached = true;
      a.resize(eq);
    }
    auto value = [&](const char* name) -> const char* {
      if (has_attached) {
        has_attached = false;
        return attached.c_str();
      }
      if (i + 1 >= argc) {
        fprintf(stderr, "quarnclient: %s needs a value\n", name);
        exit(Usage(nullptr));
      }
      return argv[++i];
    };
    if (a == "--socket") socket_path = value("--socket");
    else if (a == "--program") program = value("--program");
    else if (a == "--server-dir") server_dir = value("--server-dir");
    else if (a == "--timeout" || a == "--wait") {
      char* end = nullptr;
      const char* v = value(a.c_str());
      double s = strtod(v, &end);
      // Written so that a NaN fails too.
      if (end == v || *end != '\0' || !(s >= 0 && s <= kMaxSeconds))
        return Usage((a + " takes seconds from 0 to " + std::to_string(kMaxSeconds) + ", not \"" + v + "\"").c_str());
      (a == "--wait" ? exchange.wait_ms : exchange.timeout_ms) = static_cast<int>(s * 1000);
    } else if (a == "--version-query" || a == "--version") request.version_query = true;
    else if (a == "--stop") stop = true;
    else if (a == "--ref") ref_file = value("--ref");
    else if (a == "--print-request") print_request = true;
    else if (a == "--ignore") request.ignore_strings.push_back(value("--ignore"));
    else if (a == "--gen") request.generate_dir = value("--gen");
    else if (a == "--include") request.include = true;
    else if (a == "--options") request.options = value("--options");
    else if (a == "--include-options") request.include_options = value("--include-options");
    else if (a == "--file-dir") request.file_dir = value("--file-dir");
    else if (a == "--no-generate") request.generation_disabled = true;
    else if (a == "--lex-dump") request.lexer_dump = true;
    else if (a == "--comments") request.comments = 1;
    else if (a == "--comments-off") request.comments = 0;
    else if (a == "--answer-query") answer_file = value("--answer-query");
    else if (a == "--no-ack") exchange.send_ack = false;
    else if (a == "--help" || a == "-h") {
      fputs(kUsage, stdout);
      return 0;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') return Usage(("unknown option " + a).c_str());
    else files.push_back(a);
    if (has_attached) return Usage((a + " takes no value").c_str());
  }
  if (files.size() > 1) return Usage("only one FILE per request");
  if (!files.empty()) request.file_name = Absolute(files[0]);
  if (request.generate_dir) request.generate_dir = Absolute(*request.generate_dir, true);
  for (std::string& list : request.ignore_strings) list = AbsoluteList(list);

  if (!ref_file.empty()) {
    int status = 0;
    for (const auto& line : DecodeRefFile(ref_file)) {
      if (IsErrorLine(line)) {
        PrintError(line);
        status = 1;
      } else {
        printf("%s\n", line.c_str());
      }
    }
    return status;
  }

  std::string problem = RequestProblem(request);
  if (!problem.empty()) {
    fprintf(stderr, "quarnclient: %s\n", problem.c_str());
    return 1;
  }
  if (print_request) {
    // The block as sent, ended with a line end for the terminal when its
    // last byte is none.
    std::string block = stop ? EncodeStop() : EncodeRequest(request);
    if (block.empty() || block.back() != '\n') block += '\n';
    fputs(block.c_str(), stdout);
    return 0;
  }

  if (!socket_path.empty() && !program.empty()) return Usage("give --socket or --program, not both");
  if (socket_path.empty() && program.empty()) return Usage("no server: give --socket PATH or --program NAME");
  if (socket_path.empty()) socket_path = SocketPathFor(program, server_dir);

  if (!answer_file.empty() && !ReadLines(answer_file, &exchange.query_answer)) {
    fprintf(stderr, "quarnclient: cannot read %s: %s\n", answer_file.c_str(), strerror(errno));
    return 1;
  }
  // The version query is the start of a parse request: without FILE the
  // server goes on to parse no file. Only the version is shown then; the
  // rest of the answer is that empty parse's.
  const bool version_only = request.version_query && !request.file_name && !stop;
  // Stopping a server answers nothing worth showing: only errors are printed.
  exchange.sink = [stop, version_only](const std::string& line) {
    if (IsErrorLine(line)) {
      fflush(stdout);
      PrintError(line);
    } else if (!stop && (!version_only || line.rfind("version ", 0) == 0)) {
      printf("%s\n", line.c_str());
      fflush(stdout);
    }
  };
  Exchange ex = stop ? RunStop(socket_path, exchange) : RunRequest(socket_path, request, exchange);
  if (version_only && ex.ok && MissesTheFile(ex.messages))
    fputs("quarnclient: this server parses a file with every request, the version query too; without FILE it "
          "had nothing to parse (the version above is its answer all the same)\n",
          stderr);
  return ex.ok ? 0 : 1;
}
