#pragma once

#include "Class.h"

class ET_Collection;

// The member description: a class lists its instance variables (name, type
// record, place) to a visitor through Object::IsA(visitor).

// Member kinds.
enum MemberKind {
    cMemberPlain = 0,        // a value or an embedded object (1 counts as 0)
    cMemberPointer = 2,      // a pointer to an object
    cMemberCountAt = 4,      // the element count lies at the address given as extra
    cMemberCount = 8,        // the element count is the extra value
    cMemberObjectArray = 0x20
};

class MemberVisitor {
public:
    virtual ~MemberVisitor();
    // One member: its offset in the object (absolute false) or its address;
    // extra as described by the kind, -1 for kinds without one.
    virtual void Member(const char* name, long place, long extra, int kind, ET_Class* type, bool absolute,
                        bool extraAbsolute);
    // Before the members of each class of the chain.
    virtual void ClassName(const char* name);

protected:
    int state = 0;
};

// Collects the objects a described object points to (members whose type is
// an object class).
class PartCollector : public MemberVisitor {
public:
    explicit PartCollector(const Object* object) : object(object) {}
    void Member(const char* name, long place, long extra, int kind, ET_Class* type, bool absolute,
                bool extraAbsolute) override;
    // Each object found; index -1 for a single member.
    virtual void Part(Object* part, const char* name, int index, bool absolute);

private:
    const Object* object;
};

// One member as a class lists it.
struct MemberEntry {
    const char* name;
    ET_Class* type;
    const void* address;
    int kind;
    long extra;   // kinds 4 and 8
};

// Hands the members to the visitor: addresses inside the object become
// offsets, others stay absolute.
void DescribeMembers(const Object* object, MemberVisitor* visitor, const MemberEntry* members, int count);

// The places of Object's two process-wide dictionaries (observers, delayed
// changes), which Object lists as its members.
ET_Collection* const* ObserverDictionaryPlace();
ET_Collection* const* DelayedChangesDictionaryPlace();
