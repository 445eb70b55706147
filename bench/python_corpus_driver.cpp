// Sends one parse request per file (names read from standard input, one a
// line) to a running quarnpython, the way the environment does: connect,
// request, read and decode the records, acknowledge. Prints the decoded
// answers to OUTFILE, a line "file PATH" before each, and a summary with the
// wall time of all exchanges on standard output. Any other parser server
// serves as well; LABEL names it in the summary (default quarnpython).
// A server that asks for the project description (quarnada) gets the lines
// of ANSWER_FILE, the first request those of FIRST_ANSWER_FILE when given
// (the full description, then only the selection, as the environment does);
// without them it gets the empty answer. With --refs the cross-reference file
// that a request wrote is decoded and removed after it, its lines after the
// answer's, each prefixed "ref ". With --ref-dir DIR the raw cross-reference
// file of request N (from 1) is moved to DIR/N.ref as it stands, so that files
// of one base name in different folders are all kept. With --timing the
// client does per request only what an environment does: it reads and checks
// every record and acknowledges, then closes without waiting for the server
// to close first; OUTFILE gets the "file" lines and error lines alone.
//   usage: python_corpus_driver [--first-answer FIRST_ANSWER_FILE] [--answer ANSWER_FILE] [--refs]
//                               [--ref-dir DIR] [--timing] SOCKET GENERATE_DIR OUTFILE [LABEL] < file-list

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "protoclient/protoclient.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: python_corpus_driver [--first-answer FILE] [--answer FILE] [--refs] [--ref-dir DIR] [--timing] SOCKET"
               " GENERATE_DIR OUTFILE"
               " [LABEL] < file-list\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> answer, first_answer;
  bool has_first_answer = false, refs = false, timing = false;
  std::string ref_dir;
  while (argc > 1 && argv[1][0] == '-') {
    std::string option = argv[1];
    if (option == "--refs" || option == "--timing") {
      (option == "--refs" ? refs : timing) = true;
      --argc;
      ++argv;
      continue;
    }
    if (option == "--ref-dir" && argc >= 3) {
      ref_dir = argv[2];
      argc -= 2;
      argv += 2;
      continue;
    }
    if ((option != "--answer" && option != "--first-answer") || argc < 3) return Usage();
    bool first = option == "--first-answer";
    if (!protoclient::ReadLines(argv[2], first ? &first_answer : &answer)) {
      std::perror(argv[2]);
      return 2;
    }
    has_first_answer = has_first_answer || first;
    argc -= 2;
    argv += 2;
  }
  if (argc != 4 && argc != 5) return Usage();
  std::vector<std::string> files;
  for (std::string line; std::getline(std::cin, line);) {
    if (!line.empty()) files.push_back(line);
  }

  std::vector<protoclient::Exchange> answers;
  answers.reserve(files.size());
  std::vector<std::vector<std::string>> ref_lines(files.size());
  protoclient::ExchangeOptions options;
  options.timeout_ms = 30000;  // a hung server shows as a timeout error
  if (timing) {
    options.keep_lines = false;
    options.await_close = false;
  }
  auto begin = std::chrono::steady_clock::now();
  for (const auto& file : files) {
    options.query_answer = has_first_answer && answers.empty() ? first_answer : answer;
    protoclient::Request request;
    request.generate_dir = argv[2];
    request.comments = 1;
    request.file_name = file;
    answers.push_back(protoclient::RunRequest(argv[1], request, options));
    std::string ref = protoclient::RefFilePath(argv[2], file);
    if (refs && access(ref.c_str(), F_OK) == 0) {
      ref_lines[answers.size() - 1] = protoclient::DecodeRefFile(ref);
      unlink(ref.c_str());
    } else if (!ref_dir.empty() && access(ref.c_str(), F_OK) == 0) {
      std::string kept = ref_dir + "/" + std::to_string(answers.size()) + ".ref";
      if (std::rename(ref.c_str(), kept.c_str()) != 0) std::perror(kept.c_str());
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

  FILE* out = std::fopen(argv[3], "w");
  if (out == nullptr) {
    std::perror(argv[3]);
    return 2;
  }
  size_t failed = 0, records = 0, ref_files = 0, ref_failed = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    std::fprintf(out, "file %s\n", files[i].c_str());
    for (const auto& l : answers[i].lines) std::fprintf(out, "%s\n", l.c_str());
    records += answers[i].line_count;
    if (!answers[i].ok) {
      ++failed;
      std::fprintf(stderr, "not decoded completely: %s\n", files[i].c_str());
    }
    bool ref_ok = true;
    for (const auto& l : ref_lines[i]) {
      std::fprintf(out, "ref %s\n", l.c_str());
      ref_ok = ref_ok && l.rfind("error", 0) != 0;
    }
    ref_files += !ref_lines[i].empty();
    if (!ref_ok) {
      ++ref_failed;
      std::fprintf(stderr, "cross-reference file not decoded completely: %s\n", files[i].c_str());
    }
  }
  std::fclose(out);
  std::printf("requests: %zu; answers not decoded completely: %zu; lines: %zu\n", files.size(), failed, records);
  if (refs) std::printf("cross-reference files: %zu; not decoded completely: %zu\n", ref_files, ref_failed);
  std::printf("%s via socket: %.3f s\n", argc == 5 ? argv[4] : "quarnpython", seconds);
  return failed == 0 && ref_failed == 0 ? 0 : 1;
}
