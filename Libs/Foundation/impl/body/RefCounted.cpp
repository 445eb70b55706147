// Reference-counted bases.
#include "RefCounted.h"

#include <cstdio>

// Two reference-counting schemes. RefCounted starts at 0 in InitNew, ignores Unref at 0 and
// deletes itself when an Unref takes the count from 1; Assign repoints a handle, doing nothing
// when it is null or already holds the target. SimpleRefCounted counts through static Ref and
// Unref that accept null. Its copy constructor starts the copy at 0 rather than copying the count.
ET_DEFINE_CLASS(RefCounted, Object, "Libs/Foundation/impl/body/RefCounted", "Libs/Foundation/impl/public/RefCounted",
                10, 14, false)

RefCounted::~RefCounted() {
    if (refCount > 0)
        std::fputs("RefCounted::~RefCounted: oops refcnt > 0\n", stderr);
}

void RefCounted::InitNew() {
    Object::InitNew();
    refCount = 0;
}

void RefCounted::Unref() {
    if (refCount <= 0)
        return;
    if (refCount-- == 1)
        delete this;
}

void RefCounted::Unref(RefCounted* object) {
    if (object == nullptr) {
        std::fputs("RefCounted::Unref: this == 0\n", stderr);
        return;
    }
    object->Unref();
}

void RefCounted::Assign(RefCounted** handle, RefCounted* target) {
    if (handle == nullptr || *handle == target)
        return;
    if (target)
        target->Ref();   // before the old holder is released: it may hold target
    if (*handle)
        (*handle)->Unref();
    *handle = target;
}

SimpleRefCounted::SimpleRefCounted(const SimpleRefCounted&) : ZeroFilled(), refCount(0) {
    std::fputs("SimpleRefCounted(const SimpleRefCounted &copy)\n", stderr);
}

SimpleRefCounted::~SimpleRefCounted() { refCount = 0; }

void SimpleRefCounted::Ref(SimpleRefCounted* object) {
    if (object)
        object->refCount++;
}

void SimpleRefCounted::Unref(SimpleRefCounted* object) {
    if (object == nullptr)
        return;
    // A count of 0 goes to -1 here and the object is deleted, unlike RefCounted::Unref.
    if (--object->refCount <= 0)
        delete object;
}
