// LZW filters: codes of 9 to 12 bits packed most significant bit first;
// 256 clears the table, 257 ends the data, 258 is the first free code.
#include <climits>
#include <cstdio>
#include <cstring>

#include "Filters.h"

LzwEncoder::LzwEncoder() {
    entries = static_cast<unsigned*>(ZeroFilledAlloc(sizeof(unsigned) * kTableSize));
    ClearTable();
}

LzwEncoder::~LzwEncoder() {
    ZeroFilledFree(entries);
}

void LzwEncoder::ClearTable() {
    for (int i = 0; i < kTableSize; i++) entries[i] = kEmpty;
    nextFree = kFirstFree;
}

bool LzwEncoder::FlushPacked() {
    bool ok = packedCount == 0 || EmitBytes(reinterpret_cast<const char*>(packed), packedCount);
    packedCount = 0;
    return ok;
}

// The decoder adds an entry one code later than the encoder and grows its
// width when its next free code exceeds 2^width - 2: the encoder grows on the
// same condition, also right before a clear code and before the end code.
static bool DecoderWidens(int nextFree, int width) { return nextFree > (1 << width) - 2 && width < LzwFilter::kMaxBits; }

long LzwEncoder::Write(const char* bytes, long n) {
    if (closed) return -1;
    if (!started) {
        started = true;
        if (!PutCode(kClear)) return -1;
        sinceClear = 0;
    }
    const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes);
    // The table and the current prefix in locals: stores into the table
    // cannot then be taken to change them.
    unsigned* const table = entries;
    const long start = inCount;
    int prefix = previous;
    long i = 0;
    if (prefix < 0 && n > 0) prefix = in[i++];
    for (; i < n; i++) {
        int byte = in[i];
        // The string (prefix, byte) in the table: its code, or the free
        // slot where it goes. An entry holds the code above the 20-bit key.
        unsigned key = unsigned(prefix) + (unsigned(byte) << 12);
        int slot = (byte << 4) ^ prefix;
        unsigned e = table[slot];
        if ((e & kKeyMask) == key && e != kEmpty) {
            prefix = int(e >> 20);
            continue;
        }
        if (e != kEmpty) {
            int step = slot == 0 ? 1 : kTableSize - slot;
            do {
                slot -= step;
                if (slot < 0) slot += kTableSize;
                e = table[slot];
            } while ((e & kKeyMask) != key && e != kEmpty);
            if (e != kEmpty) {
                prefix = int(e >> 20);
                continue;
            }
        }
        inCount = start + i + 1;
        previous = byte;
        if (!PutCode(prefix)) return -1;
        prefix = byte;
        sinceClear++;
        table[slot] = key | unsigned(nextFree++) << 20;
        bool clear = nextFree >= 4094;
        if (!clear && inCount >= checkpoint) {
            checkpoint += 10000;
            long ratio;
            if (inCount >= 0x800000) ratio = outBits < 256 ? LONG_MAX : inCount / (outBits / 256);
            else ratio = outBits > 0 ? inCount * 256 / outBits : LONG_MAX;
            if (ratio > bestRatio) bestRatio = ratio;
            else clear = true;
        }
        if (clear) {
            if (nextFree > (1 << width) - 1 && width < kMaxBits) width++;
            if (!PutCode(kClear)) return -1;
            ClearTable();
            width = 9;
            bestRatio = 0;
            sinceClear = 0;
        } else if (nextFree > (1 << width) - 1) {
            if (width >= kMaxBits) std::fputs("oops, lzw_nbits > BITS_MAX\n", stderr);
            else width++;
        }
    }
    previous = prefix;
    inCount = start + n;
    return FlushPacked() ? n : -1;
}

void LzwEncoder::Close() {
    if (closed) return;
    if (!started) {
        started = true;
        PutCode(kClear);
        sinceClear = 0;
    }
    closed = true;
    if (previous >= 0) {
        PutCode(previous);
        // The decoder enters one more string for this code unless it is the
        // first after a clear.
        if (sinceClear > 0 && DecoderWidens(nextFree, width)) width++;
    }
    PutCode(kEnd);
    if (bitCount > 0) packed[packedCount++] = (unsigned char)(bitBuffer << (8 - bitCount));
    bitCount = 0;
    FlushPacked();
}

LzwDecoder::LzwDecoder() {
    prefix = static_cast<unsigned short*>(ZeroFilledAlloc(sizeof(unsigned short) * kTableSize));
    suffix = static_cast<unsigned char*>(ZeroFilledAlloc(kTableSize));
    stack = static_cast<unsigned char*>(ZeroFilledAlloc(kTableSize));
}

LzwDecoder::~LzwDecoder() {
    ZeroFilledFree(prefix);
    ZeroFilledFree(suffix);
    ZeroFilledFree(stack);
}

int LzwDecoder::GetCode() {
    while (bitCount < width) {
        int c = Fetch();
        if (c == EOF) return kEnd;
        bitBuffer = (bitBuffer << 8 | unsigned(c)) & 0xFFFFFFul;
        bitCount += 8;
    }
    bitCount -= width;
    return int(bitBuffer >> bitCount) & ((1 << width) - 1);
}

long LzwDecoder::Read(char* buffer, long n) {
    long out = 0;
    while (out < n) {
        if (top > 0) {
            buffer[out++] = char(stack[--top]);
            continue;
        }
        if (ended) break;
        int code = GetCode();
        if (code == kEnd) {
            ended = true;
            break;
        }
        if (code == kClear) {
            nextFree = kFirstFree;
            width = 9;
            previous = -1;
            continue;
        }
        int current = code;
        if (previous < 0) {
            // The first code after a clear stands for one byte.
            if (code > 255) {
                ended = true;
                break;
            }
            firstByte = code;
            previous = code;
            buffer[out++] = char(code);
            continue;
        }
        if (code >= nextFree) {
            // The previous string followed by its own first byte.
            stack[top++] = (unsigned char)firstByte;
            code = previous;
        }
        while (code > 255 && top < kTableSize - 1) {
            stack[top++] = suffix[code];
            code = prefix[code];
        }
        if (code > 255) {
            ended = true;
            break;
        }
        firstByte = code;
        stack[top++] = (unsigned char)code;
        if (nextFree <= 4094 && nextFree < kTableSize) {
            prefix[nextFree] = (unsigned short)previous;
            suffix[nextFree] = (unsigned char)firstByte;
            nextFree++;
            if (DecoderWidens(nextFree, width)) width++;
        }
        previous = current;
    }
    return out > 0 ? out : -1;
}
