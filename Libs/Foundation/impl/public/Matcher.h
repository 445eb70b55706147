#pragma once

#include "Class.h"

class ET_Container;
class ET_Collection;

// The test whether a text matches, and two services built on it.
class Matcher : public Object {
    ET_DECLARE_CLASS(Matcher)
public:
    Matcher() = default;
    explicit Matcher(ProtoTag p) : Object(p) {}
    Matcher(const Matcher& other) : Object(other) {}
    ~Matcher() override;

    // Whether the text, from start on, matches (reported as abstract here).
    virtual bool MatchString(const char* text, int start);
    // MatchString of the object's text.
    virtual bool Match(Object* object);
    // Adds every element of the container that Match accepts to the collection.
    virtual void Select(ET_Container* container, ET_Collection* collection);
};
