#pragma once

// The fixture of quarnada's end-to-end tests: the real program under a unique
// base name, parse requests through the protocol test client, and a project
// description (one project listing the test's files) given as the answer to
// the server's query.

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protoclient/protoclient.h"
#include "protoclient/server_process.h"

namespace adatest {

using protoclient::Exchange;
using protoclient::Request;
using Lines = std::vector<std::string>;

class AdaServer : public protoclient::ServerProcess {
 public:
  // before_exec runs in the server's process before it starts (an
  // environment of its own).
  explicit AdaServer(const std::function<void()>& before_exec = nullptr)
      : ServerProcess(QUARNADA_PATH, "qadat", {}, "", before_exec) {}

  // A description that makes root R's project P, listing the files (relative
  // to the temporary directory) with the options text, the current project.
  Lines Project(const Lines& files, const std::string& options = "-E") const {
    Lines d = {"S R"};
    if (!options.empty()) d.push_back("G " + options);
    d.push_back("I " + dir());
    for (const auto& f : files) d.push_back("F " + f);
    d.push_back("M P R");
    d.push_back("P P");
    return d;
  }

  // Parses the file with the description as the query's answer; the
  // line sink, when given, sees every line as it is decoded.
  Exchange Parse(const std::string& path, const Lines& description, bool comments = false,
                 const protoclient::LineSink& sink = nullptr) {
    Request request;
    request.file_name = path;
    request.generate_dir = dir();
    if (comments) request.comments = 1;
    protoclient::ExchangeOptions options;
    options.query_answer = description;
    options.sink = sink;
    Exchange ex = protoclient::RunRequest(socket(), request, options);
    EXPECT_TRUE(ex.complete) << protoclient::JoinLines(ex.lines);
    return ex;
  }
  std::string Path(const std::string& file) const { return dir() + "/" + file; }
};

class AdaServerTest : public testing::Test {
 protected:
  void TearDown() override {
    if (server_.Running()) server_.Stop();
  }
  AdaServer server_;
};

// Gives the file the modification (and access) time seconds.nanoseconds.
inline void SetStamp(const std::string& path, time_t seconds, long nanoseconds) {
  struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The decoded lines that are neither the query nor the end.
inline Lines RecordLines(const Exchange& ex) {
  Lines out;
  for (const auto& l : protoclient::Records(ex)) {
    if (l.rfind("query ", 0) != 0) out.push_back(l);
  }
  return out;
}

// Record lines with the server's temporary directory written as $D.
inline Lines Relative(const AdaServer& server, const Lines& lines) {
  Lines out;
  for (std::string l : lines) {
    for (size_t at; (at = l.find(server.dir())) != std::string::npos;) l.replace(at, server.dir().size(), "$D");
    out.push_back(l);
  }
  return out;
}

}  // namespace adatest
