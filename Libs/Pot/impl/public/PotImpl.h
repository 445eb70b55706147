#pragma once

#include "Class.h"
#include "Pot.h"

// Abstract base of every value implementation object behind a Pot handle. The
// defaults are what a class inherits when it does not override an operation,
// and what the shared null object answers: they count no references (a plain
// PotImpl lives for ever), read as null, and the modifying ones report
// "Abstract Method" and change nothing.
//
// The operations come in a fixed order after those of Object; subclasses add
// theirs after these. Arguments: a value is a Pot passed by constant
// reference; other is the implementation of the other operand, never none
// when the handle calls (the handle has compared the type codes already); a
// slot is a PotSlot. Operations the handle marks as binding reach the shared
// null object for a null handle, which answers these defaults. Results that
// are values come back as Pot handles.
//
class PotImpl : public Object {
    ET_DECLARE_CLASS(PotImpl)
public:
    PotImpl() = default;
    PotImpl(const PotImpl& other) : Object(other) {}
    explicit PotImpl(ProtoTag p) : Object(p) {}
    ~PotImpl() override;

    virtual void pot_Ref();                                     // 1
    virtual void pot_Unref();                                   // 2
    virtual int pot_RefCnt();                                   // 3
    virtual int pot_Type();                                     // 4
    virtual Pot pot_TypeName();                                 // 5
    virtual const char* pot_AsString();                         // 6
    virtual int pot_StrLen();                                   // 7
    // The object to store when a handle of another type is made from this one.
    virtual PotImpl* pot_ConvertTo(int type);                   // 8
    virtual PotImpl* pot_AsPotFrame(const Pot& descName);       // 9
    virtual int pot_AsInt();                                    // 10
    virtual double pot_AsDouble();                              // 11
    virtual bool pot_AsBool();                                  // 12
    // Against an object of the same type code (never none).
    virtual bool pot_IsEqual(PotImpl* other);                   // 13
    virtual PotImpl* pot_Self();                                // 14
    virtual int pot_Compare(PotImpl* other);                    // 15
    virtual bool pot_Match(PotImpl* other);                     // 16
    virtual void pot_FreeContents();                            // 17
    // Identity of the intern table for interned strings, else none.
    virtual const void* pot_StringPool();                       // 18
    virtual Pot pot_Copy();                                     // 19
    virtual Pot pot_DeepCopy();                                 // 20
    virtual Pot pot_ErrorType();                                // 21
    virtual Pot pot_ErrorValue();                               // 22
    virtual int pot_Len();                                      // 23
    virtual Pot pot_At(int index);                              // 24
    virtual void pot_Empty(int capacity);                       // 25
    virtual void pot_AtPut(int index, const Pot& value);        // 26
    virtual void pot_Append(const Pot& value);                  // 27
    virtual void pot_AppendArray(const PotArray& array);        // 28
    virtual void pot_Remove(int index);                         // 29
    virtual void pot_Insert(int index, const Pot& value);       // 30
    virtual void pot_Expand(int count);                         // 31
    virtual void pot_Sort();                                    // 32
    virtual int pot_Find(const Pot& value);                     // 33
    virtual Pot pot_FindAll(const Pot& value);                  // 34
    virtual Pot pot_At(const PotSlot& slot);                    // 35
    virtual Pot pot_Indices();                                  // 36
    virtual bool pot_HasSlot(const PotSlot& slot);              // 37
    virtual int pot_SlotCount();                                // 38
    virtual void pot_RemoveSlot(const PotSlot& slot);           // 39
    virtual void pot_AtSlotPut(const PotSlot& slot, const Pot& value);   // 40
    virtual bool pot_IsA(const Pot& name);                      // 41
    virtual bool pot_IsKind(const Pot& name);                   // 42
    virtual void* pot_ProxyPtr();                               // 43
    // The object a container adds when it collects the parts of a value.
    virtual Object* pot_AsObject();                             // 44

protected:
    // The "Can not convert" report and its error value.
    PotImpl* ConversionFailure(const char* method, const char* from, const char* to);
    void AbstractModifier(const char* method) const { Error(method, "Abstract Method"); }
};
