// Real corpus through the object streams and their filters.
//   stream_corpus check DIR...   every regular file as an ET_ByteArray through
//                                PutString/GetString (its stream form),
//                                PutBytes/GetString and each filter pair;
//                                prints the files and bytes checked and any
//                                file that did not come back identical
//   stream_corpus encode lzw|hex|ascii85 FILE
//                                the file encoded on standard output
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "ByteArray.h"
#include "Filters.h"
#include "Stream.h"

namespace {

// Totals over every file that CheckFile sees; main prints them, and a nonzero gBad sets the exit
// code.
long gFiles = 0, gBytes = 0, gBad = 0;

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs write against an OStream over a memory buffer and returns the bytes written. The inner
// scope flushes and ends the stream before the buffer is rewound and read.
std::string Written(const std::function<void(OStream&)>& write) {
    MemoryBuf buffer(4096);
    {
        OStream os(&buffer, false);
        write(os);
        os.Flush();
    }
    buffer.Rewind();
    return std::string(buffer.Start(), std::size_t(buffer.Size()));
}

// encoded is taken by value, so the MemoryBuf points into this local copy; an empty string gives a
// null start. The decoder is pushed on the input, and 64 KiB blocks are read until GetBytes
// returns 0 or less.
std::string Decoded(StreamBuf* decoder, std::string encoded) {
    MemoryBuf buffer(int(encoded.size()), encoded.empty() ? nullptr : &encoded[0], int(encoded.size()), false);
    IStream is(&buffer, false);
    PushFilter(is, decoder);
    std::string out;
    char block[65536];
    long n;
    while ((n = is.Buffer()->GetBytes(block, sizeof block)) > 0) out.append(block, std::size_t(n));
    PopFilter(is);
    return out;
}

// Silent when the round trip matches; otherwise prints the check name and path and counts one
// difference.
void Check(const char* path, const std::string& data, const char* what, const std::string& back) {
    if (back != data) {
        std::printf("DIFFERS %s: %s\n", what, path);
        gBad++;
    }
}

// nftw callback: only regular files (FTW_F) are checked, and returning 0 keeps the walk going.
// Each file goes through the stored form, PutBytes/GetString and five filter pairs.
int CheckFile(const char* path, const struct stat*, int type, struct FTW*) {
    if (type != FTW_F) return 0;
    std::string data = ReadFile(path);
    gFiles++;
    gBytes += long(data.size());
    int size = int(data.size());

    // The byte array's own stream form (PutString), read back through LoadPtr.
    ET_ByteArray array(data.empty() ? "" : data.data(), data.empty() ? -1 : size);
    std::string text = Written([&](OStream& os) { StorePtr(&array, os); });
    {
        MemoryBuf buffer(int(text.size()), &text[0], int(text.size()), false);
        IStream is(&buffer, false);
        Object* back = nullptr;
        Object::LoadPtr(is, &back, ET_ByteArray::ClassRecord());
        auto* b = static_cast<ET_ByteArray*>(back);
        // A null loaded object compares as an empty string.
        Check(path, data.empty() ? std::string(1, '\0') : data, "PutString", b ? std::string(b->Str(), std::size_t(b->Size())) : "");
        delete back;
    }
    // PutBytes and GetString.
    std::string hex = Written([&](OStream& os) { os.PutBytes(data.data(), size); });
    {
        MemoryBuf buffer(int(hex.size()), &hex[0], int(hex.size()), false);
        IStream is(&buffer, false);
        char* got = nullptr;
        int length = 0;
        is.GetString(&got, &length);
        Check(path, data, "PutBytes", got ? std::string(got, std::size_t(length)) : "");
        ZeroFilledFree(got);
    }
    struct Pair {
        const char* name;
        std::function<StreamBuf*()> enc, dec;
    } pairs[] = {
        {"ascii85", [] { return new Ascii85Encoder; }, [] { return new Ascii85Decoder; }},
        {"hex", [] { return new HexEncoder(">"); }, [] { return new HexDecoder(">"); }},
        {"lzw", [] { return new LzwEncoder; }, [] { return new LzwDecoder; }},
        {"run length", [] { return new RunLengthEncoder; }, [] { return new RunLengthDecoder; }},
        {"string literal", [] { return new StringLiteralEncoder; }, [] { return new StringLiteralDecoder; }},
    };
    // Each pair encodes the whole file through its encoder, pops it so the output is complete,
    // then decodes with the matching decoder.
    for (const Pair& p : pairs) {
        std::string encoded = Written([&](OStream& os) {
            PushFilter(os, p.enc());
            os.Write(data.data(), size);
            PopFilter(os);
        });
        Check(path, data, p.name, Decoded(p.dec(), encoded));
    }
    return 0;
}

int Encode(const char* kind, const char* path) {
    IStream in(path);
    // File descriptor 1, so the encoded bytes go to standard output.
    OStream os(new FileBuf(1, nullptr, 65536), true);
    // Any kind other than lzw or hex falls through to Ascii85, so an unknown kind is encoded as
    // Ascii85 rather than rejected.
    StreamBuf* filter = std::strcmp(kind, "lzw") == 0 ? static_cast<StreamBuf*>(new LzwEncoder)
                        : std::strcmp(kind, "hex") == 0 ? static_cast<StreamBuf*>(new HexEncoder)
                                                        : static_cast<StreamBuf*>(new Ascii85Encoder);
    PushFilter(os, filter);
    // The file goes through in blocks, as the command line tools read it.
    const char* block;
    long n;
    while ((n = in.Buffer()->DirectFill(&block, 65536)) > 0) os.Write(block, n);
    PopFilter(os);
    os.Flush();
    // Exit status 0 only when the output stream is still good and the input did not fail.
    return os.Good() && !in.Fail() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "check") == 0) {
        // FTW_PHYS keeps the walk from following symbolic links; 16 caps the descriptors nftw
        // keeps open.
        for (int i = 2; i < argc; i++) nftw(argv[i], CheckFile, 16, FTW_PHYS);
        std::printf("files %ld bytes %ld differing %ld\n", gFiles, gBytes, gBad);
        return gBad == 0 ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "encode") == 0) return Encode(argv[2], argv[3]);
    std::fprintf(stderr, "usage: stream_corpus check DIR... | encode lzw|hex|ascii85 FILE\n");
    return 2;
}
