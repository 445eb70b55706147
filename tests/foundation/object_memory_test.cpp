// Zero-filled storage and the reference-counted bases.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ObjList.h"
#include "ObjectMemory.h"
#include "ObjectTable.h"
#include "RefCounted.h"

namespace {

// Fields without initialisers: only the allocator makes them zero.
class Raw : public Object {
    ET_DECLARE_CLASS(Raw)
public:
    explicit Raw(ProtoTag p) : Object(p) {}
    // Leaves numbers and pointer uninitialised, so any zero seen in them comes from the allocator.
    Raw() {}
    int numbers[64];
    char* pointer;
};
// Gives Raw the class record that MakeFromFactory and the object-table test use.
ET_DEFINE_CLASS(Raw, Object, "tests/foundation/object_memory_test", "raw.h", 1, 1, false)

int gDestroyed = 0;

class Counted : public RefCounted {
public:
    // Counts destructions in gDestroyed, which each test resets at its start.
    ~Counted() override { gDestroyed++; }
};

class Plain : public SimpleRefCounted {
public:
    Plain() = default;
    explicit Plain(int n) : SimpleRefCounted(n) {}
    ~Plain() override { gDestroyed++; }
};

// Scans the bytes one at a time and stops at the first nonzero one.
bool AllZero(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; i++)
        if (b[i]) return false;
    return true;
}

}  // namespace

TEST(ObjectMemory, AllocatorsHandOutZeroedBlocks) {
    // Dirty a block of the same size first, so reuse would show.
    for (int round = 0; round < 4; round++) {
        // A block of Raw's size is freed full of 0xAB, so a later Raw that reuses it would show
        // those bytes unless the allocator zeroes them.
        void* dirty = ZeroFilledAlloc(sizeof(Raw));
        std::memset(dirty, 0xAB, sizeof(Raw));
        ZeroFilledFree(dirty);

        Raw* r = new Raw();
        for (int v : r->numbers) EXPECT_EQ(v, 0);
        EXPECT_EQ(r->pointer, nullptr);
        delete r;
    }
    Object* made = Raw::ClassRecord()->MakeFromFactory();
    EXPECT_TRUE(AllZero(static_cast<Raw*>(made)->numbers, sizeof(Raw::numbers)));
    delete made;

    void* z = Object::operator new(100);
    EXPECT_TRUE(AllZero(z, 100));
    Object::operator delete(z);

    // Storage given back and taken again, of every size up to past the
    // largest kept for reuse: zeroed again, and aligned as malloc aligns.
    for (size_t size = 0; size <= 600; size += (size < 64 ? 1 : 7)) {
        SCOPED_TRACE(size);
        // Two blocks of one size are dirtied and freed together. Each of the next three
        // allocations must then be zeroed and 16-byte aligned. Each is dirtied again before it is
        // freed, so the next round would notice reuse without zeroing.
        void* first = Object::operator new(size);
        void* second = Object::operator new(size);
        std::memset(first, 0xAB, size);
        std::memset(second, 0xCD, size);
        Object::operator delete(first);
        Object::operator delete(second);
        for (int i = 0; i < 3; i++) {
            void* again = Object::operator new(size);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(again) % 16, 0u);
            EXPECT_TRUE(AllZero(again, size));
            std::memset(again, 0xEF, size);
            Object::operator delete(again);
        }
    }

    // Realloc from nullptr allocates 16 zeroed bytes. Growing the block to 4096 bytes must keep
    // the 5 bytes of "keep" and its NUL.
    char* grown = static_cast<char*>(Object::Realloc(nullptr, 16));
    EXPECT_TRUE(AllZero(grown, 16));
    std::memcpy(grown, "keep", 5);
    grown = static_cast<char*>(Object::Realloc(grown, 4096));
    EXPECT_STREQ(grown, "keep");
    ZeroFilledFree(grown);

    // The ZeroFilled base alone makes new return zeroed words.
    struct Tracked : ZeroFilled {
        long words[32];
    };
    Tracked* t = new Tracked;
    EXPECT_TRUE(AllZero(t->words, sizeof t->words));
    delete t;
}

TEST(RefCountedTest, UnrefDeletesAtOneAndIgnoresZero) {
    gDestroyed = 0;
    Counted* c = new Counted;
    EXPECT_EQ(c->RefCount(), 0);
    // An Unref at count 0 leaves the object alone. Deletion happens only on the Unref that finds
    // the count at one, so two Refs need two Unrefs.
    c->Unref();                       // count 0: left alone
    EXPECT_EQ(gDestroyed, 0);
    c->Ref();
    c->Ref();
    EXPECT_EQ(c->RefCount(), 2);
    c->Unref();
    EXPECT_EQ(gDestroyed, 0);
    c->Unref();
    EXPECT_EQ(gDestroyed, 1);

    testing::internal::CaptureStderr();
    // A null object is reported on stderr instead of being dereferenced.
    RefCounted::Unref(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "RefCounted::Unref: this == 0\n");
}

