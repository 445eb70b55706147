#pragma once

#include "Class.h"

// A table of live objects for class statistics and instance lookup. No program
// creates one: while there is none, every object counts as present, iterators
// end at once and instance counts stay 0.
class ET_ObjectTable : public Object {
    ET_DECLARE_CLASS(ET_ObjectTable)
public:
    ET_ObjectTable();
    explicit ET_ObjectTable(ProtoTag p) : Object(p) {}
    ~ET_ObjectTable() override;

    // Slot of an address (0 without a table).
    static int Index(const void* address);
    static bool Contains(const void* address);
    static int Count();
    static int Capacity();
    static bool ThreeQuartersFull();
    static bool Exists();
    // Entry points for a build that tracks live objects; they do nothing here.
    static void AddHook(Object* object);
    static void RemoveHook(Object* object);
    // Recounts instances of every class (nothing without a table).
    static void CountInstances(bool markedOnly);
    static void PrintClassName(const Object* object);
    // Resizes to NextPrime(n) slots, handing every entry to AddHook.
    static void Resize(int n);

    // Inserts or removes directly (tests and a tracking build use these).
    static bool Insert(Object* object);
    static bool Remove(Object* object);
};

// Walks the table in slot order: every object, objects of exactly cl, or
// objects whose class inherits from cl.
class ObjectTableIterator : public ZeroFilled {
public:
    explicit ObjectTableIterator(ET_Class* cl = nullptr, bool exact = false);
    ~ObjectTableIterator();
    ObjectTableIterator(const ObjectTableIterator&) = delete;
    ObjectTableIterator& operator=(const ObjectTableIterator&) = delete;
    Object* operator()();

private:
    ET_Class* cl;
    bool exact;
    int pos = 0;
};
