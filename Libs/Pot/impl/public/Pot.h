#pragma once

// The value handle: one word holding one reference to a value implementation
// object (or none, the null handle), and the typed handles that add the
// operations of their kind. Every operation forwards to the implementation's
// virtual operations (PotImpl.h); objects are made by the factory only.

class PotImpl;
class PotArray;
class PotSlot;
class PotString;
class RefCounted;

// Type codes of values.
enum PotTypeCode : int {
    ePotError = 0,
    ePotNull = 1,
    ePotBool = 2,
    ePotInt = 3,
    ePotDouble = 4,
    ePotString = 5,
    ePotArray = 6,
    ePotStruct = 7,
    ePotFrame = 8,
    ePotFrameDesc = 9,
    ePotSlotDesc = 10,
    ePotProxy = 11
};

// Kinds of error types, named "POT_ERROR", "POT_TYPE_ERROR", "POT_VALUE_ERROR"
// and "POT_IO_ERROR".
enum PotErrorKind : int {
    ePotPlainError = 0,
    ePotTypeError = 1,
    ePotValueError = 2,
    ePotIOError = 3
};

class Pot {
public:
    Pot() : impl(nullptr) {}
    Pot(int value);
    Pot(double value);
    // Interned string of the text (up to its NUL, or its first length bytes).
    Pot(const char* text);
    Pot(const char* text, int length);
    // Wraps the object with a reference of its own; null gives the null handle.
    Pot(PotImpl* object);
    // The object's conversion to the type, wrapped.
    Pot(PotImpl* object, int type);
    Pot(const Pot& other);
    Pot(const Pot& other, int type);
    Pot(Pot&& other) noexcept : impl(other.impl) { other.impl = nullptr; }
    ~Pot();

    Pot& operator=(const Pot& other);
    Pot& operator=(Pot&& other) noexcept;

    // Clears the handle, frees the contents of the value (through cycles),
    // then drops the reference.
    void FreeContents();

    // Raw objects without a reference of their own.
    static PotImpl* TrueImpl();
    static PotImpl* FalseImpl();
    static PotImpl* BoolImpl(bool value);
    static PotImpl* IntImpl(int value);
    static PotImpl* DoubleImpl(double value);
    static PotImpl* NoImpl() { return nullptr; }

    int Type() const;
    bool IsType(int code) const { return Type() == code; }
    bool IsNull() const { return Type() == ePotNull; }
    bool IsError() const { return impl != nullptr && Type() == ePotError; }
    bool IsNumber() const;
    bool IsFrameLike() const;
    bool IsA(const Pot& name) const;
    bool IsKind(const Pot& name) const;
    PotImpl* Impl() const;
    bool IsSame(const Pot& other) const { return impl == other.impl; }

    int AsInt() const;
    double AsDouble() const;
    bool AsBool() const;
    // The value's text, owned by the object (the empty text for null).
    const char* AsString() const;

    bool operator==(const Pot& other) const;
    bool operator!=(const Pot& other) const { return !(*this == other); }
    bool operator==(PotImpl* other) const { return *this == Pot(other); }
    bool operator!=(PotImpl* other) const { return !(*this == Pot(other)); }
    // Null equals a missing and the empty text; only strings equal texts.
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator==(int value) const { return AsInt() == value; }
    bool operator!=(int value) const { return AsInt() != value; }
    bool operator==(double value) const { return AsDouble() == value; }
    bool operator!=(double value) const { return AsDouble() != value; }
    // Type codes first, then the values' own order.
    int Compare(const Pot& other) const;
    // As ==, with the pattern match in place of equality (a string against
    // a string pattern: a case-folded regular expression found anywhere).
    bool Matches(const Pot& pattern) const;

    int Len() const;
    Pot At(int index) const;
    Pot Copy() const;
    Pot DeepCopy() const;
    void Expand(int count);

    // Makes a null handle hold the shared null object.
    void BindNull() const;

protected:
    // Stores an object in a null handle, adding a reference.
    void Hold(PotImpl* object);
    // The value's conversion to the type; none for the null handle.
    static PotImpl* ConvertOf(const Pot& value, int type);

    // Mutable: binding the null handle is invisible to the value it reads as.
    mutable PotImpl* impl;
};

// Name string of a type code; "???" for unknown codes.
Pot PotTypeName(int code);
// Name string of an error kind.
Pot PotErrorTypeName(int kind);

