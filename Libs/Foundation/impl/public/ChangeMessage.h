#pragma once

#include "Class.h"

// One queued change notification of an object whose changes are delayed.
class ChangeMessage : public Object {
    ET_DECLARE_CLASS(ChangeMessage)
public:
    explicit ChangeMessage(ProtoTag p) : Object(p) {}
    ChangeMessage(void* arg, int part, int id) : arg(arg), part(part), id(id) {}
    void CloneStateFrom(const ChangeMessage& src) { arg = src.arg; part = src.part; id = src.id; }

    void* Arg() const { return arg; }
    int Part() const { return part; }
    int Id() const { return id; }

private:
    void* arg = nullptr;
    int part = 0;
    int id = 0;
};