TEST(RefCountedTest, AssignRaisesTheTargetBeforeReleasingTheOld) {
    gDestroyed = 0;
    Counted* a = new Counted;
    Counted* b = new Counted;
    Counted* handle = nullptr;

    // Assign takes a reference to the new target before it releases the old one. Assigning the
    // pointer already held changes no count.
    RefCounted::Assign(&handle, a);
    EXPECT_EQ(handle, a);
    EXPECT_EQ(a->RefCount(), 1);
    RefCounted::Assign(&handle, a);  // already held: no count changes
    EXPECT_EQ(a->RefCount(), 1);

    RefCounted::Assign(&handle, b);
    EXPECT_EQ(gDestroyed, 1);        // a went with its last reference
    EXPECT_EQ(b->RefCount(), 1);
    RefCounted::Assign(&handle, static_cast<Counted*>(nullptr));
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(gDestroyed, 2);
    RefCounted::Assign(static_cast<Counted**>(nullptr), b);   // no handle: nothing
}

TEST(RefCountedTest, DestroyingAReferencedObjectSaysOops) {
    gDestroyed = 0;
    Counted* c = new Counted;
    c->Ref();
    c->Ref();
    testing::internal::CaptureStderr();
    // Deleting an object whose count is above zero prints the warning, but the destructor still
    // runs, so gDestroyed becomes 1.
    delete c;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "RefCounted::~RefCounted: oops refcnt > 0\n");
    EXPECT_EQ(gDestroyed, 1);
}

TEST(RefCountedTest, NewInstancesStartAtZero) {
    RefCounted* proto = static_cast<RefCounted*>(RefCounted::ClassRecord()->Proto());
    // The prototype's raised count must not pass to a copy made by New.
    proto->Ref();
    RefCounted* n = static_cast<RefCounted*>(proto->New());
    EXPECT_EQ(n->RefCount(), 0);
    EXPECT_EQ(n->IsA(), RefCounted::ClassRecord());
    delete n;
}

TEST(SimpleRefCountedTest, CountsAndDeletes) {
    gDestroyed = 0;
    Plain* p = new Plain;
    // A SimpleRefCounted starts at 1 unless given a count. After one Ref, the second Unref deletes
    // it.
    EXPECT_EQ(p->RefCount(), 1);
    SimpleRefCounted::Ref(p);
    SimpleRefCounted::Unref(p);
    EXPECT_EQ(gDestroyed, 0);
    SimpleRefCounted::Unref(p);
    EXPECT_EQ(gDestroyed, 1);
    // The static Ref and Unref ignore null without printing anything.
    SimpleRefCounted::Ref(nullptr);
    SimpleRefCounted::Unref(nullptr);

    Plain* q = new Plain(3);
    EXPECT_EQ(q->RefCount(), 3);
    testing::internal::CaptureStderr();
    // The copy constructor prints its signature and starts at 0 instead of taking q's count of 3.
    Plain copy(*q);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SimpleRefCounted(const SimpleRefCounted &copy)\n");
    EXPECT_EQ(copy.RefCount(), 0);
    delete q;
}

TEST(ObjectTableAbsent, EverythingCountsAsPresent) {
    // Without an object table, every pointer counts as contained at index 0, the count is 0 and
    // iteration yields nothing.
    ASSERT_FALSE(ET_ObjectTable::Exists());
    int local = 0;
    EXPECT_EQ(ET_ObjectTable::Index(&local), 0);
    EXPECT_TRUE(ET_ObjectTable::Contains(&local));
    EXPECT_EQ(ET_ObjectTable::Count(), 0);
    ObjectTableIterator next;
    EXPECT_EQ(next(), nullptr);
    ET_ObjectTable::CountInstances(false);
    EXPECT_EQ(Object::ClassRecord()->InstanceCount(), 0);
    Raw r;
    testing::internal::CaptureStderr();
    // The class name is printed with a newline, and a null object prints nothing.
    ET_ObjectTable::PrintClassName(&r);
    ET_ObjectTable::PrintClassName(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Raw\n");
}

// A class record gives its prototype's storage back at process end through
// Object's deallocator, without the destructor, whatever the class: every
// class of the library must take its storage from Object's allocator.
TEST(ObjectMemory, PrototypeStorageGoesBackThroughObjectsDeallocator) {
    ET_ObjLink* link = static_cast<ET_ObjLink*>(ET_ObjLink::ClassRecord()->Proto());
    ASSERT_NE(link, nullptr);
    // ET_ObjLink storage is freed without its destructor, just as its class record does with its
    // prototype at process end.
    for (int i = 0; i < 3; i++)
        Object::operator delete(new ET_ObjLink);
    // The lists are still sound: what comes next is zeroed storage.
    Raw* raw = new Raw;
    EXPECT_TRUE(AllZero(raw->numbers, sizeof raw->numbers));
    delete raw;
}
