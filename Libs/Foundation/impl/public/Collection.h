#pragma once

#include "Container.h"

// ---------------------------------------------------------------------------
// ET_Collection: containers to which elements are added one by one.
// ---------------------------------------------------------------------------

using MapFunc = Object* (*)(ET_Collection* coll, Object* element, void* data);
using SelectFunc = bool (*)(ET_Collection* coll, Object* element, void* data);

class ET_Collection : public ET_Container {
    ET_DECLARE_CLASS(ET_Collection)
public:
    ET_Collection() = default;
    explicit ET_Collection(ProtoTag p) : ET_Container(p) {}

    void FreeAll() override;
    Object* Clone() const override;
    // The container part, then each element's reference and a blank, and a
    // newline; reading adds as many references as the count says.
    OStream& PrintOn(OStream& os) override;
    IStream& ReadFrom(IStream& is) override;

    virtual void Empty(int capacity);                          // 33
    virtual Object* Add(Object* x);                            // 34
    virtual Object* Remove(Object* x);                         // 35
    virtual Object* RemovePtr(Object* x);                      // 36
    virtual void AddAll(ET_Container* other);                  // 37
    virtual void RemoveAll(ET_Container* other);               // 38
    virtual void RemoveAllPtr(ET_Container* other);            // 39
    virtual ET_Collection* Mapped(MapFunc f, void* data);      // 40
    virtual ET_Collection* Selected(SelectFunc f, void* data); // 41
    virtual Object* FirstMatching(SelectFunc f, void* data);   // 42
    virtual int GrowBy(int delta);                             // 43

    // Add of each argument up to the first null; the result of the last Add.
    Object* AddMany(Object* x1, ...);
    // Add of each entry of a null-terminated array.
    void AddVector(Object** vector);
};

// Registered next to ET_Collection; nothing creates one.
class ET_DeletedObject : public Object {
    ET_DECLARE_CLASS(ET_DeletedObject)
public:
    ET_DeletedObject() = default;
    explicit ET_DeletedObject(ProtoTag p) : Object(p) {}
};
