#pragma once

// A real quarn_fortran under a unique base name, driven through the protocol
// test client.

#include <string>
#include <vector>

#include "protoclient/protoclient.h"
#include "protoclient/server_process.h"

namespace fortrantest {

using protoclient::Exchange;
using protoclient::Request;
using protoclient::ServerProcess;

// A quarn_fortran started with the first argument (-fixed or -free).
class FortranServer : public ServerProcess {
 public:
  explicit FortranServer(const std::string& form_argument, const std::string& suffix = "")
      : ServerProcess(QUARN_FORTRAN_PATH, "qfort", form_argument.empty() ? std::vector<std::string>{}
                                                                           : std::vector<std::string>{form_argument},
                      suffix) {}

  // Parses the text as the file, with comment positions and the options.
  Exchange Parse(const std::string& file, const std::string& text, const std::string& options = "-E",
                 bool include = true, const std::string& include_options = "") {
    return ParsePath(WriteFile(file, text), options, include, include_options);
  }

  Exchange ParsePath(const std::string& path, const std::string& options = "-E", bool include = true,
                     const std::string& include_options = "") {
    Request request;
    request.comments = 1;
    request.include = include;
    if (!options.empty()) request.options = options;
    if (!include_options.empty()) request.include_options = include_options;
    request.file_name = path;
    return Run(request);
  }
};

// The messages of the parse, without the "parsing" ones.
inline std::vector<std::string> ParseMessages(const Exchange& ex) {
  std::vector<std::string> out;
  for (const std::string& m : ex.messages) {
    if (m.find("Information parsing") == std::string::npos) out.push_back(m);
  }
  return out;
}

}  // namespace fortrantest
