#pragma once

#include <cstdarg>
#include <cstddef>

#include "ObjectMemory.h"

class ET_Class;
class ET_OrdCollection;
class ET_Collection;
class Iterator;
class MemberVisitor;
class OStream;
class IStream;

// Tag of the prototype constructors: each class's prototype constructor takes
// it, passes it to its super class and leaves its own fields zero; the chain
// ends in Object(ProtoTag), which sets the meta-made and prototype marks.
struct ProtoTag {};
constexpr ProtoTag kPrototype{};

// Flag bits of Object itself (bits 24-31) and the two low bits it names.
enum ObjectFlags : unsigned {
    cObjFlagBit0 = 0x00000001,
    cObjInstanceMark = 0x00000002,
    cObjClassFlagsMask = 0x00FFFFFF,
    cObjMetaMade = 0x01000000,
    cObjChangesDelayed = 0x02000000,
    cObjSpareMark = 0x04000000,
    cObjPrototype = 0x08000000,
    cObjHasObservers = 0x10000000
};

// Part codes of Send and DoObserve.
enum ChangePart {
    cPartSenderDied = 26,
    cPartChanged = 27
};

// Root class: a flags word and 25 virtual operations in a fixed order that every
// subclass extends. Misuse is reported through DoError, never thrown. Storage
// comes zero-filled from the class allocator; fields also have default
// initialisers.
class Object {
public:
    static void* operator new(std::size_t size);
    static void operator delete(void* block);
    static void* operator new(std::size_t, void* place) { return place; }
    static void* Realloc(void* block, std::size_t size);

    explicit Object(int = 0) : flags(0) {}
    explicit Object(ProtoTag) : flags(cObjMetaMade | cObjPrototype) {}
    // Does not read the source: the copy starts with flags 0.
    Object(const Object&) : flags(0) {}
    Object& operator=(const Object&) { return *this; }

    // Slots 1-25.
    virtual ~Object();                                             // 1
    virtual void FreeAll();                                        // 2
    virtual unsigned Hash() const;                                     // 3
    virtual bool IsEqual(const Object* other) const;               // 4
    virtual int Compare(const Object* other) const;                // 5
    virtual const char* AsString() const;                          // 6
    virtual const char* AsPrintString() const;                     // 7
    virtual OStream& PrintOn(OStream& os);                         // 8
    virtual IStream& ReadFrom(IStream& is);                        // 9
    virtual Object* ReadAndMap(IStream& is);                       // 10
    virtual void InitNew();                                        // 11
    virtual Object* Clone() const;                                 // 12
    virtual Object* DeepCloneSubstitute();                         // 13
    virtual void Send(int id = -1, int part = cPartChanged, void* arg = nullptr);   // 14
    virtual void DoObserve(int id, int part, void* arg, Object* sender);           // 15
    virtual bool KeepAsObserver(Object* observed);                 // 16
    virtual void DoError(int level, const char* method, const char* fmt, va_list ap) const
        __attribute__((format(printf, 4, 0)));                     // 17
    virtual ET_Class* IsA(MemberVisitor* accessor = nullptr) const;   // 18
    virtual void InspectorString(char* buffer, int length) const;  // 19
    virtual void CollectParts(ET_Collection* collection);          // 20
    // Observer collections (slots 21-24): each observed object's observers
    // are an ET_OrdCollection held for it in a process-wide identity
    // dictionary. MakeObserverColl answers the entry, made when missing;
    // GetObservers the entry or null; DestroyObserverColl removes and deletes
    // it; SetObservers replaces it by the given collection, which the object
    // then owns, and sets the has-observers mark.
    virtual ET_OrdCollection* MakeObserverColl();                  // 21
    virtual ET_OrdCollection* GetObservers();                      // 22
    virtual void DestroyObserverColl();                            // 23
    virtual void SetObservers(ET_OrdCollection* observers);        // 24
    virtual int ItemCount() const;                                 // 25