class PotString : public Pot {
public:
    // The interned empty string.
    PotString();
    PotString(const Pot& value) : Pot(value, ePotString) {}
    PotString(PotImpl* object) : Pot(object, ePotString) {}
    PotString(const PotString& other) : Pot(other, ePotString) {}
    PotString& operator=(const Pot& other) { Pot::operator=(other); return *this; }
    PotString& operator=(const PotString& other) { Pot::operator=(other); return *this; }

    int Length() const;
    void Set(const Pot& value);
    void Set(const char* text, int length = -1);
    void Append(const Pot& value);
    void Append(char c);
    void Append(const char* text, int length = -1);
    PotArray Split(char separator) const;
    void Join(const PotArray& array, char separator);
    void Strip();
    char At(int position) const;
    void SetAt(int position, char c);
    PotString GetSub(int start, int length) const;
};

class PotArray : public Pot {
public:
    explicit PotArray(int capacity);
    PotArray(const Pot& value) : Pot(value, ePotArray) {}
    PotArray(PotImpl* object) : Pot(object, ePotArray) {}
    PotArray(const PotArray& other) : Pot(other, ePotArray) {}
    PotArray& operator=(const Pot& other) { Pot::operator=(other); return *this; }
    PotArray& operator=(const PotArray& other) { Pot::operator=(other); return *this; }

    void AtPut(int index, const Pot& value);
    void Empty(int capacity);
    void Sort();
    int Find(const Pot& value) const;
    PotArray FindAll(const Pot& value) const;
    void Append(const Pot& value);
    void AppendArray(const PotArray& array);
    void Remove(int index);
    void Insert(int index, const Pot& value);
    PotArray GetSub(int start, int length) const;

protected:
    struct Raw {};
    explicit PotArray(Raw) {}
};

// An array that does not count references to its elements: its user keeps
// them alive.
class PotNRArray : public PotArray {
public:
    PotNRArray();
};

class PotDict : public Pot {
public:
    PotDict();
    // Keys from the array's elements, every value null.
    PotDict(const PotArray& keys);
    PotDict(const Pot& value) : Pot(value, ePotStruct) {}
    PotDict(PotImpl* object) : Pot(object, ePotStruct) {}
    PotDict(const PotDict& other) : Pot(other, ePotStruct) {}
    PotDict& operator=(const Pot& other) { Pot::operator=(other); return *this; }
    PotDict& operator=(const PotDict& other) { Pot::operator=(other); return *this; }

    Pot At(const PotSlot& slot) const;
    // Obsolete: reports and answers null.
    Pot At(int index) const;
    bool HasSlot(const PotSlot& slot) const;
    int SlotCount() const;
    PotArray Indices() const;
    void Remove(const PotSlot& slot);
    void AtSlotPut(const PotSlot& slot, const Pot& value);

protected:
    struct Raw {};
    explicit PotDict(Raw) {}
};

class PotFrameDesc : public PotDict {
public:
    PotFrameDesc(const Pot& value) : PotDict(Raw()) { Hold(ConvertOf(value, ePotFrameDesc)); }
    PotFrameDesc(PotImpl* object) : PotDict(Raw()) { Hold(ConvertOf(Pot(object), ePotFrameDesc)); }
    PotFrameDesc(const PotFrameDesc& other) : PotDict(Raw()) { Hold(ConvertOf(other, ePotFrameDesc)); }
    // The registry's descriptor of the name (made when missing).
    PotFrameDesc(RefCounted* context, const Pot& name);
    PotFrameDesc& operator=(const Pot& other) { Pot::operator=(other); return *this; }
    PotFrameDesc& operator=(const PotFrameDesc& other) { Pot::operator=(other); return *this; }
};

class PotFrame : public PotDict {
public:
    PotFrame(const Pot& value) : PotDict(Raw()) { Hold(ConvertOf(value, ePotFrame)); }
    PotFrame(PotImpl* object) : PotDict(Raw()) { Hold(ConvertOf(Pot(object), ePotFrame)); }
    PotFrame(const PotFrame& other) : PotDict(Raw()) { Hold(ConvertOf(other, ePotFrame)); }
    // The value itself when it is a frame of the named descriptor, otherwise
    // an error value.
    PotFrame(const Pot& value, const char* descName);
    // New frames of a descriptor (found or made by name in the registry),
    // belonging to a value context or to none.
    PotFrame(const PotFrameDesc& desc);
    PotFrame(const char* descName);
    PotFrame(RefCounted* context, const PotFrameDesc& desc);
    PotFrame(RefCounted* context, const Pot& descName);
    PotFrame& operator=(const Pot& other) { Pot::operator=(other); return *this; }
    PotFrame& operator=(const PotFrame& other) { Pot::operator=(other); return *this; }

