#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "Object.h"

class ET_ClassManager;
class Iterator;

// The meta-class record of one registered class (or type descriptor): name
// (without a leading "ET_"), instance size, super class, prototype factory,
// source and header, version. Every record enters the class manager when it
// is built, during static initialisation, in whatever order the files run.
class ET_Class : public Object {
public:
    using Factory = Object* (*)();
    // Copies a clone's own state from its source (both of the record's class).
    using StateCopier = void (*)(Object& dst, const Object& src);
    // Writes a value of a type descriptor as text into buffer (size bytes,
    // always NUL-terminated).
    using PrintFunc = void (*)(char* buffer, std::size_t size, const void* value, int count, bool isPointer);

    // Registration of a class.
    ET_Class(const char* name, int instanceSize, ET_Class* super, Factory factory,
             const char* sourcePath, const char* headerPath, int sourceLine, int headerLine,
             bool isAbstract, double version, StateCopier copier = nullptr);
    // Registration of a type descriptor.
    ET_Class(const char* name, int size, const char* path, int line, PrintFunc print);
    ~ET_Class() override;

    ET_Class(const ET_Class&) = delete;
    // Makes this record describe the other one's class: name, size, super
    // class, factory, paths, lines, abstract flag and version are copied, the
    // print function cleared; the record is (re)entered in the class manager
    // and a line " - - - operator= 0x<address> " goes to standard output.
    ET_Class& operator=(const ET_Class& other);

    unsigned Hash() const override;
    bool IsEqual(const Object* other) const override;
    int Compare(const Object* other) const override;
    const char* AsString() const override;
    OStream& PrintOn(OStream& os) override;
    Object* ReadAndMap(IStream& is) override;
    ET_Class* IsA(MemberVisitor* accessor = nullptr) const override;
    static ET_Class* ClassRecord();

    // The prototype, made by the factory on first use; null (and the Warning
    // "no CreateProtoFunc") without a factory.
    Object* Proto();
    // A fresh instance from the factory (prototype constructor), or null.
    Object* MakeFromFactory() const;
    bool InheritsFrom(const ET_Class* other) const;

    void AddSubclass(ET_Class* sub);
    // The subclass list (elements not owned), null until the first AddSubclass.
    ET_OrdCollection* SubclassList() const { return subclasses; }
    // A new iterator over the subclass list (an EmptyIterator when there is
    // none); the caller recycles it.
    Iterator* SubclassIterator() const;
    Object* SomeInstance();
    Object* SomeMember();
    // Text for a value: the print function's, else "<class>" / "<inline>".
    void DescribeInstance(char* buffer, std::size_t size, const void* object, int arg, bool isPointer) const;

    // Checks a version read from a stream against this record: warnings
    // "older version of: %s (%g < %g)" / "newer version of: %s (%g > %g)" at
    // "ReadAndMap" when the tenths differ; stores the version read.
    void NoteReadVersion(double versionRead);

    // For this record and each super class: the visitor's ClassName, then
    // the members the class's prototype describes.
    void ForEachMember(MemberVisitor* visitor);

    const char* Name() const { return name; }
    int Size() const { return instanceSize; }
    bool IsAbstract() const { return isAbstract != 0; }
    bool HasFactory() const { return hasFactory != 0; }
    double Version() const { return version; }
    void SetVersion(double v) { version = v; }
    double ReadVersion() const { return readVersion; }
    void SetReadVersion(double v) { readVersion = v; }
    ET_Class* Super() const { return super; }
    Object* AttachedCollection() const { return attached; }
    void SetAttachedCollection(Object* coll) { attached = coll; }
    const char* HeaderPath() const { return headerPath; }
    const char* SourcePath() const { return sourcePath; }
    int SourceLine() const { return sourceLine; }
    int HeaderLine() const { return headerLine; }
    int InstanceCount() const { return instanceCount; }
    void IncrInstanceCount() { instanceCount++; }
    void ClearInstanceCount() { instanceCount = 0; }
    PrintFunc Printer() const { return print; }
    StateCopier Copier() const { return copier; }

private:
    ET_Class* super = nullptr;
    const char* name = nullptr;
    const char* headerPath = nullptr;
    const char* sourcePath = nullptr;
    Object* prototype = nullptr;
    double version = 0;
    double readVersion = 0;
    int instanceSize = 0;
    int headerLine = 0;
    int sourceLine = 0;
    int instanceCount = 0;
    ET_OrdCollection* subclasses = nullptr;
    Object* attached = nullptr;
    PrintFunc print = nullptr;
    Factory factory = nullptr;
    StateCopier copier = nullptr;
    unsigned char isAbstract = 0;
    unsigned char hasFactory = 0;
};

