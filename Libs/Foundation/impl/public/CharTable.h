#pragma once

// The Latin-1 character table: classes, glyph names and digit values for the
// end-of-file value -1 and the codes 0 to 255.

enum CharClassBits {
    eCharUpper = 0x1,
    eCharLower = 0x2,
    eCharDigit = 0x4,
    eCharSpace = 0x8,      // tab, newline, vertical tab, form feed, return, blank
    eCharPunct = 0x10,
    eCharControl = 0x20,
    eCharHexDigit = 0x40,
    eCharBlank = 0x80,
    eCharIdent = 0x100,    // identifier character other than letters and digits
    eCharAscii = 0x200,
    eCharBreak = 0x400     // NUL, '-', white space and the blank
};

// Class bits of a code (-1 to 255; 0 outside).
int CharClass(int code);
bool CharIs(int code, int bits);
// 0-9 for digits, 10-15 for A-F and a-f, 0 otherwise.
int CharDigitValue(int code);
// Glyph name of codes -1 to 254, or null.
const char* CharName(int code);
// Table position (code + 1, 1..256) of the first entry with that name, or -1.
int CharByName(const char* name);