    // Clone of the class's prototype, then InitNew.
    Object* New() const;
    const char* ClassName() const;
    void Changed() { Send(-1, cPartChanged, nullptr); }

    // Flag operations touch only the class's 24 flag bits.
    unsigned GetFlags() const { return flags; }
    unsigned TestFlag(unsigned mask) const { return flags & mask & cObjClassFlagsMask; }
    unsigned SetFlag(unsigned mask) { flags |= mask & cObjClassFlagsMask; return mask; }
    unsigned ResetFlag(unsigned mask) { flags &= ~(mask & cObjClassFlagsMask); return ~mask; }
    unsigned InvertFlag(unsigned mask) { flags ^= mask & cObjClassFlagsMask; return mask; }
    unsigned SetFlagTo(unsigned mask, bool on) { return on ? SetFlag(mask) : ResetFlag(mask); }
    bool TestBit0() const { return (flags & cObjFlagBit0) != 0; }
    void SetBit0() { flags |= cObjFlagBit0; }
    bool IsInstance() const { return (flags & cObjInstanceMark) != 0; }
    void SetInstanceMark() { flags |= cObjInstanceMark; }
    void SetSpareMark() { flags |= cObjSpareMark; }
    void ClearSpareMark() { flags &= ~unsigned(cObjSpareMark); }
    bool HasObservers() const { return (flags & cObjHasObservers) != 0; }
    bool IsPrototype() const { return (flags & cObjPrototype) != 0; }

    void AddObserver(Object* observer);
    Object* RemoveObserver(Object* observer);
    // Number of observers (0 without any).
    int ObserverCount() const;
    // A new iterator over the observer collection, in the order the observers
    // were added (it follows observers added or removed during the walk); an
    // EmptyIterator when there are none. The caller recycles it.
    Iterator* ObserverIterator();

    void DelayChanges();
    void FlushChanges();

    void Error(const char* method, const char* fmt, ...) const __attribute__((format(printf, 3, 4)));
    void SysError(const char* method, const char* fmt, ...) const __attribute__((format(printf, 3, 4)));
    void Warning(const char* method, const char* fmt, ...) const __attribute__((format(printf, 3, 4)));
    void Fatal(const char* method, const char* fmt, ...) const __attribute__((format(printf, 3, 4)));
    void AbstractMethod(const char* method) const;
    // Hands the object, or its class, to the programming environment.
    void Inspect(bool flag = false);
    void EditSource(bool flag = false);
    void MayNotUse(const char* method) const;

    // Reads one object reference into *result (see StorePtr for the forms);
    // with an expected class, a null reference gives a new instance of it and
    // an object of another class is reported. Reports are located at
    // "Object::LoadPtr".
    static IStream& LoadPtr(IStream& is, Object** result, ET_Class* expected);

    // Deep copy through the object streams; objects with a substitute are shared.
    Object* DeepClone();
    // Looks up an instance variable through the member description: none found.
    void* FindMember(const char* name, int* type = nullptr);

    static ET_Class* ClassRecord();

protected:
    // Copies what a clone carries over from its source. Classes with state
    // define CloneStateFrom(const T&) (see Class.h); Object copies its flags.
    void CopyObjectState(const Object& src);

private:
    friend struct ETClassAccess;
    unsigned flags;
};

// The object itself when its class inherits from cl, null for a null object;
// otherwise the Error "object is not a @B%s@P but a @B%s@P" at "Guard" and null.
Object* Guard(Object* object, ET_Class* cl);

template <class T>
T* GuardAs(Object* object) { return static_cast<T*>(Guard(object, T::ClassRecord())); }

// DelayChanges for the scope's lifetime.
class DelayedChangesScope {
public:
    explicit DelayedChangesScope(Object* object) : obj(object) { if (obj) obj->DelayChanges(); }
    ~DelayedChangesScope() { if (obj) obj->FlushChanges(); }
    DelayedChangesScope(const DelayedChangesScope&) = delete;
    DelayedChangesScope& operator=(const DelayedChangesScope&) = delete;
private:
    Object* obj;
};

