// libFuzzer target over a stream connection's reading and dispatch.
#include <cstddef>
#include <cstdint>

#include "Error.h"
#include "connection_fuzz.h"

namespace {
void Silent(int, bool, const char*, const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ErrorHandlerFunc previous = SetErrorHandler(Silent);
    (void)previous;
    connection_fuzz::Run(data, size);
    return 0;
}
