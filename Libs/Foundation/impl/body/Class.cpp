// Class records: registration, prototypes, inheritance, descriptions.
#include "Class.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ClassManager.h"
#include "ObjectTable.h"
#include "OrdColl.h"
#include "SystemSeam.h"

// ET_Class records are made only by registration, so the record of ET_Class
// has no factory.
static ET_Class ET_Class_ClassRecord_("ET_Class", int(sizeof(ET_Class)), Object::ClassRecord(), nullptr,
                                      "Libs/Foundation/impl/body/Class", "Libs/Foundation/impl/public/Class",
                                      45, 43, false, 0.0, nullptr);

ET_Class* ET_Class::ClassRecord() { return &ET_Class_ClassRecord_; }
ET_Class* ET_Class::IsA(MemberVisitor*) const { return &ET_Class_ClassRecord_; }

namespace {

// The result points into the same text, with no copy: "ET_Class" becomes "Class". Null passes
// through unchanged.
const char* StripPrefix(const char* name) {
    if (name && std::strncmp(name, "ET_", 3) == 0)
        return name + 3;
    return name;
}

// Stands in for a version of 0 passed to the constructor.
constexpr double kDefaultVersion = 3.1;

}  // namespace

// Every record registers itself with the class manager and adds one to the start-up counter. The
// destructor undoes both. hasFactory mirrors whether a factory was given.
ET_Class::ET_Class(const char* name, int instanceSize, ET_Class* super, Factory factory,
                   const char* sourcePath, const char* headerPath, int sourceLine, int headerLine,
                   bool isAbstract, double version, StateCopier copier)
    : Object(0),
      super(super),
      name(StripPrefix(name)),
      headerPath(headerPath),
      sourcePath(sourcePath),
      version(version == 0 ? kDefaultVersion : version),
      instanceSize(instanceSize),
      headerLine(headerLine),
      sourceLine(sourceLine),
      factory(factory),
      copier(copier),
      isAbstract(isAbstract ? 1 : 0),
      hasFactory(factory ? 1 : 0) {
    ET_ClassManager::Instance()->Add(this);
    SystemStartupCounterAdd(1);
}

// Used for type descriptors that only print values. There is no super record or factory, and one
// path and line serve for both source and header.
ET_Class::ET_Class(const char* name, int size, const char* path, int line, PrintFunc print)
    : Object(0),
      name(StripPrefix(name)),
      headerPath(path),
      sourcePath(path),
      version(kDefaultVersion),
      instanceSize(size),
      headerLine(line),
      sourceLine(line),
      print(print) {
    ET_ClassManager::Instance()->Add(this);
    SystemStartupCounterAdd(1);
}

ET_Class::~ET_Class() {
    // At process end: the prototype's storage goes back without its
    // destructor, which may need records or stores already gone.
    if (prototype)
        Object::operator delete(prototype);
    prototype = nullptr;
    // The attached collection's elements are freed before the collection itself is deleted.
    if (attached) {
        attached->FreeAll();
        delete attached;
        attached = nullptr;
    }
    delete subclasses;
    subclasses = nullptr;
    // Leaving the manager and counting down matches the registration made in the constructor.
    ET_ClassManager::Instance()->Remove(this);
    SystemStartupCounterAdd(-1);
}

ET_Class& ET_Class::operator=(const ET_Class& other) {
    name = other.name;
    instanceSize = other.instanceSize;
    super = other.super;
    factory = other.factory;
    copier = other.copier;   // goes with the factory: clones copy state
    sourcePath = other.sourcePath;
    headerPath = other.headerPath;
    sourceLine = other.sourceLine;
    headerLine = other.headerLine;
    isAbstract = other.isAbstract;
    version = other.version;
    // The print function is not copied; after assignment, DescribeInstance falls back to the
    // generic forms.
    print = nullptr;
    hasFactory = factory ? 1 : 0;
    // Every record is entered and counted when it is built: count it again
    // only when it had left the class manager, so that the start-up counter
    // stays one per record in the manager.
    ET_ClassManager* manager = ET_ClassManager::Instance();
    int before = manager->Count();
    manager->Add(this);
    if (manager->Count() > before)
        SystemStartupCounterAdd(1);
    // Prints the record's address to standard output on every assignment.
    std::printf(" - - - operator= 0x%lx \n", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(this)));
    return *this;
}

