#include "fuzz_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quarnfuzz {
namespace {

LoopbackServer* g_server = nullptr;
std::string g_dir;

void RemoveScratch() {
  // Only the socket file goes: pi_shutdown would also reset the signal
  // handlers, the fuzzer's timeout alarm among them, and the alarm would then
  // end the process during its exit.
  unlink(pi_socket_path());
  if (DIR* d = opendir(g_dir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) unlink((g_dir + "/" + e->d_name).c_str());
    }
    closedir(d);
  }
  rmdir(g_dir.c_str());
}

[[noreturn]] void Die(const char* what) {
  perror(what);
  std::abort();
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;  // the server closed early; it has read what it wanted
    done += static_cast<size_t>(n);
  }
}

}  // namespace

LoopbackServer::LoopbackServer(const char* what) {
  char tmpl[] = "/tmp/quarnfuzz.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) Die("mkdtemp");
  dir_ = g_dir = tmpl;
  // Answers to a client that has gone must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::string program = std::string("quarnfuzz") + what + std::to_string(getpid());
  if (pi_start_server(0, program.c_str()) != 0) Die("pi_start_server");
  std::atexit(RemoveScratch);
}

LoopbackServer& LoopbackServer::Get(const char* what) {
  if (g_server == nullptr) g_server = new LoopbackServer(what);
  return *g_server;
}

void LoopbackServer::Serve(const std::string& block, const std::function<void(ParseRequest*)>& body) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) Die("socket");
  struct sockaddr_un addr;
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s", pi_socket_path());
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) Die("connect");
  WriteAll(fd, block);
  shutdown(fd, SHUT_WR);
  ParseRequest* request = pi_begin_request();
  if (request != nullptr) {
    body(request);
    pi_end_request(request);
  }
  char sink[65536];
  while (read(fd, sink, sizeof sink) > 0) {
  }
  close(fd);
}

void ReplaceText(char** field, const std::string& text) {
  free(*field);
  *field = strdup(text.c_str());
}

bool SourceRequest(const LoopbackServer& server, const std::string& name, const uint8_t* data, size_t size,
                   protoclient::Request* request) {
  std::string path = server.dir() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  request->generate_dir = server.dir();
  request->comments = 1;
  request->file_name = path;
  return true;
}

}  // namespace quarnfuzz
