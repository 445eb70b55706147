#pragma once

#include "Class.h"
#include "OrdColl.h"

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
    // The list of records (an ET_OrdCollection, elements not owned) sorted by
    // name, sorted again lazily after additions. Records of one name follow
    // each other ordered by source path and source line.
    ET_OrdCollection* Classes();
    void Sort() { Classes(); }
    // A new forward iterator over the records sorted by name; the caller
    // recycles it.
    ::Iterator* Iterator();
    int Count() const;

    // Binary search by registered name; the version plays no part. Of several
    // records of one name it answers the first in the sorted list.
    ET_Class* Find(const char* name, double version = 0) ;
    // Find, or the Error "class %s not linked to application" at "FindOrLoad".
    ET_Class* FindOrLoad(const char* name, double version = 0);
    // A new instance of the class named, or that Error at "Load".
    Object* Load(const char* module, const char* className);

    void BuildSubclassLists();
    // Prints the instance counts per class on standard output.
    void InstanceStatistics(bool byCount);

private:
    ET_OrdCollection* classes = nullptr;
    unsigned char sorted = 0;
};