// Access of the registration helpers to prototype constructors and clone
// state, which classes may keep protected.
struct ETClassAccess {
    template <class T>
    static Object* MakePrototype() { return new T(kPrototype); }

    // True only when T itself declares CloneStateFrom(const T&): an inherited
    // one belongs to the super class's record and runs there.
    template <class T, class = void>
    struct HasCloneState : std::false_type {};
    template <class T>
    struct HasCloneState<T, std::void_t<decltype(&T::CloneStateFrom)>>
        : std::is_same<decltype(&T::CloneStateFrom), void (T::*)(const T&)> {};

    // A CloneStateFrom that T declares with another signature would be
    // skipped silently; refuse it at compile time instead.
    template <class M>
    struct MemberClass {
        using type = void;
    };
    template <class C, class F>
    struct MemberClass<F C::*> {
        using type = C;
    };
    template <class T, class = void>
    struct DeclaresOtherCloneState : std::false_type {};
    template <class T>
    struct DeclaresOtherCloneState<T, std::void_t<decltype(&T::CloneStateFrom)>>
        : std::bool_constant<std::is_same_v<typename MemberClass<decltype(&T::CloneStateFrom)>::type, T> &&
                             !HasCloneState<T>::value> {};

    template <class T>
    static void CopyState(Object& dst, const Object& src) {
        static_assert(!DeclaresOtherCloneState<T>::value, "CloneStateFrom must be void CloneStateFrom(const T&)");
        if constexpr (HasCloneState<T>::value)
            static_cast<T&>(dst).CloneStateFrom(static_cast<const T&>(src));
    }

    template <class T>
    static constexpr ET_Class::Factory FactoryOf() {
        if constexpr (std::is_abstract_v<T>)
            return nullptr;
        else
            return &MakePrototype<T>;
    }
};

// In the class body of every registered class. Classes with state that a clone
// should carry define a public `void CloneStateFrom(const T& src)` that copies
// the fields T itself declares (owned parts copied, never shared); Clone runs
// the copiers of the class chain from the top down after copying the flags.
#define ET_DECLARE_CLASS(T)                                                   \
    friend struct ETClassAccess;                                              \
                                                                              \
public:                                                                       \
    ET_Class* IsA(MemberVisitor* accessor = nullptr) const override;          \
    static ET_Class* ClassRecord();

// In the class's source file: the record, its accessor and IsA. The record is
// registered by this file's static initialiser and removed by its destructor.
#define ET_DEFINE_CLASS_V(T, SUPER, SOURCE, HEADER, SOURCE_LINE, HEADER_LINE, ABSTRACT, VERSION) \
    static ET_Class T##_ClassRecord_(#T, int(sizeof(T)), SUPER::ClassRecord(),                 \
                                     ETClassAccess::FactoryOf<T>(), SOURCE, HEADER,             \
                                     SOURCE_LINE, HEADER_LINE, ABSTRACT, VERSION,               \
                                     &ETClassAccess::CopyState<T>);                             \
    ET_Class* T::ClassRecord() { return &T##_ClassRecord_; }                                    \
    ET_Class* T::IsA(MemberVisitor*) const { return &T##_ClassRecord_; }

#define ET_DEFINE_CLASS(T, SUPER, SOURCE, HEADER, SOURCE_LINE, HEADER_LINE, ABSTRACT) \
    ET_DEFINE_CLASS_V(T, SUPER, SOURCE, HEADER, SOURCE_LINE, HEADER_LINE, ABSTRACT, 0.0)
