// ET_SortedObjList: a list kept in order.
#include "SortedOList.h"

// Keeps an ET_ObjList in sorted order. Add walks the links from the head and inserts the new
// element before the first one it should precede, or at the end if there is none. Every positional
// insert reports "may not use" and then falls back to Add, so a caller's position never breaks the
// order. CompareElements is the hook that subclasses override to choose the order.
ET_DEFINE_CLASS(ET_SortedObjList, ET_ObjList, "Libs/Foundation/impl/body/CONTAINER/SortedOList",
                "Libs/Foundation/impl/public/SortedOList", __LINE__, 9, false)

ET_SortedObjList::ET_SortedObjList(bool ascending) {
    // Only the ascending flag is set here; without it, Add keeps the list in descending order.
    if (ascending) SetFlag(cAscending);
}

ET_SortedObjList::~ET_SortedObjList() = default;

int ET_SortedObjList::CompareElements(Object* a, Object* b) { return a->Compare(b); }

// Ascending, x goes before the first element comparing greater, so equal elements keep insertion
// order: adding 2 to 1,2,3 puts the new 2 after the old one, before 3. Descending uses the mirror
// test. A null x is reported and nothing is added; the result is null in every case.
Object* ET_SortedObjList::Add(Object* x) {
    if (CheckNullArgument("Add", x)) return nullptr;
    const bool ascending = IsAscending();
    ET_ObjLink* head = Head();
    for (ET_ObjLink* link = head->Next(); link != head; link = link->Next()) {
        int rc = CompareElements(x, link->Value());
        if (ascending ? rc < 0 : rc > 0) {
            InsertLink(x, link);
            return nullptr;
        }
    }
    InsertLink(x, head);
    return nullptr;
}

Object* ET_SortedObjList::AddFirst(Object* x) {
    MayNotUse("AddFirst");
    return Add(x);
}

Object* ET_SortedObjList::AddLast(Object* x) {
    MayNotUse("AddLast");
    return Add(x);
}

Object* ET_SortedObjList::AddBefore(Object* x, Object*) {
    MayNotUse("AddBefore");
    return Add(x);
}

Object* ET_SortedObjList::AddBeforePtr(Object* x, Object*) {
    MayNotUse("AddBeforePtr");
    return Add(x);
}

Object* ET_SortedObjList::AddAfter(Object* x, Object*) {
    MayNotUse("AddAfter");
    return Add(x);
}

Object* ET_SortedObjList::AddAfterPtr(Object* x, Object*) {
    MayNotUse("AddAfterPtr");
    return Add(x);
}

Object* ET_SortedObjList::PutAt(Object* x, int) {
    MayNotUse("PutAt");
    return Add(x);
}
