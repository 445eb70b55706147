// Scanner throughput of quarnpython: every file named on standard input (one
// a line) is copied into an in-memory file (memfd) once, then scanned from
// there ROUNDS times with its records written to /dev/null. Prints the best round's time and
// megabytes (10^6 bytes) per second. A file name given as an argument after
// ROUNDS is scanned instead of the list, for timing a single input.
//   usage: python_scan_bench [ROUNDS] [FILE] [< file-list]

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/records.h"
#include "python_state.h"

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  std::vector<std::string> names;
  if (argc > 2) {
    names.push_back(argv[2]);
  } else {
    for (std::string line; std::getline(std::cin, line);)
      if (!line.empty()) names.push_back(line);
  }
  std::vector<int> files;
  size_t bytes = 0;
  for (const auto& name : names) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    int fd = memfd_create("python_scan_bench", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      std::perror("memfd");
      return 2;
    }
    files.push_back(fd);
    bytes += text.size();
  }
  FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr || rounds < 1) {
    std::fprintf(stderr, "usage: python_scan_bench [ROUNDS] [FILE] [< file-list]\n");
    return 2;
  }
  pi_set_write_stream(sink);
  double best = 0;
  for (int round = 0; round < rounds; ++round) {
    auto begin = std::chrono::steady_clock::now();
    for (int fd : files) {
      lseek(fd, 0, SEEK_SET);
      PyScanFile(fd, -1);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (round == 0 || seconds < best) best = seconds;
  }
  std::fflush(sink);
  std::printf("files: %zu, bytes: %zu, best of %d rounds: %.4f s, %.1f MB/s\n", files.size(), bytes, rounds, best,
              bytes / best / 1e6);
  return 0;
}
