#pragma once

#include "Class.h"

// An Object with a reference count; deleted by the Unref that drops the count
// from 1 to 0.
class RefCounted : public Object {
    ET_DECLARE_CLASS(RefCounted)
public:
    RefCounted() = default;
    explicit RefCounted(ProtoTag p) : Object(p) {}
    ~RefCounted() override;   // "oops" on standard error when still referenced

    void InitNew() override;

    void Ref() { refCount++; }
    int RefCount() const { return refCount; }
    // Nothing at a count of 0 or less; deletes the object when the count was 1.
    void Unref();
    // Unref that tolerates null (and says so on standard error).
    static void Unref(RefCounted* object);
    // Makes *handle hold target: target's count raised first, then the old
    // holder released. Nothing when handle is null or already holds target.
    static void Assign(RefCounted** handle, RefCounted* target);
    template <class T>
    static void Assign(T** handle, T* target) {
        if (handle == nullptr || *handle == target) return;
        RefCounted* h = *handle;
        Assign(&h, static_cast<RefCounted*>(target));
        *handle = target;
    }

private:
    int refCount = 0;
};

// A counted base that is not an Object.
class SimpleRefCounted : public ZeroFilled {
public:
    SimpleRefCounted() : refCount(1) {}
    explicit SimpleRefCounted(int count) : refCount(count) {}
    // Copies are not meant to happen: says so on standard error, count 0.
    SimpleRefCounted(const SimpleRefCounted&);
    SimpleRefCounted& operator=(const SimpleRefCounted&) = delete;
    virtual ~SimpleRefCounted();

    static void Ref(SimpleRefCounted* object);
    // Deletes the object when its count drops to 0 or below.
    static void Unref(SimpleRefCounted* object);
    int RefCount() const { return refCount; }

private:
    int refCount;
};
