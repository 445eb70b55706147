// The protocol client's cross-reference file decoder on arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protoclient/protoclient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines = protoclient::DecodeRefBytes(std::string(reinterpret_cast<const char*>(data), size));
  // A decode always says something: at least the header or an error line.
  if (lines.empty()) __builtin_trap();
  return 0;
}
