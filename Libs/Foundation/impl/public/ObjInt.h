#pragma once

#include "Class.h"

// An observable boxed int. Changing the value notifies the observers.
class ET_ObjInt : public Object {
    ET_DECLARE_CLASS(ET_ObjInt)
public:
    explicit ET_ObjInt(int value = 0) : value(value) {}
    explicit ET_ObjInt(ProtoTag p) : Object(p) {}
    ~ET_ObjInt() override;
    void CloneStateFrom(const ET_ObjInt& src) { value = src.value; }

    unsigned Hash() const override;
    // True for an ET_ObjInt (or subclass) with the same value.
    bool IsEqual(const Object* other) const override;
    // value - other's value (other must be an ET_ObjInt).
    int Compare(const Object* other) const override;
    // "%d" of the value, in the library's rotating form buffer.
    const char* AsString() const override;
    OStream& PrintOn(OStream& os) override;
    IStream& ReadFrom(IStream& is) override;

    int Value() const { return value; }
    int GetValue() const { return value; }
    int SetValue(int v);
    int Increment();
    int Decrement();

private:
    int value = 0;
};
