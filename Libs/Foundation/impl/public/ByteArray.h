#pragma once

#include "Class.h"

// A counted byte buffer that also compares and hashes as a C string (up to
// its first NUL, or its end when it holds none).
class ET_ByteArray : public Object {
    ET_DECLARE_CLASS(ET_ByteArray)
public:
    // Null data or length 0: 10 zero bytes. Negative length: data is a C
    // string, copied with its NUL. Otherwise length bytes.
    ET_ByteArray(const void* data, int length);
    // size zero bytes (10 for a size of 0 or less).
    explicit ET_ByteArray(int size = 10);
    explicit ET_ByteArray(ProtoTag p) : Object(p) {}
    ~ET_ByteArray() override;
    ET_ByteArray(const ET_ByteArray&) = delete;
    ET_ByteArray& operator=(const ET_ByteArray&) = delete;
    void CloneStateFrom(const ET_ByteArray& src);

    unsigned Hash() const override;
    bool IsEqual(const Object* other) const override;
    // strcmp of the bytes (other must be an ET_ByteArray).
    int Compare(const Object* other) const override;
    // The Object part and the bytes with their size as a text (PutString).
    OStream& PrintOn(OStream& os) override;
    IStream& ReadFrom(IStream& is) override;
    // The bytes as text: at most length - 1 characters and a NUL.
    void InspectorString(char* buffer, int length) const override;

    // The byte at i; 0 outside the array.
    unsigned char At(int i) const { return (i >= 0 && i < size && bytes) ? bytes[i] : 0; }
    // Error "out of bounds %d size %d in 0x%x" and nothing stored outside the array.
    void AtPut(int i, unsigned char byte);
    char* Str() const { return reinterpret_cast<char*>(bytes); }
    int Size() const { return size; }
    // The text and its NUL replace the bytes.
    void SetString(const char* text);
    void ReplaceString(const char* text);

private:
    // Length of the bytes as a C string, never beyond the array.
    int TextLength() const;
    unsigned char* bytes = nullptr;
    int size = 0;
};
