// The class registry: records by name, subclass lists, instance statistics.
#include "ClassManager.h"
#include "SortedOList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ObjectTable.h"

ET_DEFINE_CLASS(ET_ClassManager, Object, "Libs/Foundation/impl/body/ClassManager",
                "Libs/Foundation/impl/public/ClassManager", 17, 20, false)

namespace {

const char* Text(const char* s) { return s ? s : ""; }

// Order of the registry: by name (ET_Class::Compare), and records of one name
// (the type descriptors "bool" and "u_int" have two each) by where they were
// registered, so that the sort, which is not stable, always gives one order
// and Find one answer whatever order the files registered in.
int ByNameThenPlace(const void* a, const void* b) {
    if (int c = ObjPtrCompare(a, b))
        return c;
    const ET_Class* x = *static_cast<ET_Class* const*>(a);
    const ET_Class* y = *static_cast<ET_Class* const*>(b);
    if (x == nullptr || y == nullptr)
        return 0;
    if (int c = std::strcmp(Text(x->SourcePath()), Text(y->SourcePath())))
        return c;
    if (x->SourceLine() != y->SourceLine())
        return x->SourceLine() < y->SourceLine() ? -1 : 1;
    if (x->HeaderLine() != y->HeaderLine())
        return x->HeaderLine() < y->HeaderLine() ? -1 : 1;
    return 0;
}

ET_Class* RecordAt(ET_OrdCollection* list, int i) { return static_cast<ET_Class*>(list->At(i)); }

}  // namespace

ET_ClassManager* ET_ClassManager::Instance() {
    // Made by whichever registration runs first, whatever the order of the
    // files' static initialisers; never destroyed, so records can leave it at
    // process end in any order. The list it makes on the first Add is an
    // ET_OrdCollection, which may be built before its own class record: its
    // constructor uses no class record and no static state.
    static ET_ClassManager* manager = new ET_ClassManager();
    return manager;
}

ET_ClassManager::~ET_ClassManager() { delete classes; }

int ET_ClassManager::Count() const { return classes ? classes->Count() : 0; }

void ET_ClassManager::Add(ET_Class* cl) {
    if (cl == nullptr)
        return;
    if (classes == nullptr)
        classes = new ET_OrdCollection(300);
    if (classes->FastIndexOfPtr(cl) < 0)
        classes->Add(cl);
    sorted = 0;
}

void ET_ClassManager::Remove(ET_Class* cl) {
    if (classes && cl)
        classes->RemovePtr(cl);
}

ET_OrdCollection* ET_ClassManager::Classes() {
    if (classes && !sorted) {
        classes->Sort(ByNameThenPlace);
        sorted = 1;
    }
    return classes;
}

::Iterator* ET_ClassManager::Iterator() {
    ET_OrdCollection* list = Classes();
    if (list == nullptr)
        return new EmptyIterator;
    return list->MakeIterator(true);
}

ET_Class* ET_ClassManager::Find(const char* name, double) {
    // A temporary record as search key would register itself; search the
    // sorted list by name directly, for the first record of that name.
    ET_OrdCollection* list = Classes();
    if (list == nullptr || name == nullptr)
        return nullptr;
    int lo = 0, hi = list->Count();
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (std::strcmp(Text(RecordAt(list, mid)->Name()), name) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < list->Count() && std::strcmp(Text(RecordAt(list, lo)->Name()), name) == 0)
        return RecordAt(list, lo);
    return nullptr;
}

ET_Class* ET_ClassManager::FindOrLoad(const char* name, double version) {
    ET_Class* cl = Find(name, version);
    if (cl == nullptr)
        Error("FindOrLoad", "class %s not linked to application", name ? name : "(null)");
    return cl;
}

Object* ET_ClassManager::Load(const char*, const char* className) {
    ET_Class* cl = Find(className);
    if (cl == nullptr) {
        Error("Load", "class %s not linked to application", className ? className : "(null)");
        return nullptr;
    }
    Object* proto = cl->Proto();
    return proto ? proto->New() : nullptr;
}

void ET_ClassManager::BuildSubclassLists() {
    ET_OrdCollection* list = Classes();
    if (list == nullptr)
        return;
    for (int i = 0; i < list->Count(); i++)
        if (ET_OrdCollection* subs = RecordAt(list, i)->SubclassList())
            subs->Empty(16);
    for (int i = 0; i < list->Count(); i++) {
        ET_Class* cl = RecordAt(list, i);
        if (cl->Super())
            cl->Super()->AddSubclass(cl);
    }
}

namespace {

// Class records by instance count, larger first; records with equal counts
// keep the order they were added in (by name).
class ClassesByCount : public ET_SortedObjList {
public:
    ClassesByCount() : ET_SortedObjList(true) {}
    int CompareElements(Object* a, Object* b) override {
        int na = static_cast<ET_Class*>(a)->InstanceCount(), nb = static_cast<ET_Class*>(b)->InstanceCount();
        return nb < na ? -1 : (nb > na ? 1 : 0);
    }
};

}  // namespace

void ET_ClassManager::InstanceStatistics(bool byCount) {
    ET_ObjectTable::CountInstances(false);
    ET_OrdCollection* list = Classes();
    std::vector<ET_Class*> order;
    if (byCount) {
        ClassesByCount sorted;
        for (int i = 0; list && i < list->Count(); i++)
            sorted.Add(RecordAt(list, i));
        Iter next(&sorted);
        while (Object* cl = next())
            order.push_back(static_cast<ET_Class*>(cl));
    } else {
        for (int i = 0; list && i < list->Count(); i++)
            order.push_back(RecordAt(list, i));
    }
    std::printf("Instances per class on heap\n");
    std::printf("=============================\n");
    long total = 0, sum = 0;
    for (ET_Class* cl : order) {
        long n = cl->InstanceCount();
        if (n < 1)
            continue;
        sum += n * cl->Size();
        total += n;
        std::printf("%-20s%8ld%8d%9ld%9ld\n", cl->Name(), n, cl->Size(), n * cl->Size(), sum);
    }
    std::printf("-----------------------------\n");
    std::printf("Total %ld\n", total);
    std::printf("=============================\n");
}
