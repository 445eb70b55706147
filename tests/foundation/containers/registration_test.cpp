// The container classes register like every class of the library: under
// their names without "ET_", with their super classes and abstract flags.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ClassManager.h"
#include "Dictionary.h"
#include "GapOrdColl.h"
#include "MultiSet.h"
#include "RunArray.h"
#include "SimpleOrdColl.h"
#include "SortedOList.h"
#include "ByteArray.h"
#include "ObjArray.h"
#include "ObjInt.h"
#include "ObjStr.h"
#include "OrdColl.h"
#include "Set.h"
#include "Symbol.h"

namespace {

TEST(ContainerRegistration, EveryClassIsFoundWithItsSuperClass) {
    struct Case {
        const char* name;
        const char* super;
        bool isAbstract;
        ET_Class* record;
    };
    // Each case gives the registered name, the super class name, the abstract flag, and the record
    // that Find must return for that name.
    const std::vector<Case> cases = {
        {"Container", "Object", true, ET_Container::ClassRecord()},
        {"Collection", "Container", true, ET_Collection::ClassRecord()},
        {"DeletedObject", "Object", false, ET_DeletedObject::ClassRecord()},
        {"SeqCollection", "Collection", true, ET_SeqCollection::ClassRecord()},
        {"OrdCollection", "SeqCollection", false, ET_OrdCollection::ClassRecord()},
        {"FastOrdCollection", "OrdCollection", false, FastOrdCollection::ClassRecord()},
        {"ObjArray", "SeqCollection", false, ET_ObjArray::ClassRecord()},
        {"HashTable", "Object", true, ET_HashTable::ClassRecord()},
        {"RobustHashTable", "HashTable", false, ET_RobustHashTable::ClassRecord()},
        {"DictionaryHashTable", "HashTable", false, ET_DictionaryHashTable::ClassRecord()},
        {"Set", "Collection", false, ET_Set::ClassRecord()},
        {"IdSet", "Set", false, ET_IdSet::ClassRecord()},
        {"Dictionary", "Container", false, ET_Dictionary::ClassRecord()},
        {"IdDictionary", "Dictionary", false, ET_IdDictionary::ClassRecord()},
        {"ObjInt", "Object", false, ET_ObjInt::ClassRecord()},
        {"ObjString", "Object", false, ObjString::ClassRecord()},
        {"ByteArray", "Object", false, ET_ByteArray::ClassRecord()},
        {"SymbolTable", "Object", false, ET_SymbolTable::ClassRecord()},
        {"SimpleOrdCollection", "Collection", false, ET_SimpleOrdCollection::ClassRecord()},
        {"GapOrdCollection", "SeqCollection", false, GapOrdCollection::ClassRecord()},
        {"ObjLink", "Object", false, ET_ObjLink::ClassRecord()},
        {"ObjList", "SeqCollection", false, ET_ObjList::ClassRecord()},
        {"SortedObjList", "ObjList", false, ET_SortedObjList::ClassRecord()},
        {"RunArray", "Object", false, ET_RunArray::ClassRecord()},
        {"MultiSet", "Set", false, MultiSet::ClassRecord()},
        {"EqualsOrdColl", "FastOrdCollection", false, EqualsOrdColl::ClassRecord()},
        {"DirectAccHashTable", "RobustHashTable", false, DirectAccHashTable::ClassRecord()},
    };
    // The same class manager instance serves every lookup, so records found by name must be the
    // very objects ClassRecord() returns.
    ET_ClassManager* manager = ET_ClassManager::Instance();
    for (const Case& c : cases) {
        ET_Class* cl = manager->Find(c.name);
        ASSERT_NE(cl, nullptr) << c.name;
        EXPECT_EQ(cl, c.record) << c.name;
        ASSERT_NE(cl->Super(), nullptr) << c.name;
        EXPECT_STREQ(cl->Super()->Name(), c.super) << c.name;
        EXPECT_EQ(cl->IsAbstract(), c.isAbstract) << c.name;
        // A class is registered only under its name without "ET_", never under the prefixed one.
        EXPECT_EQ(manager->Find((std::string("ET_") + c.name).c_str()), nullptr) << c.name;

        // The record's header line is the line that declares the class.
        std::ifstream header(std::string(QUARN_SOURCE_DIR) + "/" + cl->HeaderPath() + ".h");
        ASSERT_TRUE(header.good()) << cl->HeaderPath();
        std::string line;
        for (int n = 0; n < cl->HeaderLine() && std::getline(header, line); n++) {
        }
        // The trailing space keeps a longer class name from matching. For example, "class SetIter"
        // does not begin with "class Set ".
        const std::string plain = std::string("class ") + c.name + " ", prefixed = std::string("class ET_") + c.name + " ";
        EXPECT_TRUE(line.compare(0, plain.size(), plain) == 0 || line.compare(0, prefixed.size(), prefixed) == 0)
            << c.name << " at line " << cl->HeaderLine() << ": " << line;
    }
    // Symbol is found through its type record, not through a class record.
    EXPECT_EQ(manager->Find("Symbol"), ET_Symbol::TypeRecord());

    // Twenty-seven classes and the symbol descriptor come from the container
    // files, each registered once.
    const std::vector<std::string> files = {"Libs/Foundation/impl/body/CONTAINER/"};
    std::multiset<std::string> found;
    ET_OrdCollection* all = manager->Classes();
    // Every registered class is scanned, and a null SourcePath() is treated as empty. The multiset
    // makes a class registered twice show up as an extra entry.
    for (int i = 0; i < all->Size(); i++) {
        ET_Class* cl = static_cast<ET_Class*>(all->At(i));
        std::string path = cl->SourcePath() ? cl->SourcePath() : "";
        for (const std::string& f : files)
            if (path.compare(0, f.size(), f) == 0) found.insert(cl->Name());
    }
    std::multiset<std::string> expected = {"Symbol"};
    for (const Case& c : cases) expected.insert(c.name);
    EXPECT_EQ(found, expected);
    // 27 cases plus Symbol make 28.
    EXPECT_EQ(found.size(), 28u);
}

TEST(ContainerRegistration, NewMakesWorkingInstances) {
    for (const char* name : {"OrdCollection", "FastOrdCollection", "Set", "IdSet", "Dictionary", "IdDictionary",
                             "SimpleOrdCollection", "GapOrdCollection", "ObjList", "SortedObjList", "MultiSet"}) {
        // Load with a null first argument creates an instance by class name alone. Each must be an
        // empty container that accepts one element.
        Object* obj = ET_ClassManager::Instance()->Load(nullptr, name);
        ASSERT_NE(obj, nullptr) << name;
        EXPECT_STREQ(obj->ClassName(), name);
        ET_Container* c = static_cast<ET_Container*>(obj);
        EXPECT_EQ(c->ItemCount(), 0) << name;
        ET_ObjInt one(1);
        if (auto* d = dynamic_cast<ET_Dictionary*>(c)) {
            // For dictionaries the same object serves as both key and value.
            EXPECT_EQ(d->PutAtKey(&one, &one), nullptr);
            EXPECT_EQ(d->AtKey(&one), &one);
        } else {
            EXPECT_EQ(static_cast<ET_Collection*>(c)->Add(&one), nullptr) << name;
            EXPECT_EQ(c->FirstElement(), &one) << name;
        }
        EXPECT_EQ(c->ItemCount(), 1) << name;
        delete obj;
    }
}

}  // namespace
