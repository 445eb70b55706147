#pragma once

// Values to text and bytes and back.
#include <cstddef>

#include "Pot.h"

class IStream;
class OStream;
class PotContextImpl;

// PBF bytes when flags has cAnyPrettyPbf, else AnyPrettyIO text (with its
// header line unless cAnyPrettyNoHeader); an error value when the value
// cannot be encoded.
PotString PotToText(const Pot& value, int flags);
PotString PotToString(const Pot& value, bool withHeader);
// PotToText as one NUL-terminated text item.
void PotToStream(const Pot& value, OStream& stream, int flags);
// A value read from a text; when the read reports, its message instead.
Pot PotFromText(const char* text, PotContextImpl* context);
Pot PotFromStream(IStream& stream, PotContextImpl* context);
// The rest of the stream as one string value.
PotString PotReadWholeStream(IStream& stream);
// Writes the value to standard error and answers its first 80 characters.
const char* PotDebugText(const Pot& value);
const char* PotImplDebugText(PotImpl* object);
// The class registry's printer of Pot values.
void PotPrintHook(char* buffer, std::size_t size, const void* value, int count, bool isPointer);
