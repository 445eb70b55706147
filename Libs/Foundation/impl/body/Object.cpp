// The root class: identity, equality, clones through the class factory,
// located error reports.
#include "Object.h"

#include <cstdio>
#include <cstdint>
#include <cstring>

#include "Class.h"
#include "Dictionary.h"
#include "Error.h"
#include "Members.h"
#include "ObjectTable.h"
#include "Strings.h"
#include "Types.h"

// Object is registered like every class, as an abstract root without super class.
static ET_Class Object_ClassRecord_("Object", int(sizeof(Object)), nullptr,
                                    ETClassAccess::FactoryOf<Object>(),
                                    "Libs/Foundation/impl/body/Object", "./Object.h", 59, 1, true, 0.0,
                                    nullptr);

ET_Class* Object::ClassRecord() { return &Object_ClassRecord_; }
ET_Class* Object::IsA(MemberVisitor* accessor) const {
    if (accessor) {
        const MemberEntry members[] = {
            {"flags", FlagsType(), &flags, cMemberPlain, 0},
            {"Observer", ET_IdDictionary::ClassRecord(), ObserverDictionaryPlace(), cMemberPointer, 0},
            {"DelayedChanges", ET_IdDictionary::ClassRecord(), DelayedChangesDictionaryPlace(), cMemberPointer, 0},
        };
        DescribeMembers(this, accessor, members, 3);
    }
    return &Object_ClassRecord_;
}

void Object::FreeAll() {}

unsigned Object::Hash() const { return unsigned(reinterpret_cast<std::uintptr_t>(this)); }

bool Object::IsEqual(const Object* other) const { return this == other; }

int Object::Compare(const Object*) const {
    AbstractMethod("Compare");
    return 0;
}

const char* Object::AsString() const { return nullptr; }
const char* Object::AsPrintString() const { return AsString(); }

void Object::InitNew() {}

void Object::CopyObjectState(const Object& src) {
    // The class's flag bits stay as in the source; the copy is marked as
    // meta-made instance and is no prototype. The source's observers and its
    // queue of delayed changes are kept under the source's address, not the
    // copy's: a copy that claimed them would queue its changes for a flush
    // that never comes.
    flags = (src.flags | cObjMetaMade | cObjInstanceMark) &
            ~unsigned(cObjPrototype | cObjHasObservers | cObjChangesDelayed);
}

namespace {

// Runs the state copiers of cl's chain, super classes first, each copying the
// fields its own class declares.
void CopyClassStates(const ET_Class* cl, Object& dst, const Object& src) {
    if (cl == nullptr)
        return;
    CopyClassStates(cl->Super(), dst, src);
    if (ET_Class::StateCopier copier = cl->Copier())
        copier(dst, src);
}

}  // namespace

Object* Object::Clone() const {
    // A clone is a fresh object of the same class from the class factory (so it
    // has its own parts), into which the source's state is copied.
    ET_Class* cl = IsA();
    Object* copy = cl ? cl->MakeFromFactory() : nullptr;
    if (copy == nullptr) {
        Error("Clone", "cannot clone an instance of %s", ClassName() ? ClassName() : "?");
        return nullptr;
    }
    copy->CopyObjectState(*this);
    CopyClassStates(cl, *copy, *this);
    ET_ObjectTable::AddHook(copy);
    return copy;
}

Object* Object::DeepCloneSubstitute() { return nullptr; }

void Object::DoObserve(int, int, void*, Object*) {}

bool Object::KeepAsObserver(Object*) { return true; }

void Object::DoError(int level, const char* method, const char* fmt, va_list ap) const {
    const char* name = ClassName();
    const char* where = foundation::form("%s::%s", name ? name : "?", method ? method : "");
    DispatchError(level, where, fmt, ap);
}

void Object::InspectorString(char* buffer, int length) const {
    const char* s = AsString();
    if (s == nullptr || buffer == nullptr || length <= 0)
        return;
    std::snprintf(buffer, std::size_t(length), "%s", s);
}

void Object::CollectParts(ET_Collection*) {}

int Object::ItemCount() const { return 4; }

Object* Object::New() const {
    ET_Class* cl = IsA();
    Object* proto = cl ? cl->Proto() : nullptr;
    if (proto == nullptr)
        return nullptr;
    Object* copy = proto->Clone();
    if (copy)
        copy->InitNew();
    return copy;
}

const char* Object::ClassName() const {
    ET_Class* cl = IsA();
    return cl ? cl->Name() : nullptr;
}

#define DEFINE_LOCATED_REPORT(NAME, LEVEL)                            \
    void Object::NAME(const char* method, const char* fmt, ...) const { \
        va_list ap;                                                   \
        va_start(ap, fmt);                                            \
        DoError(LEVEL, method, fmt, ap);                              \
        va_end(ap);                                                   \
    }

DEFINE_LOCATED_REPORT(Error, cError)
DEFINE_LOCATED_REPORT(SysError, cSysError)
DEFINE_LOCATED_REPORT(Warning, cWarning)
DEFINE_LOCATED_REPORT(Fatal, cFatal)
#undef DEFINE_LOCATED_REPORT

void Object::AbstractMethod(const char* method) const { Error(method, "abstract method called"); }
void Object::MayNotUse(const char* method) const { Error(method, "not allowed to use this method"); }

void* Object::FindMember(const char*, int* type) {
    // The member description's visitor finds nothing.
    if (type) *type = 0;
    return nullptr;
}

Object* Guard(Object* object, ET_Class* cl) {
    if (object == nullptr)
        return nullptr;
    ET_Class* own = object->IsA();
    if (own && own->InheritsFrom(cl))
        return object;
    object->Error("Guard", "object is not a @B%s@P but a @B%s@P", cl && cl->Name() ? cl->Name() : "?",
                  object->ClassName() ? object->ClassName() : "?");
    return nullptr;
}
