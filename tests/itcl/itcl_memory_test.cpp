// Memory of a real quarnitcl after one huge file: once idle, the server gives
// back what the huge request made it take, so that the small requests after
// it run in about the memory they need, not in that of the huge one.

#include <poll.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "protoclient/protoclient.h"
#include "protoclient/server_process.h"

namespace {

using protoclient::StatusKb;

TEST(TclServerMemory, HugeRequestMemoryIsGivenBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine and the servers' pools are "
                  "left out of this build: resident memory says nothing here";
#endif
  // A procedure costs the server some 1.6 KB while its file is parsed;
  // 50,000 of them make it grow well past the 64 MiB that makes it give
  // memory back.
  std::ostringstream huge;
  for (int i = 0; i < 50000; ++i) huge << "proc p" << i << " {a} {}\n";
  protoclient::ServerProcess server(QUARNITCL_PATH, "qtclmem");
  protoclient::Request small;
  small.file_name = server.WriteFile("small.tcl", "proc p {a {b 1}} {\n    set x $a\n}\n");
  protoclient::Request big;
  big.file_name = server.WriteFile("huge.tcl", huge.str());
  server.Run(small);
  const long before = StatusKb(server.pid(), "VmRSS");

  protoclient::Exchange ex = server.Run(big);
  ASSERT_TRUE(ex.ok);
  for (int i = 0; i < 5; ++i) server.Run(small);
  // The memory goes back once the server is idle; the wait for it bounds a
  // hang, not the server's speed.
  const long peak = StatusKb(server.pid(), "VmHWM");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  long after = StatusKb(server.pid(), "VmRSS");
  while (after - before >= (peak - before) / 4 && std::chrono::steady_clock::now() < deadline) {
    poll(nullptr, 0, 20);
    after = StatusKb(server.pid(), "VmRSS");
  }
  server.Stop();
  ASSERT_GT(before, 0);
  ASSERT_GT(peak - before, 70 * 1024) << "the huge file no longer makes the server grow past the give-back point";
  EXPECT_LT(after - before, (peak - before) / 4) << "before " << before << " kB, peak " << peak << " kB, after "
                                                 << after << " kB";
}

}  // namespace
