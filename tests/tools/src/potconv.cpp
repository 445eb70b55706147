// potconv: reads a value file through PotReader::Read (any of its formats)
// and writes the value as AnyPrettyIO text, as PBF bytes or as the PBF dump.
//
//   potconv [-f flags] [-p | -d] file
//
// -f flags: AnyPrettyIO writer flags (decimal; 2 leaves out the header line)
// -p: PBF bytes   -d: the PBF dump
// Errors go to standard error with exit status 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AnyPrettyIO.h"
#include "CLib.h"
#include "PotConvert.h"
#include "PotFormat.h"
#include "PotPbf.h"
#include "Stream.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: potconv [-f flags] [-p | -d] file\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    int flags = 0;
    char mode = 't';
    const char* path = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "-f") == 0 && i + 1 < argc)
            flags = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "-p") == 0)
            mode = 'p';
        else if (std::strcmp(argv[i], "-d") == 0)
            mode = 'd';
        else if (argv[i][0] == '-' || path)
            return Usage();
        else
            path = argv[i];
    }
    if (path == nullptr)
        return Usage();
    const char* why = nullptr;
    IStream* stream = PotOpenFile(path, &why);
    if (stream == nullptr) {
        std::fprintf(stderr, "potconv: %s %s\n", path, why);
        return 1;
    }
    PotReadErrors errors;
    Pot value = PotReader::Read(*stream, nullptr, &errors);
    delete stream;
    if (errors.HasError()) {
        std::fprintf(stderr, "%s\n", errors.Message().AsString());
        return 1;
    }
    if (mode == 't') {
        PotString text = PotToText(value, flags & ~cAnyPrettyPbf);
        std::fwrite(text.AsString(), 1, std::size_t(text.Length()), stdout);
        return 0;
    }
    std::size_t n = 0;
    char* bytes = PbfEncode(value, &n);
    if (bytes == nullptr) {
        std::fprintf(stderr, "potconv: the value nests too deep for PBF\n");
        return 1;
    }
    if (mode == 'p')
        std::fwrite(bytes, 1, n, stdout);
    else
        PbfDump(bytes);
    CLib::Free(bytes);
    return 0;
}
