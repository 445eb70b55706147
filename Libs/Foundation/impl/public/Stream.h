#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Class.h"
#include "StreamBuf.h"

class ET_ObjArray;
class OStream;
class ObjectIndex;

// What OStream::Put writes and IStream::Get reads, chosen by a type code.
enum ObjectTypeCode {
    cTypeChar = 1,
    cTypeUChar = 2,
    cTypeShort = 3,
    cTypeUShort = 4,
    cTypeInt = 5,
    cTypeUInt = 6,
    cTypeLong = 7,     // 32-bit values, as written and read
    cTypeULong = 8,
    cTypeFloat = 9,
    cTypeDouble = 10,
    cTypeText = 11,
    cTypeUText = 12,
    cTypeStream = 13,
    cTypeStreamRest = 14,
    cTypeOStream = 15,
    cTypePointer = 16
};

// State bits of a stream.
enum StreamState { cStreamEnd = 1, cStreamFail = 2, cStreamBad = 3 };

// The common part of both streams: the buffer, the state, the address mode of
// deep copies and the table of the objects written or read so far (indexes
// from 0, never reused in one stream). A writer keeps a side index, so that
// finding an object written before takes constant time; a reader enters each
// object it makes once and looks objects up only on rare paths.
class StreamBase {
public:
    virtual ~StreamBase();
    StreamBase(const StreamBase&) = delete;
    StreamBase& operator=(const StreamBase&) = delete;

    StreamBuf* Buffer() const { return buf; }
    void SetBuffer(StreamBuf* buffer) { buf = buffer; }
    int State() const { return state; }
    bool Good() const { return state == 0; }
    bool End() const { return (state & cStreamEnd) != 0; }
    bool Fail() const { return state > 1; }
    bool Bad() const { return state > 2; }
    explicit operator bool() const { return state <= 1; }
    bool operator!() const { return state > 1; }
    void SetState(int bits) { state = (unsigned short)(state | bits); }
    void ClearState(int value = 0) { state = (unsigned short)value; }
    bool AddressMode() const { return addressMode != 0; }
    void SetAddressMode(bool on) { addressMode = on ? 1 : 0; }

    // The object table, made on first use.
    ET_ObjArray* ObjectTable();
    // Index of the object in the table, or -1; TableIndexFrom looks only at
    // the indexes from `from` on.
    int TableIndexOf(const Object* object) const;
    int TableIndexFrom(const Object* object, int from) const;
    // Index of the object, entering it at the first free index when absent;
    // TableAdd enters an object known to be absent.
    int TableIndexOfOrAdd(Object* object);
    int TableAdd(Object* object);
    // Enters the object at index (growing the table); false for an index
    // below 0 or far past the entries so far.
    bool TablePut(int index, Object* object);
    // The entry at index; *present tells an empty entry from a null one.
    Object* TableAt(int index, bool* present);
    // Number of indexes used so far (highest index + 1).
    int TableEntries() const { return entries; }
    // Replaces the object's entry by the reserved value 1 (ForgetObject).
    void TableForget(Object* object);
    // The same for an object known to be entered at index i only.
    void TableForgetAt(int i, Object* object);

    // Reserved table entry of a forgotten object.
    static Object* Forgotten() { return reinterpret_cast<Object*>(1); }
    // Whether "{" or "#" may place an object at index i: a little past the
    // number of entries filled so far, or anywhere below the count of bytes
    // read (every entry takes bytes of its own), so that the table grows no
    // faster than the input.
    bool IndexInReach(int i) const;
    static constexpr int kIndexSlack = 64;

protected:
    StreamBase(StreamBuf* buffer, bool owns, bool indexed);

private:
    friend void ForgetObject(Object* object);
    ET_ObjArray* table = nullptr;
    ObjectIndex* index = nullptr;
    int firstFree = 0;
    int entries = 0;
    int filled = 0;
    bool repeatedEntries = false;
    bool indexed = false;
    unsigned char addressMode = 0;
    unsigned char ownsBuffer = 0;
    StreamBuf* buf = nullptr;
    unsigned short state = 0;
    StreamBase* prevWithTable = nullptr;
    StreamBase* nextWithTable = nullptr;
};

// Typed text output. Once the state is not 0 nothing more is written.
class OStream : public StreamBase {
public:
    OStream(StreamBuf* buffer, bool owns = false);
    // Unbuffered FileBuf on the descriptor.
    explicit OStream(int fd);
    // FileBuf on the descriptor over the caller's block.
    OStream(int fd, char* memory, int size);
    // A plain StreamBuf over the memory block.
    OStream(int size, char* memory);
    // FileBuf created or truncated (0666); fail state when it cannot be opened.
    explicit OStream(const char* path);
    ~OStream() override;

    // The value by code: chars and numbers by value, texts and streams by
    // address, floats and doubles as the address of a double.
    OStream& Put(int code, long value);
    OStream& Put(int code, unsigned long value) { return Put(code, long(value)); }
    OStream& Put(int code, int value) { return Put(code, long(value)); }
    OStream& Put(int code, unsigned value) { return Put(code, long(value)); }
    OStream& Put(int code, const void* value);

