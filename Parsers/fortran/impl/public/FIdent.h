#pragma once

#include "Class.h"
#include "kit/idents.h"

// Name buffers of the model: a name of up to 99 characters and its NUL.
constexpr int kFNameBufferSize = 100;

// Flag bits of FIdent in Object's flag word.
constexpr unsigned cFIdentMainFile = 0x100000;
constexpr unsigned cFIdentPrivate = 0x200000;

// The object when its class is T's or inherits from it, else null.
template <class T>
T* FAs(Object* object)
{
    return object && object->IsA()->InheritsFrom(T::ClassRecord()) ? static_cast<T*>(object) : nullptr;
}

// Every name the Fortran model keeps: one identifier of the kit's identifier
// table and two flags. Objects with the same identifier are equal and hash
// alike, so the model's sets find a declaration by any object of its name.
class FIdent : public Object {
    ET_DECLARE_CLASS(FIdent)
public:
    FIdent();
    explicit FIdent(ProtoTag p) : Object(p) {}
    // A name text longer than 99 characters is cut to 99, as the name
    // buffers hold it.
    FIdent(int level, const char* text);
    FIdent(int level, Ident ident);
    FIdent(const FIdent&) = delete;
    FIdent& operator=(const FIdent&) = delete;

    unsigned Hash() const override;
    bool IsEqual(const Object* other) const override;

    Ident GetIdent() const { return ident; }
    // Copies the name into a buffer of kFNameBufferSize bytes; its length.
    int CopyName(char* buffer) const;
    // A new[]-allocated copy of the name (at most 99 characters).
    char* NewNameCopy() const;
    // Null: 0 and no change. Else the identifier of the text (cut to 99
    // characters), taken unless it is the empty text's.
    Ident SetNameText(const char* text);

    bool IsFromInclude() const { return TestFlag(cFIdentMainFile) == 0; }
    bool IsPrivate() const { return TestFlag(cFIdentPrivate) != 0; }
    void SetPrivate(bool on) { SetFlagTo(cFIdentPrivate, on); }

protected:
    static Ident EnterName(const char* text);

    Ident ident = 0;
};

// Frees the elements of a collection or dictionary the model owns and
// deletes it; nothing for null.
inline void FreeCollection(Object* collection)
{
    if (collection == nullptr) return;
    collection->FreeAll();
    delete collection;
}
