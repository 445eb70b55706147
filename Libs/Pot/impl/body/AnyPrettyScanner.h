#pragma once

// Between the generated AnyPrettyIO scanner and its reader.
#include <cstdlib>

struct AnyPrettyScanState {
    long position = 0;   // offset just past the last match
    long start = 0;      // offset of the last match
};

enum AnyPrettyTok {
    AnyPrettyTokEnd = 0,
    AnyPrettyTokNil = 1,
    AnyPrettyTokIdent = 2,
    AnyPrettyTokString = 3,
    AnyPrettyTokInt = 4,
    AnyPrettyTokFloat = 5,
    AnyPrettyTokBool = 6,
    AnyPrettyTokUnterminatedLF = 7,
    AnyPrettyTokUnterminatedEnd = 8,
    AnyPrettyTokChar = 9,
    AnyPrettyTokNul = 10
};
