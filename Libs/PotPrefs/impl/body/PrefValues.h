#pragma once

// Small tests and conversions on preference values, shared by the layer bodies.

#include <string>

#include "Pot.h"

// Structs, frames and frame descriptions all hold named slots.
inline bool IsDictLike(const Pot& v) {
    int t = v.Type();
    return t == ePotStruct || t == ePotFrame || t == ePotFrameDesc;
}

// The value's text; empty for a value that has none.
inline std::string PotText(const Pot& v) {
    const char* s = PotString(v).AsString();
    return s ? s : "";
}
