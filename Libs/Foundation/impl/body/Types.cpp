// Type descriptors of the built-in scalar types.
#include "Types.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Strings.h"

namespace {

constexpr const char* kPath = "Libs/Foundation/impl/body/Types";
constexpr int kMaxQuoted = 50;

// A character between single quotes, or a text (count characters, or up to
// its NUL for -1) between double quotes with at most 50 characters shown.
void PrintChar(char* buffer, std::size_t size, const void* value, int count, bool isPointer) {
    // A null value prints as empty quotes of the matching kind.
    if (value == nullptr) {
        std::snprintf(buffer, size, isPointer ? "\"\"" : "''");
        return;
    }
    // esc holds one CharEscape result of at most 5 bytes.
    char esc[8];
    if (!isPointer) {
        CharEscape(*static_cast<const unsigned char*>(value), esc);
        std::snprintf(buffer, size, "'%s'", esc);
        return;
    }
    const unsigned char* text = static_cast<const unsigned char*>(value);
    std::size_t len = count < 0 ? std::strlen(reinterpret_cast<const char*>(text)) : std::size_t(count);
    // For example a 60-character text shows its first 50 characters escaped, then the closing
    // quote, then "...".
    std::size_t shown = len > std::size_t(kMaxQuoted) ? std::size_t(kMaxQuoted) : len;
    std::size_t used = 0;
    // put appends as much of s as fits before the final NUL, so a long escape is cut instead of
    // overrunning buffer.
    auto put = [&](const char* s) {
        std::size_t n = std::strlen(s);
        if (size == 0 || used >= size - 1) return;
        if (n > size - 1 - used) n = size - 1 - used;
        std::memcpy(buffer + used, s, n);
        used += n;
    };
    put("\"");
    for (std::size_t i = 0; i < shown; i++) {
        CharEscape(text[i], esc);
        put(esc);
    }
    put("\"");
    if (len > shown) put("...");
    if (size > 0) buffer[used] = '\0';
}

// The value is copied out with memcpy, so it need not be aligned, and is widened to Shown to match
// the printf format. Pointers and null values leave buffer untouched.
template <class T, class Shown>
void PrintNumber(char* buffer, std::size_t size, const void* value, const char* fmt, bool isPointer) {
    if (isPointer || value == nullptr)
        return;
    T v;
    std::memcpy(&v, value, sizeof v);
    std::snprintf(buffer, size, fmt, Shown(v));
}

void PrintShort(char* b, std::size_t s, const void* v, int, bool p) { PrintNumber<int16_t, int>(b, s, v, "%d", p); }
void PrintInt(char* b, std::size_t s, const void* v, int, bool p) { PrintNumber<int32_t, int>(b, s, v, "%d", p); }
// "long" describes a 4-byte field.
void PrintLong(char* b, std::size_t s, const void* v, int, bool p) { PrintNumber<int32_t, long>(b, s, v, "%ld", p); }
void PrintFloat(char* b, std::size_t s, const void* v, int, bool p) { PrintNumber<float, double>(b, s, v, "%f", p); }
void PrintDouble(char* b, std::size_t s, const void* v, int, bool p) { PrintNumber<double, double>(b, s, v, "%f", p); }
void PrintUShort(char* b, std::size_t s, const void* v, int, bool p) {
    PrintNumber<uint16_t, unsigned>(b, s, v, "%u", p);
}
void PrintUInt(char* b, std::size_t s, const void* v, int, bool p) { PrintNumber<uint32_t, unsigned>(b, s, v, "%u", p); }
void PrintULong(char* b, std::size_t s, const void* v, int, bool p) {
    PrintNumber<uint32_t, unsigned long>(b, s, v, "%lu", p);
}
void PrintHex(char* b, std::size_t s, const void* v, int, bool p) { PrintNumber<uint32_t, unsigned>(b, s, v, "0x%x", p); }

void PrintBool(char* buffer, std::size_t size, const void* value, int, bool isPointer) {
    if (isPointer || value == nullptr)
        return;
    // Any non-zero first byte prints as true.
    std::snprintf(buffer, size, "%s", *static_cast<const unsigned char*>(value) ? "true" : "false");
}

// Registration order is that of the table of built-in types.
ET_Class gChar("char", 1, kPath, 27, PrintChar);
ET_Class gShort("short", 2, kPath, 37, PrintShort);
ET_Class gInt("int", 4, kPath, 44, PrintInt);
ET_Class gLong("long", 4, kPath, 51, PrintLong);
ET_Class gFloat("float", 4, kPath, 58, PrintFloat);
ET_Class gDouble("double", 8, kPath, 65, PrintDouble);
ET_Class gByte("byte", 1, kPath, 72, PrintChar);
ET_Class gUShort("u_short", 2, kPath, 82, PrintUShort);
ET_Class gUInt("u_int", 4, kPath, 89, PrintUInt);
ET_Class gULong("u_long", 4, kPath, 96, PrintULong);
ET_Class gBool("bool", 1, kPath, 103, PrintBool);
ET_Class gBoolByte("bool", 1, kPath, 110, PrintBool);
ET_Class gFlags("u_int", 1, kPath, 117, PrintHex);
ET_Class gEnum("enum", 1, kPath, 124, PrintHex);

}  // namespace

// Each accessor returns the address of a static descriptor, the same one on every call.
ET_Class* CharType() { return &gChar; }
ET_Class* ShortType() { return &gShort; }
ET_Class* IntType() { return &gInt; }
ET_Class* LongType() { return &gLong; }
ET_Class* FloatType() { return &gFloat; }
ET_Class* DoubleType() { return &gDouble; }
ET_Class* ByteType() { return &gByte; }
ET_Class* UShortType() { return &gUShort; }
ET_Class* UIntType() { return &gUInt; }
ET_Class* ULongType() { return &gULong; }
ET_Class* BoolType() { return &gBool; }
ET_Class* BoolByteType() { return &gBoolByte; }
ET_Class* FlagsType() { return &gFlags; }
ET_Class* EnumType() { return &gEnum; }

// The bit number is taken modulo 32: SetBit(0, 3) gives 8, and n 33 acts like 1.
unsigned SetBit(unsigned word, int n) { return word | (1u << (unsigned(n) & 31u)); }
unsigned ClearBit(unsigned word, int n) { return word & ~(1u << (unsigned(n) & 31u)); }
// Always yields 0 or 1.
int TestBit(unsigned word, int n) { return int((word >> (unsigned(n) & 31u)) & 1u); }
