#pragma once

#include "Class.h"

// A boxed copy of a C string (the empty text for null).
class ObjString : public Object {
    ET_DECLARE_CLASS(ObjString)
public:
    explicit ObjString(const char* text = nullptr);
    explicit ObjString(ProtoTag p) : Object(p) {}
    ~ObjString() override;
    ObjString(const ObjString&) = delete;
    ObjString& operator=(const ObjString&) = delete;
    void CloneStateFrom(const ObjString& src);

    // The length of the text.
    unsigned Hash() const override;
    // True for an ObjString (or subclass) with an equal text.
    bool IsEqual(const Object* other) const override;

    const char* Str() const { return text ? text : ""; }

private:
    char* text = nullptr;
};
