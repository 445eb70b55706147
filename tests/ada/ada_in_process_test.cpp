// quarnada's request code run inside the test process, so that a test can
// read what a request cost the project registry: each request comes from a
// child process over the server's socket, as from any client, and this
// process serves it with the driver the server program runs.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ada/server.h"
#include "files_dir.h"
#include "kit/messages.h"
#include "kit/server.h"
#include "kit/version.h"
#include "langmodel/projects.h"
#include "protoclient/protoclient.h"

namespace {

using Lines = std::vector<std::string>;

// The process's server socket, listening from the first use to the end.
bool StartServerOnce() {
  static const bool started = [] {
    InitVersionStrings();
    const std::string name = "qadain" + std::to_string(getpid());
    if (pi_start_server(0, name.c_str()) != 0) return false;
    gVersionStrings[1].Set("V0.30");
    // As the server program: reports that the project's options do not
    // route to the client go nowhere.
    pi_message_stream = std::fopen("/dev/null", "w");
    pi_message_handler = DiscardMessage;
    std::atexit([] { unlink(pi_socket_path()); });
    return true;
  }();
  return started;
}

// A driver of its own (registry, unit cache) and a directory for the files.
class InProcessAda {
 public:
  InProcessAda() {
    EXPECT_TRUE(StartServerOnce());
    StartAdaDriver();
  }
  ~InProcessAda() { ReleaseAdaDriver(); }
  InProcessAda(const InProcessAda&) = delete;
  InProcessAda& operator=(const InProcessAda&) = delete;

  const std::string& dir() const { return files_.path(); }
  std::string Write(const std::string& name, const std::string& text) const { return files_.Write(name, text); }

  // Serves one request of the file, the description answering the query;
  // whether the client got the whole answer.
  bool Parse(const std::string& path, const Lines& description) {
    std::fflush(nullptr);
    pid_t client = fork();
    if (client < 0) return false;
    if (client == 0) {
      protoclient::Request request;
      request.file_name = path;
      request.generate_dir = dir();
      protoclient::ExchangeOptions options;
      options.query_answer = description;
      protoclient::Exchange ex = protoclient::RunRequest(pi_socket_path(), request, options);
      _exit(ex.complete ? 0 : 1);
    }
    ParseRequest* request = pi_begin_request();
    if (request != nullptr) {
      ServeAdaRequest(request);
      pi_end_request(request);
    }
    EndAdaRequest();
    int status = 0;
    waitpid(client, &status, 0);
    return request != nullptr && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  adatest::FilesDir files_;
};

// Library files whose with clauses name many units that no file of the
// project declares, and users that with every library file, spread over the
// projects of one root. Once every file was parsed, a request makes no
// registry search while the project stays as it was, whichever of its
// projects the request selects: the names stay unknown. A description line
// that adds a file declaring one of the names has them searched again, once
// each, and the pass after that makes none again.
TEST(AdaInProcess, UnknownWithNamesAreSearchedAgainOnlyAfterTheProjectChanged) {
  const int kLibraries = 4;
  const int kNames = 50;
  const int kUsersPerProject = 2;
  InProcessAda ada;
  Lines description = {"S R", "G -E", "I " + ada.dir()};
  struct File {
    std::string path;
    std::string project;
  };
  std::vector<File> files;
  std::string libraries;
  for (int l = 1; l <= kLibraries; ++l) libraries += std::string(l > 1 ? ", " : "") + "Lib" + std::to_string(l);
  for (int p = 1; p <= kLibraries; ++p) {
    const std::string project = "P" + std::to_string(p);
    std::string withs;
    for (int n = 1; n <= kNames; ++n)
      withs += "with Nowhere_" + std::to_string(p) + "_" + std::to_string(n) + ";\n";
    const std::string lib = "lib" + std::to_string(p) + ".ads";
    files.push_back({ada.Write(lib, withs + "package Lib" + std::to_string(p) + " is end Lib" + std::to_string(p) + ";\n"),
                     project});
    description.push_back("F " + lib);
    for (int u = 1; u <= kUsersPerProject; ++u) {
      const std::string name = "U" + std::to_string(p) + "_" + std::to_string(u);
      const std::string user = "u" + std::to_string(p) + "_" + std::to_string(u) + ".adb";
      files.push_back({ada.Write(user, "with " + libraries + ";\nprocedure " + name + " is begin null; end " + name + ";\n"),
                       project});
      description.push_back("F " + user);
    }
    description.push_back("M " + project + " R");
  }
  description.push_back("P P1");

  // One pass over every file, each request selecting the file's project;
  // the registry searches of each request.
  bool described = false;
  auto pass = [&](const Lines& first_lines) {
    std::vector<uint64_t> searches;
    for (const File& f : files) {
      Lines answer = described ? Lines{} : description;
      described = true;
      if (searches.empty()) answer.insert(answer.end(), first_lines.begin(), first_lines.end());
      answer.push_back("R R");
      answer.push_back("P " + f.project);
      const uint64_t before = UnitFileSearches();
      EXPECT_TRUE(ada.Parse(f.path, answer)) << f.path;
      searches.push_back(UnitFileSearches() - before);
    }
    return searches;
  };
  auto total = [](const std::vector<uint64_t>& searches) {
    uint64_t sum = 0;
    for (uint64_t n : searches) sum += n;
    return sum;
  };

  const std::vector<uint64_t> first = pass({});
  EXPECT_GE(total(first), static_cast<uint64_t>(kLibraries * kNames));
  EXPECT_EQ(pass({}), std::vector<uint64_t>(files.size(), 0));

  const std::string declaring = ada.Write("nowhere_3_7.ads", "package Nowhere_3_7 is end Nowhere_3_7;\n");
  const std::vector<uint64_t> after_change = pass({"R R", "P P3", "A " + declaring});
  EXPECT_GT(after_change[0], 0u);
  // Each unknown name once, beyond what parsing the files again searches.
  EXPECT_LE(total(after_change), total(first) + kLibraries * kNames);
  EXPECT_EQ(pass({}), std::vector<uint64_t>(files.size(), 0));
}

}  // namespace
