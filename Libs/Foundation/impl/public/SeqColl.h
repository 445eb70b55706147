#pragma once

#include "Collection.h"

// ET_SeqCollection: collections whose elements have positions 0 .. count - 1.
// The positional protocol is written on six primitives each storage class
// provides; the public operations check their arguments and report misuse.
//
// Adding operations answer null when the element went in, the argument itself
// when it was refused for a bad position or a missing reference element, and
// null for a null argument.
class ET_SeqCollection : public ET_Collection {
    ET_DECLARE_CLASS(ET_SeqCollection)
public:
    ET_SeqCollection() = default;
    explicit ET_SeqCollection(ProtoTag p) : ET_Collection(p) {}

    Object* FirstElement() override;
    Object* Find(Object* x) override;
    Object* FindPtr(Object* x) override;
    Object* Add(Object* x) override;
    Object* Remove(Object* x) override;
    Object* RemovePtr(Object* x) override;

    virtual Object* AddFirst(Object* x);                    // 44
    virtual Object* AddLast(Object* x);                     // 45
    virtual Object* AddAt(Object* x, int i);                // 46
    virtual Object* AddBefore(Object* x, Object* ref);      // 47
    virtual Object* AddBeforePtr(Object* x, Object* ref);   // 48
    virtual Object* AddAfter(Object* x, Object* ref);       // 49
    virtual Object* AddAfterPtr(Object* x, Object* ref);    // 50
    virtual Object* PutAt(Object* x, int i);                // 51
    virtual Object* RemoveFirst();                          // 52
    virtual Object* RemoveLast();                           // 53
    virtual Object* RemoveAt(int i);                        // 54
    virtual Object* RemoveBefore(Object* x);                // 55
    virtual Object* RemoveBeforePtr(Object* x);             // 56
    virtual Object* RemoveAfter(Object* x);                 // 57
    virtual Object* RemoveAfterPtr(Object* x);              // 58
    virtual Object* At(int i);                              // 59
    virtual Object* Before(Object* x);                      // 60
    virtual Object* BeforePtr(Object* x);                   // 61
    virtual Object* After(Object* x);                       // 62
    virtual Object* AfterPtr(Object* x);                    // 63
    virtual Object* First();                                // 64
    virtual Object* Last();                                 // 65
    virtual int IndexOf(Object* x);                         // 66
    virtual int IndexOfPtr(Object* x);                      // 67
    virtual Object* primAddAt(Object* x, int i);            // 68
    virtual Object* primRemoveAt(int i);                    // 69
    virtual Object* primPutAt(Object* x, int i);            // 70
    virtual Object* primAt(int i);                          // 71
    // The element at (position of the first element equal to x) + offset;
    // *position gets that index, or -1 (position may be null).
    virtual Object* primIndexOf(Object* x, int offset, int* position);      // 72
    virtual Object* primIndexOfPtr(Object* x, int offset, int* position);   // 73
    virtual Object* AddRelative(Object* x, bool byEquality, int after, Object* ref);   // 74
    virtual Object* RemoveRelative(Object* x, bool byEquality, int delta);          // 75

    // True (the check failed, Error reported) when i is outside 0 .. count - 1.
    bool CheckIndex(const char* method, int i) const;
    // True when i is outside 0 .. count.
    bool CheckInsertIndex(const char* method, int i) const;
    int LastIndex() const { return count - 1; }
    void RemoveDeleted();
};
