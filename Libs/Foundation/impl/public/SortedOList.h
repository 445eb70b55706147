#pragma once

#include "ObjList.h"

// A list kept in order by CompareElements (Object::Compare): ascending
// (non-decreasing) with the ascending mark, else non-increasing. An element
// equal to stored ones goes behind them. The positional adding operations are
// refused with a report and add in order instead.
class ET_SortedObjList : public ET_ObjList {
    ET_DECLARE_CLASS(ET_SortedObjList)
public:
    static constexpr unsigned cAscending = 0x8;

    explicit ET_SortedObjList(bool ascending = true);
    explicit ET_SortedObjList(ProtoTag p) : ET_ObjList(p) {}
    ~ET_SortedObjList() override;

    bool IsAscending() const { return TestFlag(cAscending) != 0; }

    Object* Add(Object* x) override;
    Object* AddFirst(Object* x) override;
    Object* AddLast(Object* x) override;
    Object* AddBefore(Object* x, Object* ref) override;
    Object* AddBeforePtr(Object* x, Object* ref) override;
    Object* AddAfter(Object* x, Object* ref) override;
    Object* AddAfterPtr(Object* x, Object* ref) override;
    Object* PutAt(Object* x, int i) override;
    virtual int CompareElements(Object* a, Object* b);   // 78
};
