// The Latin-1 character table (entry 0 for end of file, entry c + 1 for code c).
#include "CharTable.h"

#include <cstring>

namespace {

// PostScript glyph names of ISO Latin-1 (ISOLatin1Encoding) for 32..126 and
// 160..255; other codes have none.
const char* const kNames32[95] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",
    "parenleft", "parenright", "asterisk", "plus", "comma", "minus", "period", "slash",
    "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
    "colon", "semicolon", "less", "equal", "greater", "question", "at",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S",
    "T", "U", "V", "W", "X", "Y", "Z",
    "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "quoteleft",
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s",
    "t", "u", "v", "w", "x", "y", "z",
    "braceleft", "bar", "braceright", "asciitilde"};

// Code 160 also carries the name "space", so two entries share that name.
const char* const kNames160[96] = {
    "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered", "macron",
    "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered",
    "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters",
    "questiondown",
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
    "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis",
    "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply",
    "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",
    "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",
    "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis",
    "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide",
    "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis"};

// One table slot holds the class bits from ClassOf, the glyph name or null, and the hex digit
// value (0 for non-digits).
struct Entry {
    int bits;
    const char* name;
    int digit;
};

// Example: 'A' gets upper, hex digit and ascii; 0xD7 counts as punctuation rather than upper; 0xDF
// counts as lower. Negative codes, which includes the end-of-file entry, get no bits at all.
int ClassOf(int c) {
    int bits = 0;
    if (c < 0) return 0;
    bool upper = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    bool lower = (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7);
    bool digit = c >= '0' && c <= '9';
    bool space = c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
    bool control = c < 32 || (c >= 127 && c < 160);
    bool printable7 = c > 32 && c < 127;
    bool punct = (printable7 && !upper && !lower && !digit) || (c >= 0xA1 && c <= 0xBF) || c == 0xD7 || c == 0xF7;
    bool hex = digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (upper) bits |= eCharUpper;
    if (lower) bits |= eCharLower;
    if (digit) bits |= eCharDigit;
    if (space) bits |= eCharSpace;
    if (punct) bits |= eCharPunct;
    if (control) bits |= eCharControl;
    if (hex) bits |= eCharHexDigit;
    if (c == ' ') bits |= eCharBlank;
    if (c == '_') bits |= eCharIdent;
    if (c < 128) bits |= eCharAscii;
    // The break class holds NUL, the hyphen and every space character.
    if (c == 0 || c == '-' || space) bits |= eCharBreak;
    return bits;
}

struct Table {
    Entry e[257];
    // Slot i describes code i - 1. So slot 0 (code -1) has bits 0, no name and digit 0, and slot
    // 66 describes 'A', whose digit is 10.
    Table() {
        for (int i = 0; i < 257; i++) {
            int c = i - 1;
            e[i].bits = ClassOf(c);
            e[i].name = (c >= 32 && c <= 126) ? kNames32[c - 32] : (c >= 160 ? kNames160[c - 160] : nullptr);
            e[i].digit = (c >= '0' && c <= '9') ? c - '0'
                         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                         : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : 0;
        }
    }
};

// Built on first use, so callers from other files' static initialisers see it.
const Table& TheTable() {
    // A function-local static is built once; concurrent first callers wait for that construction
    // under C++11 rules.
    static const Table table;
    return table;
}

}  // namespace

// Codes outside -1..255 have no class and give 0. Code -1 reads slot 0.
int CharClass(int code) {
    if (code < -1 || code > 255) return 0;
    return TheTable().e[code + 1].bits;
}

// True when the code has any one of the given bits, not all of them: CharIs('7', eCharDigit |
// eCharUpper) is true.
bool CharIs(int code, int bits) { return (CharClass(code) & bits) != 0; }

int CharDigitValue(int code) {
    if (code < -1 || code > 255) return 0;
    return TheTable().e[code + 1].digit;
}

const char* CharName(int code) {
    if (code < -1 || code > 254) return nullptr;
    return TheTable().e[code + 1].name;
}

// This is a linear scan that returns the slot index of the first entry whose name matches. For
// "space", the entry for code 32 is found before the one for code 160.
int CharByName(const char* name) {
    if (name == nullptr) return -1;
    const Table& t = TheTable();
    for (int i = 0; i < 257; i++)
        if (t.e[i].name && std::strcmp(t.e[i].name, name) == 0) return i;
    return -1;
}
