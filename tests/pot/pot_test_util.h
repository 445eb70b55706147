#pragma once

// Helpers shared by the value library's tests.
#include <string>

#include "Pot.h"
#include "PotImpl.h"

// The references an object holds (the shared objects and plain PotImpls
// answer their own figures).
inline int RefsOf(const Pot& value) { return value.Impl() ? value.Impl()->pot_RefCnt() : 0; }

inline std::string Text(const Pot& value) { return value.AsString(); }

// The texts of an array's elements joined with '|' (null elements as "~").
inline std::string Texts(const Pot& array) {
    std::string out;
    for (int i = 0; i < array.Len(); i++) {
        if (i) out += '|';
        Pot e = array.At(i);
        out += e.Impl() == nullptr ? std::string("~") : std::string(e.AsString());
    }
    return out;
}