    Pot TypeName() const;

private:
    void MakeNew(RefCounted* context, const Pot& descName);
};

class PotSlotDesc : public PotDict {
public:
    PotSlotDesc(const Pot& value) : PotDict(Raw()) { Hold(ConvertOf(value, ePotSlotDesc)); }
    PotSlotDesc(PotImpl* object) : PotDict(Raw()) { Hold(ConvertOf(Pot(object), ePotSlotDesc)); }
    PotSlotDesc(const PotSlotDesc& other) : PotDict(Raw()) { Hold(ConvertOf(other, ePotSlotDesc)); }
    // An empty dictionary; name and position are not kept.
    PotSlotDesc(const char* name, int position);
    PotSlotDesc& operator=(const Pot& other) { Pot::operator=(other); return *this; }
    PotSlotDesc& operator=(const PotSlotDesc& other) { Pot::operator=(other); return *this; }
};

class PotProxy : public Pot {
public:
    PotProxy(void* pointer, bool owned);
    PotProxy(const Pot& value) : Pot(value, ePotProxy) {}
    PotProxy(PotImpl* object) : Pot(object, ePotProxy) {}
    PotProxy(const PotProxy& other) : Pot(other, ePotProxy) {}
    PotProxy& operator=(const Pot& other) { Pot::operator=(other); return *this; }
    PotProxy& operator=(const PotProxy& other) { Pot::operator=(other); return *this; }

    void* Ptr() const;
};

class PotError : public Pot {
public:
    // Type "ERROR", value null.
    PotError();
    PotError(const PotString& type);
    PotError(const PotString& type, const Pot& value);
    PotError(const Pot& value) : Pot(value, ePotError) {}
    PotError(PotImpl* object) : Pot(object, ePotError) {}
    PotError(const PotError& other) : Pot(other, ePotError) {}
    PotError& operator=(const Pot& other) { Pot::operator=(other); return *this; }
    PotError& operator=(const PotError& other) { Pot::operator=(other); return *this; }

    PotString Type() const;
    Pot Value() const;
};

class PotInt : public Pot {
public:
    PotInt(const Pot& value) : Pot(value, ePotInt) {}
};

class PotDouble : public Pot {
public:
    PotDouble(const Pot& value) : Pot(value, ePotDouble) {}
};

class PotBool : public Pot {
public:
    PotBool(const Pot& value) : Pot(value, ePotBool) {}
};

// The key of a struct or frame slot: an interned string (keys of equal text
// are one object) and a position hint that dictionaries may use.
class PotSlot {
public:
    PotSlot();
    PotSlot(const char* name);
    PotSlot(const Pot& name);
    PotSlot(const PotSlot& other);
    ~PotSlot();
    PotSlot& operator=(const PotSlot& other);
    PotSlot& operator=(const char* name);

    const char* Name() const;
    PotString KeyPot() const;
    PotImpl* Key() const { return key; }
    int Pos() const { return pos; }
    // The hint when it is below count, else -1.
    int Pos(int count) const { return pos < count ? pos : -1; }
    void SetPos(int position) { pos = position; }

    bool operator==(const PotSlot& other) const { return key == other.key; }
    bool operator!=(const PotSlot& other) const { return key != other.key; }
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }

private:
    void SetKey(PotImpl* object);

    PotImpl* key;
    int pos;
};

static_assert(sizeof(Pot) == sizeof(void*), "a value handle is one word");
static_assert(sizeof(PotString) == sizeof(void*) && sizeof(PotArray) == sizeof(void*) &&
                  sizeof(PotNRArray) == sizeof(void*) && sizeof(PotDict) == sizeof(void*) &&
                  sizeof(PotFrame) == sizeof(void*) && sizeof(PotFrameDesc) == sizeof(void*) &&
                  sizeof(PotSlotDesc) == sizeof(void*) && sizeof(PotProxy) == sizeof(void*) &&
                  sizeof(PotError) == sizeof(void*) && sizeof(PotInt) == sizeof(void*) &&
                  sizeof(PotDouble) == sizeof(void*) && sizeof(PotBool) == sizeof(void*),
              "every typed handle is one word");
