// libFuzzer target over the object streams' readers: object references,
// texts, the decoders, every stream form and the typed reads.
#include <cstddef>
#include <cstdint>

#include "Error.h"
#include "stream_fuzz.h"

namespace {
void Silent(int, bool, const char*, const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ErrorHandlerFunc previous = SetErrorHandler(Silent);
    (void)previous;
    stream_fuzz::Run(data, size);
    return 0;
}
