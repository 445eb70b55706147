// The protocol client's record-stream decoder on arbitrary bytes, with and
// without the version reply and with queries answered.

#include <cstddef>
#include <cstdint>
#include <string>

#include "protoclient/protoclient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  protoclient::StreamOptions options;
  options.expect_version = data[0] & 1;
  if (data[0] & 2) options.on_query = [](bool full) { return full ? 2 : 0; };
  protoclient::MemorySource source(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  bool errors = false;
  protoclient::StreamStatus status = protoclient::DecodeStream(source, options, [&](const std::string& line) {
    if (line.rfind("error: ", 0) == 0) errors = true;
  });
  // An error is always reported as a line, and ends the stream.
  if (status.error != errors) __builtin_trap();
  if (status.complete && status.error) __builtin_trap();
  return 0;
}
