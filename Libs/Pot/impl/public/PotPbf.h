#pragma once

#include <cstddef>
#include <string>

#include "Pot.h"

class RefCounted;

// PBF, the compact byte form of a value tree: a four-byte header, one item,
// and a terminating NUL. The encoding never contains a zero byte.

// Item codes (the low six bits of a tag byte).
enum PbfCode : int {
    cPBF_null = 1,
    cPBF_bool = 2,
    cPBF_int_0 = 3,
    cPBF_int_8 = 4,
    cPBF_int_16 = 5,
    cPBF_int_24 = 6,
    cPBF_int_32 = 7,
    cPBF_double_ascii = 12,
    cPBF_string = 14,
    cPBF_array = 15,
    cPBF_append = 16,
    cPBF_dict = 17,
    cPBF_put = 18,
    cPBF_frame = 19,
    cPBF_frameput = 20,
    cPBF_framedesc = 21,
    cPBF_framedescput = 22,
    cPBF_ref = 23
};

// The encoding of the value, header and terminator included, in a block from
// CLib's allocator that the caller frees; *length (when given) receives the
// bytes before the terminator. None when the value nests deeper than
// kPotMaxNesting.
char* PbfEncode(const Pot& value, std::size_t* length = nullptr);

// The decoded value, or the null handle. Frames are made in the context, or without one. Reading is bounded by
// the text's NUL, or by length bytes when length >= 0; input the encoder never
// writes stops the decode and, when error is given, describes why there.
Pot PbfDecode(const char* text, RefCounted* context);
Pot PbfDecode(const char* text, long length, RefCounted* context, std::string* error);

// The magic test: 0xF1, then a byte whose high four bits are 0x5.
bool PbfIsEncoded(const char* text);

// A listing of an encoding on standard output (a debugging aid).
void PbfDump(const char* buffer);
// The same listing into a text.
std::string PbfDumpText(const char* buffer);

// Containers nest at most this deep in every reader and in the encoder: they
// recurse, and so does the destruction of a decoded tree.
constexpr int kPotMaxNesting = 1000;
