#pragma once

// Helpers of the stream tests: writing into a memory stream and reading a
// text back through one.

#include <functional>
#include <string>

#include "Stream.h"

namespace streams_test {

// What a writer puts into a fresh output stream over a MemoryBuf.
inline std::string Written(const std::function<void(OStream&)>& write) {
    MemoryBuf buffer(16);
    {
        OStream os(&buffer, false);
        write(os);
        os.Flush();
    }
    buffer.Rewind();
    return std::string(buffer.Start(), std::size_t(buffer.Size()));
}

// An input stream over a copy of a text (the copy lives with the stream).
class TextInput {
public:
    explicit TextInput(const std::string& text)
        : data(text), buffer(int(data.size()), data.empty() ? nullptr : &data[0], int(data.size()), false),
          is(&buffer, false) {}
    IStream& operator*() { return is; }
    IStream* operator->() { return &is; }

private:
    std::string data;
    MemoryBuf buffer;
    IStream is;
};

}  // namespace streams_test
