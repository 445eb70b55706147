// The value classes register with the class library: names, super classes,
// abstract flags, source files and the header lines that declare them.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ClassManager.h"
#include "OrdColl.h"
#include "PotContext.h"
#include "PotImplFactory.h"
#include "SimplePotImpl.h"

namespace {

// For each value and store class, checks its registration in the class manager. That covers lookup
// by name, identity with its ClassRecord, super class, abstract flag, paths, and the header line
// that declares it. Concrete classes must also have a prototype.
TEST(PotRegistration, EveryValueClassIsRegistered) {
    struct Case {
        const char* name;
        const char* super;
        bool isAbstract;
        const char* file;
        ET_Class* record;
    };
    // Short file names, shared by the rows below. kStore covers the store classes, which register
    // from the PotContext files.
    const char* kStd = "StdPotImpl";
    const char* kSimple = "SimplePotImpl";
    const char* kStore = "PotContext";
    const std::vector<Case> cases = {
        {"PotImpl", "Object", true, "PotImpl", PotImpl::ClassRecord()},
        {"StdPotImpl", "PotImpl", true, kStd, StdPotImpl::ClassRecord()},
        {"PotIntImpl", "StdPotImpl", true, kStd, PotIntImpl::ClassRecord()},
        {"PotBoolImpl", "StdPotImpl", true, kStd, PotBoolImpl::ClassRecord()},
        {"PotDoubleImpl", "StdPotImpl", true, kStd, PotDoubleImpl::ClassRecord()},
        {"PotProxyImpl", "StdPotImpl", true, kStd, PotProxyImpl::ClassRecord()},
        {"PotStringImpl", "StdPotImpl", true, kStd, PotStringImpl::ClassRecord()},
        {"PotAssocImpl", "StdPotImpl", true, kStd, PotAssocImpl::ClassRecord()},
        {"PotDictImpl", "PotAssocImpl", true, kStd, PotDictImpl::ClassRecord()},
        {"PotArrayImpl", "StdPotImpl", true, kStd, PotArrayImpl::ClassRecord()},
        {"PotErrorImpl", "StdPotImpl", true, kStd, PotErrorImpl::ClassRecord()},
        {"PotNullImpl", "StdPotImpl", true, kStd, PotNullImpl::ClassRecord()},
        {"SimplePotIntImpl", "PotIntImpl", false, kSimple, SimplePotIntImpl::ClassRecord()},
        {"SimplePotBoolImpl", "PotBoolImpl", false, kSimple, SimplePotBoolImpl::ClassRecord()},
        {"SimplePotDoubleImpl", "PotDoubleImpl", false, kSimple, SimplePotDoubleImpl::ClassRecord()},
        {"SimplePotProxyImpl", "PotProxyImpl", false, kSimple, SimplePotProxyImpl::ClassRecord()},
        {"SimplePotStringImpl", "PotStringImpl", false, kSimple, SimplePotStringImpl::ClassRecord()},
        {"SimplePotStringOwnerImpl", "PotStringImpl", false, kSimple, SimplePotStringOwnerImpl::ClassRecord()},
        {"SimplePotArrayImpl", "PotArrayImpl", false, kSimple, SimplePotArrayImpl::ClassRecord()},
        {"SimplePotNRArrayImpl", "SimplePotArrayImpl", false, kSimple, SimplePotNRArrayImpl::ClassRecord()},
        {"SimplePotDictImpl", "PotDictImpl", false, kSimple, SimplePotDictImpl::ClassRecord()},
        {"SimplePotFrameDescImpl", "SimplePotDictImpl", false, kSimple, SimplePotFrameDescImpl::ClassRecord()},
        {"SimplePotFrameImpl", "PotAssocImpl", false, kSimple, SimplePotFrameImpl::ClassRecord()},
        {"PotSymtab", "Object", false, kStore, PotSymtab::ClassRecord()},
        {"PotContextImpl", "RefCounted", false, kStore, PotContextImpl::ClassRecord()},
        {"PotSoupImpl", "PotContextImpl", false, kStore, PotSoupImpl::ClassRecord()},
        {"PotIndexManager", "RefCounted", false, kStore, PotIndexManager::ClassRecord()},
        {"PotDummyIndexManager", "PotIndexManager", false, kStore, PotDummyIndexManager::ClassRecord()},
        {"PotStdIndexManager", "PotIndexManager", false, kStore, PotStdIndexManager::ClassRecord()},
        {"PotAutoIndexManager", "PotStdIndexManager", false, kStore, PotAutoIndexManager::ClassRecord()},
        {"PotSoupModule", "RefCounted", false, kStore, PotSoupModule::ClassRecord()},
        {"PotIOManager", "PotSoupModule", false, kStore, PotIOManager::ClassRecord()},
        {"PotDummyIOManager", "PotIOManager", false, kStore, PotDummyIOManager::ClassRecord()},
        {"PotFileIOManager", "PotIOManager", false, kStore, PotFileIOManager::ClassRecord()},
    };
    ET_ClassManager* manager = ET_ClassManager::Instance();
    // Both maps go from source path to a multiset of class names, so a class registered twice from
    // a file makes found differ from expected.
    std::map<std::string, std::multiset<std::string>> expected, found;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ET_Class* cl = manager->Find(c.name);
        ASSERT_NE(cl, nullptr);
        EXPECT_EQ(cl, c.record);
        ASSERT_NE(cl->Super(), nullptr);
        EXPECT_STREQ(cl->Super()->Name(), c.super);
        EXPECT_EQ(cl->IsAbstract(), c.isAbstract);
        // The registered paths carry no extension; the header is opened by appending ".h".
        EXPECT_EQ(cl->SourcePath(), std::string("Libs/Pot/impl/body/") + c.file);
        EXPECT_EQ(cl->HeaderPath(), std::string("Libs/Pot/impl/public/") + c.file);
        expected["Libs/Pot/impl/body/" + std::string(c.file)].insert(c.name);

        // The header line is the line that declares the class.
        std::ifstream header(std::string(QUARN_SOURCE_DIR) + "/" + cl->HeaderPath() + ".h");
        ASSERT_TRUE(header.good());
        std::string line;
        for (int i = 0; i < cl->HeaderLine() && std::getline(header, line); i++) {}
        // A result of 0 from rfind at position 0 means the line begins with the class declaration.
        EXPECT_EQ(line.rfind("class " + std::string(c.name) + " : public " + c.super, 0), 0u) << line;

        // Concrete classes make prototypes through the registry.
        if (!c.isAbstract) {
            // The prototype must report the class it came from and mark itself as a prototype.
            Object* proto = cl->Proto();
            ASSERT_NE(proto, nullptr);
            EXPECT_EQ(proto->IsA(), cl);
            EXPECT_TRUE(proto->IsPrototype());
        }
    }
    // Instances the registry makes are values like any other.
    Pot array(static_cast<PotImpl*>(SimplePotArrayImpl::ClassRecord()->MakeFromFactory()));
    PotArray(array).Append(Pot(1));
    EXPECT_EQ(array.Len(), 1);
    Pot dict(static_cast<PotImpl*>(SimplePotDictImpl::ClassRecord()->MakeFromFactory()));
    PotDict(dict).AtSlotPut(PotSlot("k"), Pot(2));
    EXPECT_EQ(PotDict(dict).At(PotSlot("k")).AsInt(), 2);

