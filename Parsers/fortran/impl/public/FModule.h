#pragma once

#include <cstdint>
#include <unordered_set>

#include "FProgUnitContProc.h"

// A MODULE, sent as a class: its variables and types, its procedures and
// interfaces as method declarations, then each procedure's function record.
class FModule : public FProgUnitContProc {
    ET_DECLARE_CLASS(FModule)
public:
    FModule() = default;
    explicit FModule(ProtoTag p) : FProgUnitContProc(p) {}
    FModule(int level, Ident ident, int begin, int end) : FProgUnitContProc(level, ident, begin, end) {}
    ~FModule() override;

    void SendToQuarn() override;
    // A module keeps no labels and no statement functions.
    void AddLabel(FLabel* label) override;
    void AddStatementFunction(FStatementFunction* function) override;
    // A module sends no references: they are deleted as they come.
    void AddReference(FReference* reference) override;
    void AddPendingReference(FVarOrFuncRef* reference) override;
    void AddVarRefOrStmtFct(FVarRefOrStmtFct* candidate) override;

    // Each name gets the private flag and joins the access list (a name
    // listed before is deleted); the list itself is deleted.
    void DeclareAccess(ET_Collection* names, bool isPrivate);
    FIdent* FindAccess(FIdent* name) const;
    // Adds every name that a lookup of a procedure may find in the module
    // itself (its contained procedures, interfaces, variables and
    // common-block members, whatever their attributes) and every local name
    // that its USEs rename. False when a rename's local name is no name.
    bool CollectLookupNames(std::unordered_set<Ident>& names) const;
    // Marks the module visited by the lookup of that number (never 0);
    // false when that lookup had visited it already.
    bool MarkVisited(uint64_t lookup)
    {
        if (visitedBy == lookup) return false;
        visitedBy = lookup;
        return true;
    }

protected:
    // After the types of the units below, the names of PUBLIC and PRIVATE
    // lists decide their variables' access.
    void TypesResolvedBelow() override;

private:
    ET_Set* accessList = nullptr;
    uint64_t visitedBy = 0;
};