// Each byte is folded in as h = h * 2 ^ byte. For "ab": 97, then 194 ^ 98 = 160. The stripped name
// is hashed, so "ET_Foo" and "Foo" hash alike.
unsigned ET_Class::Hash() const {
    unsigned h = 0;
    for (const char* p = name ? name : ""; *p; p++)
        h = (h * 2) ^ (unsigned char)*p;
    return h;
}

// Equal only to another class record, or an instance of a subclass of ET_Class, with the same
// name; null names count as empty.
bool ET_Class::IsEqual(const Object* other) const {
    if (other == nullptr)
        return false;
    ET_Class* cl = other->IsA();
    if (cl == nullptr || !cl->InheritsFrom(ClassRecord()))
        return false;
    const ET_Class* o = static_cast<const ET_Class*>(other);
    return std::strcmp(name ? name : "", o->name ? o->name : "") == 0;
}

int ET_Class::Compare(const Object* other) const {
    const ET_Class* o = static_cast<const ET_Class*>(other);
    return std::strcmp(name ? name : "", (o && o->name) ? o->name : "");
}

const char* ET_Class::AsString() const { return name; }

// The prototype is made once and cached, so later calls return the same object. Without a factory,
// every call warns and returns null.
Object* ET_Class::Proto() {
    if (prototype == nullptr) {
        if (factory == nullptr) {
            Warning("Proto", "no CreateProtoFunc");
            return nullptr;
        }
        prototype = factory();
    }
    return prototype;
}

// Unlike Proto, this gives a fresh object on each call and caches nothing.
Object* ET_Class::MakeFromFactory() const { return factory ? factory() : nullptr; }

// The walk starts at this record itself, so InheritsFrom(this) is true.
bool ET_Class::InheritsFrom(const ET_Class* other) const {
    for (const ET_Class* c = this; c; c = c->super)
        if (c == other)
            return true;
    return false;
}

// The collection is created on the first subclass, with room for one.
void ET_Class::AddSubclass(ET_Class* sub) {
    if (subclasses == nullptr)
        subclasses = new ET_OrdCollection(1);
    subclasses->Add(sub);
}

Iterator* ET_Class::SubclassIterator() const {
    if (subclasses == nullptr)
        return new EmptyIterator;
    return subclasses->MakeIterator(true);
}

Object* ET_Class::SomeInstance() {
    ObjectTableIterator next(this, true);
    return next();
}

Object* ET_Class::SomeMember() {
    ObjectTableIterator next(this, false);
    return next();
}

// A record's own print function takes precedence. Otherwise an inline value gets "<inline>", and a
// pointer is described only when the object table holds it. In any other case the buffer is left
// unwritten.
void ET_Class::DescribeInstance(char* buffer, std::size_t size, const void* object, int arg, bool isPointer) const {
    if (buffer == nullptr || size == 0)
        return;
    if (print) {
        print(buffer, size, object, arg, isPointer);
        return;
    }
    if (!isPointer) {
        std::snprintf(buffer, size, "<inline>");
        return;
    }
    const Object* obj = static_cast<const Object*>(object);
    if (obj && ET_ObjectTable::Contains(obj)) {
        const char* cn = obj->ClassName();
        std::snprintf(buffer, size, "<%s>", cn ? cn : "?");
    }
}

// Versions are compared by whole tenths. With version 3.1, reading 3.15 truncates to 31 like 3.1,
// so no warning is given; reading 2.9 gives 29 and an "older" warning. readVersion is stored
// whether or not a warning is given.
void ET_Class::NoteReadVersion(double versionRead) {
    // Tenths compared as doubles: a version from a stream may lie far outside
    // an int's range.
    double r = std::trunc(versionRead * 10);
    double c = std::trunc(version * 10);
    if (r < c)
        Warning("ReadAndMap", "older version of: %s (%g < %g)", name, versionRead, version);
    else if (r > c)
        Warning("ReadAndMap", "newer version of: %s (%g > %g)", name, versionRead, version);
    readVersion = versionRead;
}
