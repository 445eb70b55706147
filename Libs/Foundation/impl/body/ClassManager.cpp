// The class registry: records by name, subclass lists, instance statistics.
#include "ClassManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "CLib.h"
#include "ObjectTable.h"
#include "SnapshotIterator.h"

ET_DEFINE_CLASS(ET_ClassManager, Object, "Libs/Foundation/impl/body/ClassManager",
                "Libs/Foundation/impl/public/ClassManager", 17, 20, false)

// ---- StandInClassList --------------------------------------------------------

StandInClassList::StandInClassList(int cap) {
    capacity = cap > 0 ? cap : 1;
    items = static_cast<ET_Class**>(CLib::CAlloc(capacity, long(sizeof(ET_Class*))));
}

StandInClassList::~StandInClassList() { CLib::Free(items); }

void StandInClassList::Add(ET_Class* cl) {
    if (count == capacity) {
        int grown = capacity * 2;
        items = static_cast<ET_Class**>(CLib::ReAlloc(items, long(grown) * long(sizeof(ET_Class*))));
        std::fill(items + capacity, items + grown, nullptr);
        capacity = grown;
    }
    items[count++] = cl;
}

bool StandInClassList::ContainsPtr(const ET_Class* cl) const {
    return std::find(items, items + count, cl) != items + count;
}

ET_Class* StandInClassList::RemovePtr(const ET_Class* cl) {
    ET_Class** pos = std::find(items, items + count, cl);
    if (pos == items + count)
        return nullptr;
    ET_Class* found = *pos;
    std::copy(pos + 1, items + count, pos);
    items[--count] = nullptr;
    return found;
}

void StandInClassList::Empty(int cap) {
    CLib::Free(items);
    capacity = cap > 0 ? cap : 1;
    items = static_cast<ET_Class**>(CLib::CAlloc(capacity, long(sizeof(ET_Class*))));
    count = 0;
}

void StandInClassList::Sort(int (*cmp)(const ET_Class*, const ET_Class*)) {
    std::stable_sort(items, items + count, [cmp](const ET_Class* a, const ET_Class* b) { return cmp(a, b) < 0; });
}

// ---- ET_ClassManager ----------------------------------------------------------

ET_ClassManager* ET_ClassManager::Instance() {
    // Made by whichever registration runs first, whatever the order of the
    // files' static initialisers; never destroyed, so records can leave it at
    // process end in any order.
    static ET_ClassManager* manager = new ET_ClassManager();
    return manager;
}

ET_ClassManager::~ET_ClassManager() { delete classes; }

void ET_ClassManager::Add(ET_Class* cl) {
    if (cl == nullptr)
        return;
    if (classes == nullptr)
        classes = new StandInClassList(300);
    if (!classes->ContainsPtr(cl))
        classes->Add(cl);
    sorted = 0;
}

void ET_ClassManager::Remove(ET_Class* cl) {
    if (classes)
        classes->RemovePtr(cl);
}

namespace {
int ByName(const ET_Class* a, const ET_Class* b) { return a->Compare(b); }
}  // namespace

StandInClassList* ET_ClassManager::Classes() {
    if (classes && !sorted) {
        classes->Sort(ByName);
        sorted = 1;
    }
    return classes;
}

::Iterator* ET_ClassManager::Iterator() {
    std::vector<Object*> records;
    if (StandInClassList* list = Classes())
        for (int i = 0; i < list->Size(); i++)
            records.push_back(list->At(i));
    return MakeSnapshotIterator(std::move(records));
}

ET_Class* ET_ClassManager::Find(const char* name, double) {
    StandInClassList* list = Classes();
    if (list == nullptr || name == nullptr)
        return nullptr;
    int lo = 0, hi = list->Size() - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(list->At(mid)->Name(), name);
        if (c == 0)
            return list->At(mid);
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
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
    StandInClassList* list = Classes();
    if (list == nullptr)
        return;
    for (int i = 0; i < list->Size(); i++)
        if (StandInClassList* subs = list->At(i)->SubclassList())
            subs->Empty(16);
    for (int i = 0; i < list->Size(); i++) {
        ET_Class* cl = list->At(i);
        if (cl->Super())
            cl->Super()->AddSubclass(cl);
    }
}

void ET_ClassManager::InstanceStatistics(bool byCount) {
    ET_ObjectTable::CountInstances(false);
    StandInClassList* list = Classes();
    std::vector<ET_Class*> order;
    for (int i = 0; list && i < list->Size(); i++)
        order.push_back(list->At(i));
    if (byCount)
        std::stable_sort(order.begin(), order.end(),
                         [](ET_Class* a, ET_Class* b) { return a->InstanceCount() > b->InstanceCount(); });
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
