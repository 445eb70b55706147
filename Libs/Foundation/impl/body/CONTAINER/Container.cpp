// ET_Container, the element adaptors and the container module's checks.

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Stream.h"
#include "Container.h"

ET_DEFINE_CLASS(ET_Container, Object, "Libs/Foundation/impl/body/CONTAINER/Container",
                "Libs/Foundation/impl/public/Container", __LINE__, 175, true)

// ---- element adaptors -----------------------------------------------------

bool ObjEqual(const Object* stored, const Object* key)
{
    // The stored element comes first and decides through its own IsEqual.
    return stored->IsEqual(key);
}

unsigned ObjHash(const Object* key)
{
    return key->Hash();
}

int ObjCompare(const Object* a, const Object* b)
{
    return a->Compare(b);
}

bool PtrEqual(const Object* stored, const Object* key)
{
    return stored == key;
}

unsigned PtrHash(const Object* key)
{
    // The address, cut to unsigned, is the hash.
    return unsigned(reinterpret_cast<std::uintptr_t>(key));
}

int ObjPtrCompare(const void* a, const void* b)
{
    // a and b point to array slots that hold Object pointers, as qsort passes them.
    const Object* x = *static_cast<Object* const*>(a);
    const Object* y = *static_cast<Object* const*>(b);
    // Treating a null as equal to everything would make the order
    // intransitive (and qsort's result undefined); nulls go last instead.
    if (!x || !y) return (x == nullptr) - (y == nullptr);
    return x->Compare(y);
}

// ---- ET_Container ---------------------------------------------------------

ET_Container::~ET_Container()
{
    // Every iterator still walking this container is detached and taken off the ring, so none
    // refers to it after it is gone.
    if (HasActiveIterators()) {
        ForEachActiveIterator([](Iterator* it) {
            it->Detach();
            Iterator::ChainOut(it);
        });
        SetActiveIteratorMark(false);
    }
}

namespace {
// One count for all containers, raised and lowered by each live ContainerWalk.
int gNestedWalks = 0;
}

ContainerWalk::ContainerWalk() { gNestedWalks++; }
ContainerWalk::~ContainerWalk() { gNestedWalks--; }
// A container that contains itself would recurse without end through Hash or IsEqual; the depth
// limit stops it.
bool ContainerWalk::TooDeep() const { return gNestedWalks > kMaxNesting; }

unsigned ET_Container::Hash() const
{
    ContainerWalk walk;
    if (walk.TooDeep()) return 0;
    // XOR ignores order, so the same elements hash alike in any order. Past the depth limit the
    // hash is 0.
    unsigned h = 0;
    Iter next(const_cast<ET_Container*>(this));
    while (Object* e = next()) h ^= e->Hash();
    return h;
}

bool ET_Container::IsEqual(const Object* other) const
{
    // Needs exactly the same class, then compares element by element in iteration order; past the
    // depth limit the answer is false.
    if (!other || IsA() != other->IsA()) return false;
    if (other == this) return true;
    ContainerWalk walk;
    if (walk.TooDeep()) return false;
    Iter mine(const_cast<ET_Container*>(this));
    Iter theirs(const_cast<ET_Container*>(static_cast<const ET_Container*>(other)));
    for (;;) {
        Object* a = mine();
        Object* b = theirs();
        if (!a && !b) return true;
        if (!a || !b) return false;
        if (!a->IsEqual(b)) return false;
    }
}

ET_Container* ET_Container::NewOfMyClass() const
{
    ET_Class* cl = IsA();
    Object* proto = cl ? cl->Proto() : nullptr;
    if (!proto) return nullptr;
    // Object::Clone is called explicitly: the virtual Clone of a collection calls NewOfMyClass, so
    // calling it here would recurse.
    Object* copy = proto->Object::Clone();
    if (!copy) return nullptr;
    copy->InitNew();
    return static_cast<ET_Container*>(copy);
}

void ET_Container::InitNew()
{
    Object::InitNew();
    // A fresh container from NewOfMyClass starts empty, whatever the prototype's count was.
    count = 0;
}

