#pragma once

#include "PotImpl.h"

// Reference counting over PotImpl, and the standard classes that fix, per kind
// of value, the type code, the conversions, the text and the comparisons in
// terms of a few accessors the concrete classes supply.
class StdPotImpl : public PotImpl {
    ET_DECLARE_CLASS(StdPotImpl)
public:
    StdPotImpl() = default;
    explicit StdPotImpl(ProtoTag p) : PotImpl(p) {}
    // Reports a count that is not 0; the object goes all the same.
    ~StdPotImpl() override;

    void pot_Ref() override;
    // The release that takes the count to 0 (or finds it there) runs
    // pot_DeleteAtZero.
    void pot_Unref() override;
    int pot_RefCnt() override;
    // The value's AnyPrettyIO text without header, kept until the next call
    // (the empty text for an object no handle holds yet).
    const char* AsString() const override;
    int pot_Len() override;
    using PotImpl::pot_At;
    Pot pot_At(int index) override;
    Pot pot_Copy() override;
    Pot pot_DeepCopy() override;

    virtual void pot_DeleteAtZero();

protected:
    int refCount = 0;
};

class PotIntImpl : public StdPotImpl {
    ET_DECLARE_CLASS(PotIntImpl)
public:
    PotIntImpl() = default;
    explicit PotIntImpl(ProtoTag p) : StdPotImpl(p) {}
    int pot_Type() override;
    int pot_AsInt() override;
    double pot_AsDouble() override;
    bool pot_AsBool() override;
    const char* pot_AsString() override;
    bool pot_IsEqual(PotImpl* other) override;
    int pot_Compare(PotImpl* other) override;
};

class PotBoolImpl : public StdPotImpl {
    ET_DECLARE_CLASS(PotBoolImpl)
public:
    PotBoolImpl() = default;
    explicit PotBoolImpl(ProtoTag p) : StdPotImpl(p) {}
    int pot_Type() override;
    bool pot_AsBool() override;
    int pot_AsInt() override;
    double pot_AsDouble() override;
    const char* pot_AsString() override;
    bool pot_IsEqual(PotImpl* other) override;
    int pot_Compare(PotImpl* other) override;
};

class PotDoubleImpl : public StdPotImpl {
    ET_DECLARE_CLASS(PotDoubleImpl)
public:
    PotDoubleImpl() = default;
    explicit PotDoubleImpl(ProtoTag p) : StdPotImpl(p) {}
    int pot_Type() override;
    double pot_AsDouble() override;
    // Truncated toward zero, held to the int range; NaN gives 0.
    int pot_AsInt() override;
    bool pot_AsBool() override;
    const char* pot_AsString() override;
    bool pot_IsEqual(PotImpl* other) override;
    int pot_Compare(PotImpl* other) override;
};

class PotProxyImpl : public StdPotImpl {
    ET_DECLARE_CLASS(PotProxyImpl)
public:
    PotProxyImpl() = default;
    explicit PotProxyImpl(ProtoTag p) : StdPotImpl(p) {}
    int pot_Type() override;
    const char* pot_AsString() override;
    bool pot_IsEqual(PotImpl* other) override;
    int pot_Compare(PotImpl* other) override;
};

class PotStringImpl : public StdPotImpl {
    ET_DECLARE_CLASS(PotStringImpl)
public:
    PotStringImpl() = default;
    explicit PotStringImpl(ProtoTag p) : StdPotImpl(p) {}
    int pot_Type() override;
    const char* pot_AsString() override;
    // Conversions: "%d" (held to the int range), single-precision "%f"; no number is reported.
    int pot_AsInt() override;
    bool pot_AsBool() override;
    double pot_AsDouble() override;
    bool pot_IsEqual(PotImpl* other) override;
    // Difference of the first differing characters, taken as signed bytes.
    int pot_Compare(PotImpl* other) override;
    bool pot_Match(PotImpl* other) override;  // other's text as a case-folded pattern, found anywhere
};

class PotAssocImpl : public StdPotImpl {
    ET_DECLARE_CLASS(PotAssocImpl)
public:
    PotAssocImpl() = default;
    explicit PotAssocImpl(ProtoTag p) : StdPotImpl(p) {}
    const char* pot_AsString() override;
    using StdPotImpl::pot_At;
    Pot pot_At(const PotSlot& slot) override;
    bool pot_HasSlot(const PotSlot& slot) override;
    using StdPotImpl::pot_RemoveSlot;
    void pot_RemoveSlot(const PotSlot& slot) override;
    void pot_AtSlotPut(const PotSlot& slot, const Pot& value) override;

    // Slot access by position.
    virtual Pot At(int slot);
    virtual int pot_Slot2Pos(const PotSlot& slot);
    virtual void pot_RemoveSlot(int slot);
    // Same signature as the array store, so it takes that operation's place.
    void pot_AtPut(int slot, const Pot& value) override;
};

class PotDictImpl : public PotAssocImpl {
    ET_DECLARE_CLASS(PotDictImpl)
public:
    PotDictImpl() = default;
    explicit PotDictImpl(ProtoTag p) : PotAssocImpl(p) {}
    int pot_Type() override;
};

class PotArrayImpl : public StdPotImpl {
    ET_DECLARE_CLASS(PotArrayImpl)
public:
    PotArrayImpl() = default;
    explicit PotArrayImpl(ProtoTag p) : StdPotImpl(p) {}
    int pot_Type() override;
    const char* pot_AsString() override;
    Pot pot_Copy() override;
    Pot pot_DeepCopy() override;
};

class PotErrorImpl : public StdPotImpl {
    ET_DECLARE_CLASS(PotErrorImpl)
public:
    explicit PotErrorImpl(ProtoTag p) : StdPotImpl(p) {}
    // Type "ERROR", value null.
    PotErrorImpl();
    explicit PotErrorImpl(const Pot& type);
    PotErrorImpl(const Pot& type, const Pot& value);
    int pot_Type() override;
    Pot pot_ErrorType() override;
    Pot pot_ErrorValue() override;

private:
    Pot type;
    Pot value;
};

class PotNullImpl : public StdPotImpl {
    ET_DECLARE_CLASS(PotNullImpl)
public:
    PotNullImpl() = default;
    explicit PotNullImpl(ProtoTag p) : StdPotImpl(p) {}
};

// Order of array elements (either may be none, which counts as null): type
// codes first, then the values' pot_Compare.
int PotElementOrder(PotImpl* a, PotImpl* b);
