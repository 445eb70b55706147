// libFuzzer target: any bytes through PotReader::Read (PBF, AnyPrettyIO,
// QuarnAnyIO) with a context that resolves names and imports.
#include <cstddef>
#include <cstdint>

#include "PotContext.h"
#include "PotFormat.h"
#include "Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    static PotContext* context = [] {
        PotContext* c = new PotContext(MakeDummyIOManager(), MakeAutoIndexManager(), nullptr);
        return c;
    }();
    IStream stream(int(size), reinterpret_cast<char*>(const_cast<std::uint8_t*>(data)));
    PotReadErrors errors;
    Pot value = PotReader::Read(stream, context->Impl(), &errors);
    (void)value;
    // Named values may hold frames that hold the context.
    context->SetIndices(PotDict());
    return 0;
}