void ET_Container::InspectorString(char* buffer, int length) const
{
    if (!buffer || length <= 0) return;
    char text[512];
    Object* first = const_cast<ET_Container*>(this)->FirstElement();
    if (first)
        std::snprintf(text, sizeof text, "[%d] <%s>", count, first->ClassName());
    else
        std::snprintf(text, sizeof text, "[%d]", count);
    // At most length - 2 characters; a buffer too small for that gets "".
    int keep = length - 2;
    // With a length of 5, keep is 3, so "[12] <X>" becomes "[12".
    if (keep < 0) keep = 0;
    int n = int(std::strlen(text));
    if (n > keep) n = keep;
    std::memcpy(buffer, text, size_t(n));
    buffer[n] = '\0';
}

int ET_Container::ItemCount() const
{
    return count;
}

int ET_Container::Size() const
{
    // Here the size is simply the count; ET_Dictionary gives its table's capacity instead.
    return count;
}

Iterator* ET_Container::MakeIterator(bool)
{
    AbstractMethod("MakeIterator");
    return nullptr;
}

Object* ET_Container::FirstElement()
{
    Iter next(this);
    return next();
}

Object* ET_Container::Find(Object* x)
{
    if (!x) return nullptr;
    Iter next(this);
    while (Object* e = next())
        if (e->IsEqual(x)) return e;
    return nullptr;
}

Object* ET_Container::FindPtr(Object* x)
{
    if (!x) return nullptr;
    Iter next(this);
    while (Object* e = next())
        if (e == x) return e;
    return nullptr;
}

int ET_Container::OccurrencesOf(Object* x)
{
    // Warns on a null argument, while OccurrencesOfPtr just returns 0 for one.
    if (CheckNullArgument("OccurrencesOf", x)) return 0;
    int n = 0;
    Iter next(this);
    while (Object* e = next())
        if (e->IsEqual(x)) n++;
    return n;
}

int ET_Container::OccurrencesOfPtr(Object* x)
{
    if (!x) return 0;
    int n = 0;
    Iter next(this);
    while (Object* e = next())
        if (e == x) n++;
    return n;
}

void ET_Container::IteratorActivates(Iterator* it)
{
    if (!it) {
        Warning("IteratorActivates", "argument is a null pointer");
        return;
    }
    // Every active iterator, whatever its container, joins one shared ring; the mark lets a
    // container skip the ring when it has none.
    Iterator::ChainIn(it, Iterator::Ring());
    SetActiveIteratorMark(true);
}

void ET_Container::IteratorTerminates(Iterator* it)
{
    if (!it) {
        Warning("IteratorTerminates", "argument is a null pointer");
        return;
    }
    Iterator::ChainOut(it);
    bool any = false;
    Iterator* sentinel = Iterator::Ring();
    // Walks the ring up to the sentinel, looking for any other iterator on this container; the
    // mark is cleared only when none is left.
    for (Iterator* p = sentinel->NextOnRing(); p && p != sentinel; p = p->NextOnRing()) {
        if (p->GetContainer() == this) {
            any = true;
            break;
        }
    }
    SetActiveIteratorMark(any);
}

bool ET_Container::CheckNullArgument(const char* method, const Object* x) const
{
    if (x) return false;
    Warning(method, "argument is a null pointer");
    return true;
}

bool ET_Container::CheckActiveIterators(const char* method) const
{
    if (!HasActiveIterators()) return false;
    Warning(method, "there are active iterators");
    return true;
}

// True means failure. Every element that fails is reported, with its index counted from 0, not
// only the first.
bool ET_Container::assertclass(ET_Class* cl)
{
    if (!cl) {
        Error("assertclass", "class == 0");
        return true;
    }
    bool failed = false;
    int i = 0;
    Iter next(this);
    while (Object* e = next()) {
        if (!e->IsA()->InheritsFrom(cl)) {
            Error("assertclass", "element %d is not instance of class %s (%s)", i, cl->Name(), e->ClassName());
            failed = true;
        }
        i++;
    }
    return failed;
}

// ---- stream form ----------------------------------------------------------

OStream& ET_Container::PrintOn(OStream& os)
{
    Object::PrintOn(os);
    // The count, followed by a space.
    return os << count << ' ';
}

IStream& ET_Container::ReadFrom(IStream& is)
{
    Object::ReadFrom(is);
    int n = 0;
    is >> n;
    // The count is taken only when it was read without error.
    if (is) count = n;
    return is;
}
