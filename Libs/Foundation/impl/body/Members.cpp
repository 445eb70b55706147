// The member description: classes list their instance variables to visitors.
#include "Members.h"

#include <cstdint>

#include "Collection.h"

MemberVisitor::~MemberVisitor() = default;

// These default hooks do nothing, so a visitor overrides only the ones it needs.
void MemberVisitor::Member(const char*, long, long, int, ET_Class*, bool, bool) {}

void MemberVisitor::ClassName(const char*) {}

// Addresses within the object's class Size become offsets and others stay absolute; with no
// object, a size of 999999 is assumed. kind 1 is reported as cMemberPlain. extra is placed for
// cMemberCountAt, copied for cMemberCount, and is -1 otherwise.
void DescribeMembers(const Object* object, MemberVisitor* visitor, const MemberEntry* members, int count) {
    if (visitor == nullptr || members == nullptr) return;
    ET_Class* cl = object ? object->IsA() : nullptr;
    long size = cl ? cl->Size() : 999999;
    auto base = reinterpret_cast<std::uintptr_t>(object);
    // An address inside the object becomes an offset; any other stays absolute.
    auto place = [&](std::uintptr_t address, bool* absolute) {
        *absolute = !(address >= base && address < base + std::uintptr_t(size));
        return long(*absolute ? address : address - base);
    };
    for (int i = 0; i < count; i++) {
        const MemberEntry& m = members[i];
        int kind = m.kind == 1 ? cMemberPlain : m.kind;
        bool absolute, extraAbsolute = false;
        long where = place(reinterpret_cast<std::uintptr_t>(m.address), &absolute);
        long extra = -1;
        if (kind & cMemberCountAt) extra = place(std::uintptr_t(m.extra), &extraAbsolute);
        else if (kind & cMemberCount) extra = m.extra;
        visitor->Member(m.name, where, extra, kind, m.type, absolute, extraAbsolute);
    }
}

void PartCollector::Part(Object*, const char*, int, bool) {}

// Rebuilds addresses from the visited offsets and reports contained Objects through Part, but only
// for types with a factory. A counted array reports each non-null element with its index; a
// pointer member reports its non-null target and an embedded plain member reports itself, both
// with index -1.
void PartCollector::Member(const char* name, long place, long extra, int kind, ET_Class* type, bool absolute,
                           bool extraAbsolute) {
    if (type == nullptr || !type->HasFactory()) return;
    auto base = reinterpret_cast<std::uintptr_t>(object);
    auto address = [&](long p, bool abs) { return abs ? std::uintptr_t(p) : base + std::uintptr_t(p); };
    std::uintptr_t at = address(place, absolute);
    if ((kind & cMemberObjectArray) && (kind & (cMemberCountAt | cMemberCount))) {
        // The count is read directly from its member.
        int n = (kind & cMemberCountAt) ? *reinterpret_cast<const int*>(address(extra, extraAbsolute)) : int(extra);
        Object* const* elements = *reinterpret_cast<Object* const* const*>(at);
        for (int i = 0; elements && i < n; i++)
            if (elements[i]) Part(elements[i], name, i, absolute);
    } else if (kind == cMemberPointer) {
        if (Object* o = *reinterpret_cast<Object* const*>(at)) Part(o, name, -1, absolute);
    } else if (kind == cMemberPlain) {
        Part(reinterpret_cast<Object*>(at), name, -1, absolute);
    }
}

// Walks from this class up through Super and names each class to the visitor. Where a class has a
// factory, its prototype describes the members through IsA(visitor).
void ET_Class::ForEachMember(MemberVisitor* visitor) {
    if (visitor == nullptr) return;
    for (ET_Class* c = this; c; c = c->Super()) {
        visitor->ClassName(c->Name());
        if (Object* proto = c->HasFactory() ? c->Proto() : nullptr) proto->IsA(visitor);
    }
}