    // Exact positions of PotImpl's registration and declaration; any edit above those points in
    // its files changes these values.
    EXPECT_EQ(PotImpl::ClassRecord()->SourceLine(), 13);
    EXPECT_EQ(PotImpl::ClassRecord()->HeaderLine(), 20);

    // Nothing else registers from the value library's files.
    ET_OrdCollection* all = manager->Classes();
    // The all check guards against a null collection.
    for (int i = 0; all && i < all->Size(); i++) {
        ET_Class* cl = static_cast<ET_Class*>(all->At(i));
        // Only classes whose source path is one of the expected files are collected, so an extra
        // class registered from those files shows up as a mismatch.
        if (expected.count(cl->SourcePath())) found[cl->SourcePath()].insert(cl->Name());
    }
    EXPECT_EQ(found, expected);

    // The handle is registered as a plain value type of one word.
    ET_Class* pot = manager->Find("Pot");
    ASSERT_NE(pot, nullptr);
    // The handle class is registered with the size of one pointer.
    EXPECT_EQ(pot->Size(), int(sizeof(void*)));
    EXPECT_STREQ(pot->SourcePath(), "Libs/Pot/impl/body/Pot");
    EXPECT_EQ(pot->SourceLine(), 172);
}

// Values made through the usual constructors must report their concrete class. The error value and
// the shared null answer PotErrorImpl and PotNullImpl, which the test above registers as abstract.
TEST(PotRegistration, MadeObjectsAnswerTheirClass) {
    PotImplFactory* f = PotImplFactory::Instance();
    struct Case {
        Pot value;
        ET_Class* record;
    };
    const std::vector<Case> cases = {
        {Pot(1), SimplePotIntImpl::ClassRecord()},
        {Pot(1.5), SimplePotDoubleImpl::ClassRecord()},
        {Pot("s"), SimplePotStringImpl::ClassRecord()},
        {Pot(Pot::TrueImpl()), SimplePotBoolImpl::ClassRecord()},
        {PotArray(1), SimplePotArrayImpl::ClassRecord()},
        {PotNRArray(), SimplePotNRArrayImpl::ClassRecord()},
        {PotDict(), SimplePotDictImpl::ClassRecord()},
        {PotFrame("RegistryFrame"), SimplePotFrameImpl::ClassRecord()},
        {Pot(PotFrame("RegistryFrame").Impl(), ePotFrameDesc), SimplePotFrameDescImpl::ClassRecord()},
        {PotProxy(nullptr, false), SimplePotProxyImpl::ClassRecord()},
        {PotError(), PotErrorImpl::ClassRecord()},
        {Pot(f->SharedNull()), PotNullImpl::ClassRecord()},
        {Pot(f->MakeStringOwner(nullptr, -1)), SimplePotStringOwnerImpl::ClassRecord()},
    };
    // IsA is compared as a pointer to each ClassRecord.
    for (const Case& c : cases) EXPECT_EQ(c.value.Impl()->IsA(), c.record) << c.record->Name();
}

}  // namespace
