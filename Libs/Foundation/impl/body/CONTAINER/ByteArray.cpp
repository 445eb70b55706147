// ET_ByteArray: a counted byte buffer compared and hashed as a C string.

#include <cstdint>
#include <cstring>

#include "Stream.h"
#include "ByteArray.h"

ET_DEFINE_CLASS(ET_ByteArray, Object, "Libs/Foundation/impl/body/CONTAINER/ByteArray",
                "Libs/Foundation/impl/public/ByteArray", __LINE__, 7, false)

static unsigned char* NewBytes(int n)
{
    return static_cast<unsigned char*>(ZeroFilledAlloc(size_t(n)));
}

// Null data or a zero length gives an empty 10-byte buffer. A negative length reads data as a C
// string and copies it with its NUL: "abc" with -1 gives size 4.
ET_ByteArray::ET_ByteArray(const void* data, int length)
{
    if (!data || length == 0) {
        size = 10;
        bytes = NewBytes(size);
        return;
    }
    size = length < 0 ? int(std::strlen(static_cast<const char*>(data))) + 1 : length;
    bytes = NewBytes(size);
    std::memcpy(bytes, data, size_t(size));
}

ET_ByteArray::ET_ByteArray(int n)
{
    // A count of zero or less gives 10 bytes.
    size = n > 0 ? n : 10;
    bytes = NewBytes(size);
}

ET_ByteArray::~ET_ByteArray()
{
    ZeroFilledFree(bytes);
    bytes = nullptr;
}

void ET_ByteArray::CloneStateFrom(const ET_ByteArray& src)
{
    // Frees the old bytes first. A source without bytes leaves bytes null but still copies its
    // size.
    ZeroFilledFree(bytes);
    bytes = nullptr;
    size = src.size;
    if (src.bytes && size > 0) {
        bytes = NewBytes(size);
        std::memcpy(bytes, src.bytes, size_t(size));
    }
}

int ET_ByteArray::TextLength() const
{
    // Length up to the first NUL, or size when there is none: a 10-byte array that holds "ab"
    // gives 2.
    if (!bytes) return 0;
    const void* nul = std::memchr(bytes, 0, size_t(size));
    return nul ? int(static_cast<const unsigned char*>(nul) - bytes) : size;
}

unsigned ET_ByteArray::Hash() const
{
    // Texts that IsEqual finds equal have equal lengths, so hashing the length keeps Hash
    // consistent with IsEqual.
    return unsigned(TextLength());
}

// strcmp of two byte arrays read as C strings; the end of an array without a
// NUL counts as its end of text.
static int CompareTexts(const unsigned char* a, int la, const unsigned char* b, int lb)
{
    // The common prefix decides first, then length: "ab" against "abc" gives 2 - 3 = -1.
    int n = la < lb ? la : lb;
    int c = n > 0 ? std::memcmp(a, b, size_t(n)) : 0;
    if (c != 0) return c;
    return la - lb;
}

bool ET_ByteArray::IsEqual(const Object* other) const
{
    // Takes any ET_ByteArray or subclass. Bytes after the first NUL are ignored.
    if (!other || !other->IsA()->InheritsFrom(ClassRecord())) return false;
    const ET_ByteArray* o = static_cast<const ET_ByteArray*>(other);
    return CompareTexts(bytes, TextLength(), o->bytes, o->TextLength()) == 0;
}

int ET_ByteArray::Compare(const Object* other) const
{
    const ET_ByteArray* o = static_cast<const ET_ByteArray*>(Guard(const_cast<Object*>(other), ClassRecord()));
    // When Guard gives null, the result is 0, the same as for equal texts.
    if (!o) return 0;
    return CompareTexts(bytes, TextLength(), o->bytes, o->TextLength());
}

void ET_ByteArray::InspectorString(char* buffer, int length) const
{
    if (!buffer || length <= 0) return;
    int n = TextLength();
    // Cut so that the NUL fits: a length of 1 gives "".
    if (n > length - 1) n = length - 1;
    if (n > 0) std::memcpy(buffer, bytes, size_t(n));
    buffer[n] = '\0';
}

void ET_ByteArray::AtPut(int i, unsigned char byte)
{
    // An out-of-range index is reported through Error, and the array is left unchanged.
    if (i < 0 || i >= size || !bytes) {
        Error("AtPut", "out of bounds %d size %d in 0x%x", i, size,
              unsigned(reinterpret_cast<std::uintptr_t>(this)));
        return;
    }
    bytes[i] = byte;
}

void ET_ByteArray::SetString(const char* text)
{
    if (!text) text = "";
    int n = int(std::strlen(text)) + 1;
    // The new buffer is filled before the old one is freed, so text may point into this array's
    // own bytes.
    unsigned char* fresh = NewBytes(n);
    std::memcpy(fresh, text, size_t(n));
    ZeroFilledFree(bytes);
    bytes = fresh;
    size = n;
}

void ET_ByteArray::ReplaceString(const char* text)
{
    SetString(text);
}

OStream& ET_ByteArray::PrintOn(OStream& os)
{
    Object::PrintOn(os);
    // Writes all size bytes, including any after the first NUL; a null buffer is written with
    // length -1.
    return os.PutString(reinterpret_cast<const char*>(bytes), bytes ? size : -1);
}

IStream& ET_ByteArray::ReadFrom(IStream& is)
{
    Object::ReadFrom(is);
    ZeroFilledFree(bytes);
    bytes = nullptr;
    size = 0;
    char* text = nullptr;
    int length = 0;
    is.GetString(&text, &length);
    // The buffer GetString produced becomes this array's storage, with its length as size.
    bytes = reinterpret_cast<unsigned char*>(text);
    size = text ? length : 0;
    return is;
}
