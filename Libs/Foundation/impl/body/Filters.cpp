// Stream filters: ASCII85, hexadecimal, run length and string literals.
// (LZW lives in Lzw.cpp.)
#include "Filters.h"

#include <cstdio>
#include <cstring>

#include "CharTable.h"
#include "Strings.h"

namespace {

// Lowercase digits indexed by a value from 0 to 15; the hex encoder and the \x escapes of the
// string literal encoder both take nibbles from it.
const char kHexDigits[] = "0123456789abcdef";

// A 7-bit letter, digit, punctuation character or blank of the character table.
bool IsPlain(int c) {
    // EOF and bytes of 128 or more fail the range test before the table is consulted.
    return c == ' ' || (c >= 0 && c < 128 && CharIs(c, eCharUpper | eCharLower | eCharDigit | eCharPunct));
}

// Returns -1 for anything but a hex digit, EOF included.
int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// ---- ASCII85 ---------------------------------------------------------------

namespace {
// Powers of 85, least first, for splitting a group into five digits.
const unsigned kPow85[5] = {1, 85, 7225, 614125, 52200625};
}

// Digits are offset by 33, and four zero bytes become 'z'. A final group of k bytes, left-aligned
// by Close, writes k+1 digits, so byte 0x41 alone gives two.
bool Ascii85Encoder::PutGroup(int bytesInGroup) {
    if (bytesInGroup == 4 && groupValue == 0) {
        if (!Emit('z')) return false;
        column++;
    } else {
        char digits[5];
        unsigned v = groupValue;
        for (int i = 4; i >= 0; i--) {
            digits[4 - i] = char(v / kPow85[i] + 33);
            v %= kPow85[i];
        }
        int count = bytesInGroup == 4 ? 5 : bytesInGroup + 1;
        if (!EmitBytes(digits, count)) return false;
        column += count;
    }
    if (column > 79) {
        if (!Emit('\n')) return false;
        column = 0;
    }
    return true;
}

// A remainder of one to three bytes waits in groupValue and groupCount for the next call or for
// Close.
long Ascii85Encoder::Write(const char* bytes, long n) {
    for (long i = 0; i < n; i++) {
        groupValue = (groupValue << 8) | (unsigned char)bytes[i];
        if (++groupCount == 4) {
            if (!PutGroup(4)) return -1;
            groupCount = 0;
            groupValue = 0;
        }
    }
    return n;
}

// Runs once. A partial group of k bytes is shifted into the high bits, e.g. by 16 for two bytes,
// before "~>" ends the data.
void Ascii85Encoder::Close() {
    if (finished) return;
    finished = true;
    if (groupCount > 0) {
        int k = groupCount;
        groupValue <<= 8 * (4 - k);
        PutGroup(k);
        groupCount = 0;
    }
    EmitBytes("~>", 2);
}

// Characters outside '!'..'u' and a '~' without '>' are skipped, and 'z' counts only at a group's
// start. A final group of 2 to 4 digits yields one byte fewer than it has digits.
bool Ascii85Decoder::NextGroup() {
    if (finished) return false;
    unsigned value = 0;
    int k = 0;
    for (;;) {
        int c = Fetch();
        if (c == EOF) {
            finished = true;
            break;
        }
        if (c == 'z') {
            if (k == 0) {
                std::memset(group, 0, 4);
                groupCount = 4;
                byteIndex = 0;
                return true;
            }
            std::fputs("z inside 5-tuple\n", stderr);
            continue;
        }
        if (c == '~') {
            if (Look() == '>') {
                Fetch();
                finished = true;
                break;
            }
            continue;
        }
        if (c < '!' || c > 'u') continue;
        value = value * 85 + unsigned(c - 33);
        if (++k == 5) {
            for (int i = 0; i < 4; i++) group[i] = (unsigned char)(value >> (24 - 8 * i));
            groupCount = 4;
            byteIndex = 0;
            return true;
        }
    }
    if (k == 1) std::fputs("final partial 5-tuple contains only one character\n", stderr);
    if (k < 2) return false;
    for (int i = k; i < 5; i++) value = value * 85 + 255;
    for (int i = 0; i < 4; i++) group[i] = (unsigned char)(value >> (24 - 8 * i));
    groupCount = k - 1;
    byteIndex = 0;
    return true;
}

// Refills through NextGroup when groupCount reaches zero; -1 means no byte was available.
long Ascii85Decoder::Read(char* buffer, long n) {
    long out = 0;
    while (out < n) {
        if (groupCount == 0 && !NextGroup()) break;
        buffer[out++] = char(group[byteIndex++]);
        groupCount--;
    }
    return out > 0 ? out : -1;
}

// ---- hexadecimal -----------------------------------------------------------

TerminatedFilter::TerminatedFilter(const char* text) : terminator(text ? StrSave(text) : nullptr) {}

TerminatedFilter::~TerminatedFilter() { ZeroFilledFree(terminator); }

// A newline follows every 40 bytes, and lineBytes carries the count across calls.
long HexEncoder::Write(const char* bytes, long n) {
    // Digits gather in a local block that goes out in one piece.
    char out[8192];
    int used = 0;
    for (long i = 0; i < n; i++) {
        unsigned char b = (unsigned char)bytes[i];
        out[used++] = kHexDigits[b >> 4];
        out[used++] = kHexDigits[b & 15];
        if (++lineBytes == 40) {
            lineBytes = 0;
            out[used++] = '\n';
        }
        // A byte adds at most three characters, so flushing once used passes 8189 never overflows:
        // 8189 plus three is exactly 8192.
        if (used > int(sizeof out) - 3) {
            if (!EmitBytes(out, used)) return -1;
            used = 0;
        }
    }
    if (used > 0 && !EmitBytes(out, used)) return -1;
    return n;
}

// Runs once and writes the terminator text, if any.
void HexEncoder::Close() {
    if (done) return;
    done = true;
    if (terminator) EmitBytes(terminator, long(std::strlen(terminator)));
}

// Without a terminator, characters are peeked and consumed only as digits or white space, so the
// first other character ends the data and stays unread. With a terminator, every character is
// consumed and non-digits advance match.
long HexDecoder::Read(char* buffer, long n) {
    long out = 0;
    int high = -1;
    while (out < n && !done) {
        int c = terminator ? Fetch() : Look();
        if (c == EOF) {
            done = true;
            break;
        }
        int v = HexValue(c);
        if (v >= 0) {
            if (!terminator) Fetch();
            match = 0;
            if (high < 0) {
                high = v;
            } else {
                buffer[out++] = char(high << 4 | v);
                high = -1;
            }
            continue;
        }
        if (terminator) {
            // For terminator ">>", the input ">x>>" moves match to 1, 0, 1, 2 and then ends.
            if (c != terminator[match]) match = c == terminator[0] ? 1 : 0;
            else match++;
            if (terminator[match] == '\0') done = true;
        } else if (CharIs(c, eCharSpace)) {
            Fetch();
        } else {
            done = true;
        }
    }
    // A digit without its partner at the end of the data is dropped; a read
    // never stops mid-pair, since it ends right after a byte is complete.
    return out > 0 ? out : -1;
}

// ---- run length ------------------------------------------------------------

bool RunLengthEncoder::WriteBlock() {
    // A run goes out as 257-repeat followed by the byte, so five copies give 252. Literals go out
    // as fill-1 followed by the bytes. The counters reset even when the write fails.
    if (fill == 0) return true;
    bool ok;
    if (repeat > 1) {
        ok = Emit(257 - repeat) && Emit(block[0]);
    } else {
        ok = Emit(fill - 1) && EmitBytes(reinterpret_cast<const char*>(block), fill);
    }
    fill = 0;
    repeat = 0;
    return ok;
}

// repeat is 1 while literals gather, 2 or more during a run and 0 after a flush. Runs and literal
// blocks both stop at 128.
long RunLengthEncoder::Write(const char* bytes, long n) {
    for (long i = 0; i < n; i++) {
        unsigned char b = (unsigned char)bytes[i];
        if (fill > 0 && b == block[fill - 1]) {
            if (repeat <= 1) {
                // A run starts: what stands before it goes out as a literal.
                if (fill > 1) {
                    // Literals A B followed by B give literal A and a run of two B.
                    fill--;
                    repeat = 0;
                    if (!WriteBlock()) return -1;
                    block[0] = b;
                    fill = 1;
                }
                repeat = 2;
            } else if (++repeat == 128) {
                if (!WriteBlock()) return -1;
            }
            continue;
        }
        // A different byte ends a pending run before it starts new literals.
        if (repeat >= 2 && !WriteBlock()) return -1;
        block[fill++] = b;
        repeat = 1;
        if (fill == 128) {
            repeat = 0;
            if (!WriteBlock()) return -1;
        }
    }
    return n;
}

// Runs once; the end byte 128 follows only if the last block went out.
void RunLengthEncoder::Close() {
    if (closed) return;
    closed = true;
    if (WriteBlock()) Emit(128);
}

// left is -1 after the end. By default a length byte L below 128 brings L+1 literals, and L above
// 128 brings a run of 257-L copies, so 254 then 'x' gives three 'x'; 128 ends the data. With
// variant set, L below 128 brings L+1 copies and higher L brings L-127 literals.
long RunLengthDecoder::Read(char* buffer, long n) {
    long out = 0;
    while (out < n) {
        if (left < 0) break;
        if (left == 0) {
            int len = Fetch();
            if (len == EOF || (!variant && len == 128)) {
                left = -1;
                break;
            }
            if (!variant) {
                repeats = len > 128;
                left = repeats ? 257 - len : len + 1;
            } else {
                repeats = len < 128;
                left = repeats ? len + 1 : len - 127;
            }
            if (repeats) {
                byte = Fetch();
                if (byte == EOF) {
                    left = -1;
                    break;
                }
            }
        }
        if (repeats) {
            buffer[out++] = char(byte);
        } else {
            int c = Fetch();
            if (c == EOF) {
                left = -1;
                break;
            }
            buffer[out++] = char(c);
        }
        left--;
    }
    return out > 0 ? out : -1;
}

// ---- string literals -------------------------------------------------------

long StringLiteralEncoder::Write(const char* bytes, long n) {
    // Six control characters get letter escapes, and quotes and the backslash get a backslash in
    // front. Plain characters other than braces pass as they are. Every other byte becomes \x and
    // two lowercase digits, e.g. 0xE9 as \xe9.
    for (long i = 0; i < n; i++) {
        unsigned char b = (unsigned char)bytes[i];
        char out[5];
        int len = 0;
        char named = 0;
        switch (b) {
        case '\b': named = 'b'; break;
        case '\t': named = 't'; break;
        case '\n': named = 'n'; break;
        case '\v': named = 'v'; break;
        case '\f': named = 'f'; break;
        case '\r': named = 'r'; break;
        default: break;
        }
        if (named) {
            out[len++] = '\\';
            out[len++] = named;
        } else if (b == '"' || b == '\'' || b == '\\') {
            out[len++] = '\\';
            out[len++] = char(b);
        } else if (b != '{' && b != '}' && IsPlain(b)) {
            out[len++] = char(b);
        } else {
            out[len++] = '\\';
            out[len++] = 'x';
            out[len++] = kHexDigits[b >> 4];
            out[len++] = kHexDigits[b & 15];
        }
        if (!EmitBytes(out, len)) return -1;
        column += len;
    }
    return n;
}

void StringLiteralEncoder::Close() {
    if (done) return;
    done = true;
    Emit('"');
}

// Stops at an unescaped double quote or at end of input, and drops unescaped characters that are
// not plain. After a backslash, an unknown character stands for itself.
long StringLiteralDecoder::Read(char* buffer, long n) {
    long out = 0;
    while (out < n && !done) {
        int c = Fetch();
        if (c == EOF || c == '"') {
            done = true;
            break;
        }
        if (c != '\\') {
            if (IsPlain(c)) buffer[out++] = char(c);
            continue;
        }
        c = Fetch();
        switch (c) {
        case EOF:
            done = true;
            continue;
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'v': c = '\v'; break;
        case 'x': {
            int v = 0;
            // Look leaves a non-digit unread, so "\x4g" yields byte 4 and then 'g'; a \x with no
            // digits yields 0.
            for (int digits = 0; digits < 2 && HexValue(Look()) >= 0; digits++) v = v * 16 + HexValue(Fetch());
            c = v;
            break;
        }
        default: break;
        }
        buffer[out++] = char(c);
    }
    return out > 0 ? out : -1;
}
