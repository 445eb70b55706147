#pragma once

// The hook through which objects are handed to a programming environment (an
// object inspector and class browser) when one is linked into the program;
// otherwise this stub answers.

#include "Class.h"
#include "Object.h"

class ET_ProgEnv : public Object {
    ET_DECLARE_CLASS(ET_ProgEnv)
public:
    explicit ET_ProgEnv(ProtoTag p) : Object(p) {}
    ET_ProgEnv() = default;

    virtual void Start();                                       // says it is not linked in
    virtual void ShowClass(ET_Class* cl, bool flag, int line) {}
    virtual void ShowSource(ET_Class*, int) {}
    virtual void ShowHierarchy(ET_Class*) {}
    virtual void Refresh() {}
    virtual void InspectObject(Object* object, bool flag) {}
    virtual void InspectClass(ET_Class*) {}
    virtual void Release(Object* object);                       // deletes the object
    virtual int InspectorCount() { return 0; }
    virtual void Stop() {}
    virtual int Selection() { return 0; }
    virtual bool HasEnvironment() { return false; }
};

class ET_ObjectViewPolicy : public Object {
    ET_DECLARE_CLASS(ET_ObjectViewPolicy)
public:
    explicit ET_ObjectViewPolicy(ProtoTag p) : Object(p) {}
    virtual int ViewFor(Object*) { return 0; }
    virtual bool CanView(Object*) { return false; }
};

// The programming environment: the class "EtProgEnv" when linked in, else
// the stub; made on first use.
ET_ProgEnv* ProgEnv();
