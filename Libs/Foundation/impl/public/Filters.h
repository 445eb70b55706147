#pragma once

#include "StreamBuf.h"

// Stream filters: StreamBufs with a block of their own that sit in front of a
// next buffer. An encoder is pushed on an output stream (PushFilter): what the
// stream writes is encoded into the next buffer whenever the block is emptied,
// and Close writes the trailer when the filter is popped. A decoder is pushed
// on an input stream: its Read takes characters from the next buffer and
// delivers decoded bytes. Decoders stop at what they cannot read and never
// index outside their tables.

// A filter's block; the next buffer is set by PushFilter (or SetNext).
class FilterBuf : public StreamBuf {
public:
    FilterBuf() : StreamBuf(4096, nullptr, 0, true) {}
    // Whether writing into the next buffer failed at some point.
    bool Failed() const { return failed; }

protected:
    // One byte into the next buffer; false when it could not be stored.
    bool Emit(int c) { return Note(next && next->Store(c) != EOF); }
    bool EmitBytes(const char* bytes, long n) { return Note(next && next->PutBytes(bytes, n) == n); }
    bool Note(bool ok) {
        if (!ok) failed = true;
        return ok;
    }
    bool failed = false;
    // One byte from the next buffer, or EOF.
    int Fetch() { return next ? next->Take() : EOF; }
    int Look() { return next ? next->Peek() : EOF; }
};

// ASCII85 with the "z" shortcut and the "~>" end mark.
class StreamFilter : public FilterBuf {
protected:
    int column = 0;
    int groupCount = 0;
    unsigned groupValue = 0;
    bool finished = false;
};

class Ascii85Encoder : public StreamFilter {
public:
    long Write(const char* bytes, long n) override;
    void Close() override;

private:
    bool PutGroup(int bytesInGroup);
};

class Ascii85Decoder : public StreamFilter {
public:
    long Read(char* buffer, long n) override;

private:
    bool NextGroup();
    unsigned char group[4] = {};
    int byteIndex = 0;
};

// Hexadecimal, two digits a byte. With a terminator text, decoding ends at
// the terminator and the encoder writes it on Close.
class TerminatedFilter : public FilterBuf {
public:
    explicit TerminatedFilter(const char* terminator = nullptr);
    ~TerminatedFilter() override;

protected:
    int lineBytes = 0;
    char* terminator = nullptr;
    int match = 0;
    bool done = false;
};

class HexEncoder : public TerminatedFilter {
public:
    explicit HexEncoder(const char* terminator = nullptr) : TerminatedFilter(terminator) {}
    long Write(const char* bytes, long n) override;
    void Close() override;
};

class HexDecoder : public TerminatedFilter {
public:
    explicit HexDecoder(const char* terminator = nullptr) : TerminatedFilter(terminator) {}
    long Read(char* buffer, long n) override;
};

// LZW with codes of 9 to 12 bits (256 clears, 257 ends, first free code 258).
class LzwFilter : public FilterBuf {
public:
    static constexpr int kTableSize = 5003;
    static constexpr int kClear = 256;
    static constexpr int kEnd = 257;
    static constexpr int kFirstFree = 258;
    static constexpr int kMaxBits = 12;

protected:
    int previous = -1;
    int nextFree = kFirstFree;
    short width = 9;
};

class LzwEncoder : public LzwFilter {
public:
    LzwEncoder();
    ~LzwEncoder() override;
    long Write(const char* bytes, long n) override;
    void Close() override;

private:
    // Codes pack into a local block, which goes out when it is full, at the
    // end of each Write and at Close.
    bool PutCode(int code) {
        bitBuffer = bitBuffer << width | unsigned(code);
        bitCount += width;
        outBits += width;
        while (bitCount >= 8) {
            bitCount -= 8;
            packed[packedCount++] = (unsigned char)(bitBuffer >> bitCount);
        }
        bitBuffer &= (1ul << bitCount) - 1;
        return packedCount < int(sizeof packed) - 4 || FlushPacked();
    }
    bool FlushPacked();
    void ClearTable();
    unsigned char packed[2048] = {};
    int packedCount = 0;
    bool started = false;
    bool closed = false;
    int sinceClear = 0;
    unsigned long bitBuffer = 0;
    int bitCount = 0;
    long checkpoint = 10000;
    long bestRatio = 0;
    long inCount = 0;
    long outBits = 0;
    // Open hash of the strings: code << 20 | prefix + byte << 12. Code 4095 is
    // never given out, so the empty entry cannot be a string.
    static constexpr unsigned kEmpty = 0xFFFFFFFFu;
    static constexpr unsigned kKeyMask = 0xFFFFFu;
    unsigned* entries = nullptr;
};

class LzwDecoder : public LzwFilter {
public:
    LzwDecoder();
    ~LzwDecoder() override;
    long Read(char* buffer, long n) override;

private:
    int GetCode();
    unsigned short* prefix = nullptr;
    unsigned char* suffix = nullptr;
    unsigned char* stack = nullptr;
    int top = 0;
    int firstByte = 0;
    bool ended = false;
    unsigned long bitBuffer = 0;
    int bitCount = 0;
};

// PostScript run-length encoding; the decoder's variant form (flag at
// construction) takes 0-127 as repeats and 128-255 as literals, with no end code.
class RunLengthFilter : public FilterBuf {};

class RunLengthEncoder : public RunLengthFilter {
public:
    long Write(const char* bytes, long n) override;
    void Close() override;

private:
    bool WriteBlock();
    unsigned char block[128] = {};
    int fill = 0;
    int repeat = 0;
    bool closed = false;
};

class RunLengthDecoder : public RunLengthFilter {
public:
    explicit RunLengthDecoder(bool variant = false) : variant(variant) {}
    long Read(char* buffer, long n) override;

private:
    int left = 0;   // -1 when finished
    int byte = 0;
    bool variant;
    bool repeats = false;
};

// C escapes between double quotes (the text forms of PutString and GetString).
class StringLiteralFilter : public FilterBuf {
protected:
    bool done = false;
};

class StringLiteralEncoder : public StringLiteralFilter {
public:
    long Write(const char* bytes, long n) override;
    void Close() override;

private:
    int column = 0;
};

class StringLiteralDecoder : public StringLiteralFilter {
public:
    long Read(char* buffer, long n) override;
};
