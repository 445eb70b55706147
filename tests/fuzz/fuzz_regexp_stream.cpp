// libFuzzer target: a regular expression read from an object stream. The
// reader compiles only patterns it judges cheap for the C library's
// compiler; one it lets through that takes the compiler long or much memory
// is found as a timeout or an out-of-memory input (the shorter the -timeout
// and the lower the -rss_limit_mb, the finer the search).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Error.h"
#include "RegularExp.h"
#include "Stream.h"
#include "streams/stream_test_util.h"

namespace {

using streams_test::Written;

void Silent(int, bool, const char*, const char*) {}

// The stream text of an entry with the pattern: one written for a
// placeholder, the pattern's own stream form put in the place of its
// pattern. The pattern itself is never compiled here.
std::string Entry(const std::string& pattern) {
    static const std::string placeholder = "P";
    static const std::string entry = [] {
        ET_RegularExp p(placeholder.c_str(), false, true);
        return Written([&](OStream& os) { os << static_cast<Object*>(&p); });
    }();
    static const std::string written = Written([](OStream& os) { os.PutString(placeholder.c_str()); });
    std::string text = entry;
    return text.replace(text.find(written), written.size(),
                        Written([&](OStream& os) { os.PutString(pattern.c_str()); }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ErrorHandlerFunc previous = SetErrorHandler(Silent);
    (void)previous;
    if (size > 70000) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    std::string pattern(bytes, strnlen(bytes, size));
    std::string text = Entry(pattern);
    MemoryBuf buffer(int(text.size()), &text[0], int(text.size()), false);
    IStream in(&buffer, false);
    ET_RegularExp* read = nullptr;
    in >> read;
    if (read != nullptr) read->Search("an example text: abc def", nullptr);
    delete read;
    return 0;
}
