#pragma once

#include "Class.h"

// Ordered list of class records. A stand-in for ET_OrdCollection until the
// containers exist: the class manager and the subclass lists keep their
// records in it and need only these operations (add at the end, remove by
// identity, index, sort by name).
class StandInClassList {
public:
    explicit StandInClassList(int capacity = 1);
    ~StandInClassList();
    StandInClassList(const StandInClassList&) = delete;
    StandInClassList& operator=(const StandInClassList&) = delete;

    int Size() const { return count; }
    ET_Class* At(int i) const { return (i >= 0 && i < count) ? items[i] : nullptr; }
    void Add(ET_Class* cl);
    bool ContainsPtr(const ET_Class* cl) const;
    ET_Class* RemovePtr(const ET_Class* cl);
    void Empty(int capacity);
    // Sorts with cmp (stable for equal keys).
    void Sort(int (*cmp)(const ET_Class*, const ET_Class*));

private:
    ET_Class** items = nullptr;
    int count = 0;
    int capacity = 0;
};

// The single registry of class records. Made by the first registration,
// lives to the end of the process.
class ET_ClassManager : public Object {
    ET_DECLARE_CLASS(ET_ClassManager)
public:
    explicit ET_ClassManager(ProtoTag p) : Object(p) {}
    ET_ClassManager() = default;
    ~ET_ClassManager() override;

    // The class manager, made on first use.
    static ET_ClassManager* Instance();

    void Add(ET_Class* cl);
    void Remove(ET_Class* cl);
    // The list sorted by name (sorted lazily after additions).
    StandInClassList* Classes();
    void Sort() { Classes(); }
    // A new forward iterator over the records sorted by name; the caller
    // recycles it.
    ::Iterator* Iterator();
    int Count() const { return classes ? classes->Size() : 0; }

    // Binary search by registered name; the version plays no part.
    ET_Class* Find(const char* name, double version = 0) ;
    // Find, or the Error "class %s not linked to application" at "FindOrLoad".
    ET_Class* FindOrLoad(const char* name, double version = 0);
    // A new instance of the class named, or that Error at "Load".
    Object* Load(const char* module, const char* className);

    void BuildSubclassLists();
    // Prints the instance counts per class on standard output.
    void InstanceStatistics(bool byCount);

private:
    StandInClassList* classes = nullptr;
    unsigned char sorted = 0;
};
