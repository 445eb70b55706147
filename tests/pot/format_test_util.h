/*
 * Helpers for the value-format tests: the factory singleton, a hex view of byte strings, and
 * builders of arrays and dictionaries from lists in order.
 */
#pragma once

// Helpers of the value-format tests.
#include <string>

#include "Pot.h"
#include "PotImplFactory.h"

inline PotImplFactory* F() { return PotImplFactory::Instance(); }

// Bytes as "F1 51 01 FF ..." (upper-case hex, one blank between).
inline std::string Hex(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        // High nibble, then low nibble, so byte 241 gives F1.
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

inline PotArray ArrayOf(std::initializer_list<Pot> items) {
    // A factory-made array of capacity 1, filled in list order.
    PotArray a(Pot(F()->MakeArray(1)));
    for (const Pot& p : items) a.Append(p);
    return a;
}

inline PotDict DictOf(std::initializer_list<std::pair<const char*, Pot>> slots) {
    PotDict d;
    for (auto& s : slots) d.AtSlotPut(PotSlot(s.first), s.second);
    return d;
}