    OStream& PutChar(char c) {
        if (State() == 0 && Buffer()->Store((unsigned char)c) == EOF) SetState(cStreamBad);
        return *this;
    }
    long Write(const void* bytes, long n);
    OStream& Form(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    OStream& Flush();
    // The low n bytes of value, most significant first, whatever the state.
    OStream& PutBigEndian(int n, long value);
    OStream& Seek(long position, bool relative = false);
    long Tell() const;

    // A text as its length, a blank and a double-quoted literal; a negative
    // length takes the text and its NUL; a null text is "-1 ".
    OStream& PutString(const char* text, int length = -1);
    // A byte block as its length, a blank and "<" hex digits ">".
    OStream& PutBytes(const void* bytes, int length);

private:
    void PutNumber(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void PutDecimal(bool negative, std::uint32_t magnitude);
};

// Typed text input. In a state other than 0 each read only sets the fail bit.
class IStream : public StreamBase {
public:
    IStream(StreamBuf* buffer, OStream* tie = nullptr, bool owns = false);
    IStream(StreamBuf* buffer, bool owns) : IStream(buffer, nullptr, owns) {}
    // A plain StreamBuf whose readable area is the whole block.
    IStream(int size, char* memory);
    // Unbuffered FileBuf on the descriptor.
    IStream(int fd, OStream* tie);
    // FileBuf opened for reading; fail state when it cannot be opened.
    explicit IStream(const char* path);
    // FileBuf with a block of size bytes (the file's size plus 1024 for 0).
    IStream(const char* path, int mode, int size);
    ~IStream() override;

    // Skips white space, then reads by code. Codes 11 and 12 need the
    // buffer's size: a longer word (or a size of 0) fails, never overruns.
    IStream& Get(int code, void* value, std::size_t size = 0);

    IStream& GetChar(char& c);
    IStream& Peek(char& c);
    long Read(void* buffer, long n);
    // Readable bytes in place (at most n), consumed; fewer than n fail.
    long GetDirect(const char** bytes, long n);
    IStream& SkipWhite();
    IStream& GetLine(char* buffer, int length, char delimiter = '\n');
    int GetByte();
    unsigned GetUByte();
    int GetBigEndian(int n);
    int ReadHexByte();
    IStream& PutBack(char c = 0);
    IStream& Seek(long position, int whence);
    IStream& Seek(long position, bool relative) { return Seek(position, relative ? 1 : 0); }
    long Tell() const;
    OStream* Tie(OStream* tie);

    // A text written by PutString (or PutBytes, or a bare word): a new block
    // (from ZeroFilledAlloc) and its length; null and 0 for the null text.
    // Without a text address the block is freed.
    IStream& GetString(char** text, int* length);

    // Nesting of object entries being read.
    int Depth() const { return depth; }
    int& DepthCounter() { return depth; }

    // An unsigned number of up to 64 bits (address mode's addresses).
    bool GetAddress(std::uintptr_t* address);

    // The objects made by the object read in progress (none outside one), so
    // that what a failed read made can be deleted again.
    struct MadeObjects;
    MadeObjects* Made() const { return made; }
    void SetMade(MadeObjects* list) { made = list; }

private:
    bool Ready();
    bool GetNumber(bool wide, std::uint64_t* magnitude, bool* negative);
    OStream* tie = nullptr;
    int depth = 0;
    MadeObjects* made = nullptr;
};

// Pushes a filter in front of the stream's buffer; PopFilter flushes and
// closes it (encoders write their trailers), puts the buffer back and deletes
// it. An input stream's state is cleared; an output stream keeps a failure.
void PushFilter(StreamBase& stream, StreamBuf* filter);
void PopFilter(StreamBase& stream);

// Replaces the object's entry in every stream's table by the reserved value 1.
void ForgetObject(Object* object);

// Writes an object reference: "0", "@" and an index, "#" in deep copies, or
// the full "{" entry with the class record and the object's PrintOn.
OStream& StorePtr(Object* object, OStream& os);

// The process-wide streams on descriptors 1, 2 (unbuffered) and 0.
OStream& StdOut();
OStream& StdErr();
IStream& StdIn();

// ---- operators --------------------------------------------------------------

OStream& operator<<(OStream& os, char c);
OStream& operator<<(OStream& os, unsigned char c);
OStream& operator<<(OStream& os, short v);
OStream& operator<<(OStream& os, unsigned short v);
OStream& operator<<(OStream& os, int v);
OStream& operator<<(OStream& os, unsigned v);
OStream& operator<<(OStream& os, long v);
OStream& operator<<(OStream& os, unsigned long v);
OStream& operator<<(OStream& os, bool v);
OStream& operator<<(OStream& os, float v);
OStream& operator<<(OStream& os, double v);
OStream& operator<<(OStream& os, const char* text);
OStream& operator<<(OStream& os, const unsigned char* text);
OStream& operator<<(OStream& os, IStream& other);
OStream& operator<<(OStream& os, OStream& other);
OStream& operator<<(OStream& os, Object* object);
OStream& operator<<(OStream& os, Object& object);

IStream& operator>>(IStream& is, char& c);
IStream& operator>>(IStream& is, unsigned char& c);
IStream& operator>>(IStream& is, short& v);
IStream& operator>>(IStream& is, unsigned short& v);
IStream& operator>>(IStream& is, int& v);
IStream& operator>>(IStream& is, unsigned& v);
IStream& operator>>(IStream& is, long& v);
IStream& operator>>(IStream& is, unsigned long& v);
IStream& operator>>(IStream& is, bool& v);
IStream& operator>>(IStream& is, float& v);
IStream& operator>>(IStream& is, double& v);
IStream& operator>>(IStream& is, OStream& other);
IStream& operator>>(IStream& is, Object& object);

// The typed reader of every registered class: one object reference that must
// be of T's class. An object of another class is reported ("trying to read a
// %s into a %s") and not stored into the typed slot.
template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
IStream& operator>>(IStream& is, T*& slot) {
    Object* object = nullptr;
    Object::LoadPtr(is, &object, T::ClassRecord());
    ET_Class* cl = object ? object->IsA() : nullptr;
    slot = cl && cl->InheritsFrom(T::ClassRecord()) ? static_cast<T*>(object) : nullptr;
    return is;
}
