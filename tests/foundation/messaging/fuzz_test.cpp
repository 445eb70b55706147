// The connection fuzz target's logic over deterministic inputs: valid
// messages cut at random places, mutated bytes and made-up headers. Run in
// the sanitizer build, bad input is checked without a fuzzing compiler.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "connection_fuzz.h"

namespace {

// Pads the header with zero bytes to kMessageHeaderSize, then appends the body.
std::string Message(const std::string& header, const std::string& body) {
    std::string h = header;
    h.resize(kMessageHeaderSize, '\0');
    return h + body;
}

// Prefixes one extra byte, the piece, to the message bytes and passes the whole buffer to the fuzz
// target's Run.
void Feed(const std::string& bytes, unsigned char piece) {
    std::string input(1, char(piece));
    input += bytes;
    connection_fuzz::Run(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

TEST(ConnectionFuzz, SeedsAndMutations) {
    const std::string args = "3 \"abc\" 12";
    const std::vector<std::string> seeds = {
        Message("0 4 " + std::to_string(14 + args.size()) + " 100", "fuzz:request " + args + std::string(1, '\0')),
        Message("0 4 10 101", std::string("0:request\0", 10)) + Message("0 4 2 -5", std::string("x\0", 2)),
        Message("0 4 7 102", "nocolon") + Message("0 0 16777216 1", "short"),
        Message("0 4 5 103", "1:abc") + Message("0 4 12 104", "fuzz:" + std::string(7, ' ')),
        std::string(kMessageHeaderSize, '9') + "tail",
    };
    // A fixed seed makes every run feed the same inputs.
    std::mt19937 random(33);
    for (const std::string& seed : seeds) {
        // Each unchanged seed is fed with the leading byte set to 0, 7, 14, and so on up to 56.
        for (unsigned char piece = 0; piece < 61; piece += 7) Feed(seed, piece);
        for (int round = 0; round < 200; round++) {
            std::string bytes = seed;
            // Each of the 1 to 4 edits either overwrites a byte, erases 1-8 bytes, or inserts 1-4
            // copies of a character from the string, with index 13 giving its embedded NUL.
            int edits = 1 + int(random() % 4);
            // Stops editing once erasures empty the buffer, because the position is taken modulo
            // its size.
            for (int e = 0; e < edits && !bytes.empty(); e++) {
                size_t at = random() % bytes.size();
                switch (random() % 3) {
                case 0: bytes[at] = char(random()); break;
                case 1: bytes.erase(at, 1 + random() % 8); break;
                default: bytes.insert(at, 1 + random() % 4, "0123456789 -:\0"[random() % 14]); break;
                }
            }
            Feed(bytes, (unsigned char)(random()));
        }
    }
    // Adds 200 fully random buffers of 1 to 300 bytes.
    for (int round = 0; round < 200; round++) {
        std::string bytes(1 + random() % 300, '\0');
        for (char& c : bytes) c = char(random());
        Feed(bytes, (unsigned char)(random()));
    }
}

}  // namespace
