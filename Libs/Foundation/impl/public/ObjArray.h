#pragma once

#include "SeqColl.h"

// ET_ObjArray: a sparse array of object slots addressed by an index that
// starts at a lower bound. Slots may be empty; Add fills the first empty one;
// storing beyond the end grows the array. No positional insertion: the index
// is a slot number. The typed object streams keep their object tables in one.
class ET_ObjArray : public ET_SeqCollection {
    ET_DECLARE_CLASS(ET_ObjArray)
public:
    // A size of 0 or less is taken as 10.
    explicit ET_ObjArray(int size = 10, int lowerBound = 0);
    explicit ET_ObjArray(ProtoTag p) : ET_SeqCollection(p) {}
    ~ET_ObjArray() override;
    void CloneStateFrom(const ET_ObjArray& src);

    void FreeAll() override;
    unsigned Hash() const override;
    bool IsEqual(const Object* other) const override;
    int Compare(const Object* other) const override;
    OStream& PrintOn(OStream& os) override;
    IStream& ReadFrom(IStream& is) override;
    void InitNew() override;
    Iterator* MakeIterator(bool forward = true) override;
    Object* Add(Object* x) override;
    Object* Remove(Object* x) override;
    Object* RemovePtr(Object* x) override;
    Object* RemoveAt(int i) override;
    Object* At(int i) override;
    int IndexOf(Object* x) override;
    int IndexOfPtr(Object* x) override;
    Object* primAt(int i) override;

    // Resizes to n slots; refuses to cut off non-empty slots.
    void Expand(int n);
    // The replaced object; an invalid index is reported and gives null.
    Object* AtPut(int i, Object* x);
    // Grows the array when i is beyond its end.
    void AtPutAndExpand(int i, Object* x);
    // The index of x, adding it at the first free index when absent.
    int IndexOfOrAdd(Object* x);
    // The slot of index i, or null (reported) outside the array.
    Object** operator[](int i);
    int LowerBound() const { return lowerBound; }
    // True for a valid index; otherwise the out-of-bounds Error at method.
    bool IndexOk(const char* method, int i) const;
    Object* SlotAt(int slot) const { return items[slot]; }
    void Sort(int upTo);
    int BinarySearch(Object* key, int upTo);

private:
    friend class ObjArrayIter;
    void Reallocate(int n);
    Object** items = nullptr;
    int lowerBound = 0;
};

class ObjArrayIter : public Iterator {
public:
    explicit ObjArrayIter(ET_ObjArray* array) : array(array) {}
    Object* operator()() override;
    void Reset() override { position = 0; }
    ET_Container* GetContainer() override { return array; }
    void Detach() override { array = nullptr; }

private:
    ET_ObjArray* array = nullptr;
    int position = 0;
};
