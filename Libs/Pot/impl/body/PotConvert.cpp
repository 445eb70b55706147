// Conversions between values and their texts and bytes.
#include "PotConvert.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "AnyPrettyIO.h"
#include "CLib.h"
#include "PotFormat.h"
#include "PotImpl.h"
#include "PotContext.h"
#include "PotImplFactory.h"
#include "PotPbf.h"
#include "StdPotImpl.h"
#include "Stream.h"

// With cAnyPrettyPbf the result holds the PBF bytes, or an error value when PbfEncode gives null,
// which happens only for a tree nested deeper than kPotMaxNesting. Otherwise the pretty writer
// fills a memory buffer, and its contents are copied out into a string value before the buffer
// goes away.
PotString PotToText(const Pot& value, int flags) {
    PotImplFactory* factory = PotImplFactory::Instance();
    if (flags & cAnyPrettyPbf) {
        char* bytes = PbfEncode(value);
        if (bytes == nullptr)
            return PotString(Pot(factory->MakeError(PotErrorTypeName(ePotValueError), Pot("value nests too deep"))));
        // PbfEncode hands its finished buffer to the caller, and here that buffer is passed on to
        // the string-owner value.
        return PotString(Pot(factory->MakeStringOwner(bytes, -1)));
    }
    MemoryBuf buffer(4096);
    {
        // The stream lives in its own scope, so it is finished with before the buffer is rewound
        // and read.
        OStream out(&buffer, false);
        // The header line is written unless the caller asks for cAnyPrettyNoHeader.
        if (!(flags & cAnyPrettyNoHeader))
            out.Put(cTypeText, "//Any:AnyPrettyIO \n");
        AnyPrettyIOWriter writer(flags);
        writer.WritePot(out, value);
        out.Flush();
    }
    buffer.Rewind();
    int n = buffer.Size();
    // The extra byte holds the terminator; the copy outlives the local MemoryBuf and is read as a
    // C string.
    char* copy = static_cast<char*>(CLib::MAlloc(n + 1, 1));
    std::memcpy(copy, buffer.Start(), std::size_t(n));
    copy[n] = 0;
    return PotString(Pot(factory->MakeStringOwner(copy, n)));
}

PotString PotToString(const Pot& value, bool withHeader) {
    // With withHeader false, the text comes without the header line.
    return PotToText(value, withHeader ? 0 : cAnyPrettyNoHeader);
}

void PotToStream(const Pot& value, OStream& stream, int flags) {
    PotString text = PotToText(value, flags);
    stream.Put(cTypeText, text.AsString());
}

Pot PotFromStream(IStream& stream, PotContextImpl* context) {
    PotReadErrors errors;
    Pot value = PotReader::Read(stream, context, &errors);
    // Any reported read error wins: the caller gets the error message value, not the partly read
    // value.
    Pot message = errors.Message();
    if (!message.IsNull())
        return message;
    return value;
}

Pot PotFromText(const char* text, PotContextImpl* context) {
    if (text == nullptr)
        return Pot();
    // A text that starts with the PBF header bytes is decoded as PBF; any other text is parsed as
    // pretty text over its full strlen length.
    if (PbfIsEncoded(text))
        return PbfDecode(text, context);
    int n = int(std::strlen(text));
    IStream stream(n, const_cast<char*>(text));
    return PotFromStream(stream, context);
}

PotString PotReadWholeStream(IStream& stream) {
    // For example, a 10000-byte stream goes like this. The first read fills 4096 bytes, so the
    // buffer grows to 8193 and the next read adds 4096. The size becomes 8192 and the buffer is
    // full again, so it grows to 16385 and the last read adds 1808. Then 10000 is not 16384, which
    // ends the loop.
    long size = 4096;
    char* buffer = static_cast<char*>(CLib::MAlloc(size + 1, 1));
    long filled = stream.Read(buffer, size);
    // A failed first read counts as an empty text.
    if (filled < 0)
        filled = 0;
    // While a read fills its whole request, double the buffer and go on, up
    // to the largest text a file may hold.
    while (filled == size && size <= kPotMaxFileSize) {
        buffer = static_cast<char*>(CLib::ReAlloc(buffer, 2 * size + 1));
        long n = stream.Read(buffer + size, size);
        if (n > 0)
            filled += n;
        size *= 2;
    }
    // Each growth keeps one byte beyond size, so the terminator always fits after the filled
    // bytes.
    buffer[filled] = 0;
    return PotString(Pot(PotImplFactory::Instance()->MakeStringOwner(buffer, int(filled))));
}

namespace {

PotString& DebugText() {
    // The text is made once and never freed, so the pointer PotDebugText returns stays valid until
    // the next call.
    static PotString* text = new PotString();
    return *text;
}

}  // namespace

const char* PotDebugText(const Pot& value) {
    PotString text = PotToText(value, cAnyPrettyNoHeader | cAnyPrettyNils | cAnyPrettyErrors);
    std::fwrite(text.AsString(), 1, std::size_t(text.Length()), stderr);
    // The whole text has already gone to stderr. Only its first 80 characters are kept, in one
    // shared text that the next call replaces.
    DebugText() = text.GetSub(0, 80);
    return DebugText().AsString();
}

const char* PotImplDebugText(PotImpl* object) { return PotDebugText(Pot(object)); }

void PotPrintHook(char* buffer, std::size_t size, const void* value, int, bool isPointer) {
    // Nothing is written for a pointer value or for a buffer with room for fewer than 2 bytes.
    if (isPointer || buffer == nullptr || size < 2)
        return;
    PotString text = PotToString(*static_cast<const Pot*>(value), false);
    std::size_t n = std::size_t(text.Length());
    // Two bytes are held back, so a 10-byte buffer receives at most 8 characters plus the
    // terminator.
    if (n > size - 2)
        n = size - 2;
    std::memcpy(buffer, text.AsString(), n);
    buffer[n] = 0;
}

const char* StdPotImpl::AsString() const {
    // One process-wide text, replaced by the next call.
    static PotString* text = new PotString();
    // A handle on an object that no handle holds would delete it on release.
    if (const_cast<StdPotImpl*>(this)->pot_RefCnt() <= 0)
        return "";
    *text = PotToString(Pot(const_cast<StdPotImpl*>(this)), false);
    return text->AsString();
}
