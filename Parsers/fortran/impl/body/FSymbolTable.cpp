// FSymbolTable: the cursor over the unit being parsed, the placement of new
// units, declarations handed to their units, and the end-of-file resolution
// and sending.

#include "FSymbolTable.h"

#include <iterator>

#include "Dictionary.h"
#include "FBlockData.h"
#include "FCommonBlock.h"
#include "FDerTypeCompRef.h"
#include "FDerTypeVarRef.h"
#include "FDerivedTypeDef.h"
#include "FFunction.h"
#include "FImplicitType.h"
#include "FInterFace.h"
#include "FLabel.h"
#include "FLabelRef.h"
#include "FMainProgram.h"
#include "FModule.h"
#include "FStatementFunction.h"
#include "FSubroutineRef.h"
#include "FUseSpecification.h"
#include "FVarOrFuncRef.h"
#include "FVarRefOrStmtFct.h"
#include "FVariable.h"
#include "FVariableRef.h"
#include "OrdColl.h"
#include "Set.h"
#include "kit/entry_points.h"

ET_DEFINE_CLASS(FSymbolTable, Object, "Parsers/fortran/impl/FSymbolTable",
                "Parsers/fortran/impl/public/FSymbolTable", 102, 82, false)

namespace {

// Each constructor makes itself the instance. The destructor clears the pointer only if it still
// names that table.
FSymbolTable* gInstance = nullptr;
// The shared IMPLICIT NONE rule is made on first request by ImplicitNone and deleted by Clear.
// AddImplicitRule never deletes it.
FImplicitType* gImplicitNone = nullptr;

void FreeList(ET_OrdCollection*& list)
{
    // The pointer is nulled so that a later Append starts a new list rather than adding to the
    // freed one.
    FreeCollection(list);
    list = nullptr;
}

// Operations that wait while no unit is open.
enum WaitingOp { kWaitReference, kWaitData, kWaitVariable, kWaitCandidate };

void Append(ET_OrdCollection*& list, Object* object)
{
    // A list is created at capacity 1 on its first Append, so a null list stands for an empty one.
    if (list == nullptr) list = new ET_OrdCollection(1);
    list->Add(object);
}

// Gives each variable of the list the declared type and attributes (and the
// statement's rank unless it has its own), then hands them to the unit.
void AddTypedVariables(FDataUnit* unit, ET_OrdCollection* list, FTypeBox type, uint32_t attributes, int rank)
{
    // Example: with a statement rank of 1, a variable of own rank 2 keeps 2, and a variable of
    // rank 0 gets 1.
    Iter next(list);
    while (Object* o = next()) {
        FVariable* v = static_cast<FVariable*>(o);
        int own = v->GetRank();
        v->SetType(type);
        v->SetAttributes(attributes);
        v->SetRank(own != 0 ? own : rank);
    }
    unit->AddVariables(list);
    // AddVariables takes the elements; only the list object is deleted here.
    delete list;
}

// A read of the plain name at the dummy argument's own position. The access
// is asked of a plain variable reference only: calls and labels have none.
bool IsReadOfDummy(const FReference* reference, bool writeAccess, const FVariable* dummy)
{
    // All five tests must hold: a plain variable reference, a read, the same position, the same
    // name, and the same include origin.
    return reference->IsA() == FVariableRef::ClassRecord() && !writeAccess &&
           reference->GetPosition() == dummy->GetBegin() && reference->IsEqual(dummy) &&
           reference->IsFromInclude() == dummy->IsFromInclude();
}

bool IsReadOfDummy(const FReference* reference, const FVariable* dummy)
{
    // The class test comes before GetWriteAccess, which on the base class goes to AbstractMethod.
    return reference->IsA() == FVariableRef::ClassRecord() &&
           IsReadOfDummy(reference, reference->GetWriteAccess(), dummy);
}

int CountOf(ET_OrdCollection* list)
{
    return list ? list->Count() : 0;
}

// 1 when the list's first element comes from an included file, else 0.
int ListLevel(ET_OrdCollection* list)
{
    FIdent* first = list ? FAs<FIdent>(list->First()) : nullptr;
    return first && first->IsFromInclude() ? 1 : 0;
}

}  // namespace

FSymbolTable::FSymbolTable()
{
    gInstance = this;
    // The pointer is reset without deleting, so a new table starts with no IMPLICIT NONE rule, and
    // freeing is left to Clear.
    gImplicitNone = nullptr;
}

FSymbolTable::~FSymbolTable()
{
    // A prototype instance neither clears nor unregisters itself.
    if (IsPrototype()) return;
    Clear();
    if (gInstance == this) gInstance = nullptr;
}

FSymbolTable* FSymbolTable::Instance()
{
    // The constructor sets gInstance itself, so the result of new need not be kept.
    if (gInstance == nullptr) new FSymbolTable();
    return gInstance;
}

FImplicitType* FSymbolTable::ImplicitNone()
{
    if (gImplicitNone == nullptr) gImplicitNone = new FImplicitType("IMPLICIT_NONE");
    return gImplicitNone;
}

FImplicitType* FSymbolTable::ImplicitNoneIfMade()
{
    // Unlike ImplicitNone, this never creates the rule; it returns null while none has been
    // requested.
    return gImplicitNone;
}

// ---- life -------------------------------------------------------------------

void FSymbolTable::Clear()
{
    lastData = nullptr;
    innerBegins.clear();
    FreeList(units);
    // The indexes point into the registered units, so they are emptied together with them.
    subroutineIndex.clear();
    moduleIndex.clear();
    moduleLookupNames.clear();
    moduleLookupNamesKnown = false;
    // Every unit still open hangs below one of the open roots (or is kept).
    FreeList(openRoots);
    FreeList(kept);
    fActParsingUnit = nullptr;
    FreeList(commonBlocks);
    commonBlockIndex.clear();
    // Each waiting entry owns its reference and list.
    for (Waiting& w : waiting) {
        delete w.reference;
        DeleteList(w.list);
    }
    waiting.clear();
    // The shared rule is deleted here, after the units that may hold it have been freed.
    delete gImplicitNone;
    gImplicitNone = nullptr;
}

void FSymbolTable::ResolveAllUnits()
{
    if (units == nullptr) return;
    // Only units in the units list, that is registered ones, are resolved here.
    Iter next(units);
    while (Object* o = next()) static_cast<FProgramUnit*>(o)->Resolve();
}

void FSymbolTable::SendAllUnits()
{
    // The sends look up every call's procedure. Most names no module of the
    // file declares (intrinsics, library routines, external procedures):
    // they need no walk through the modules that a unit uses, however
    // deep their USEs go.
    moduleLookupNames.clear();
    // If any one module cannot collect its names, moduleLookupNamesKnown is cleared, and
    // ModulesMayAnswer then answers yes for every name.
    moduleLookupNamesKnown = true;
    if (units) {
        Iter next(units);
        while (Object* o = next())
            if (FModule* module = FAs<FModule>(o))
                if (!module->CollectLookupNames(moduleLookupNames)) moduleLookupNamesKnown = false;
    }
    if (units) {
        // SendUnlessIncluded skips units from include files.
        Iter next(units);
        while (Object* o = next()) static_cast<FSymbol*>(o)->SendUnlessIncluded();
    }
    // Common blocks are sent after all units.
    SendCommonBlocks();
    // The name set holds only while sending; afterwards ModulesMayAnswer answers yes again.
    moduleLookupNames.clear();
    moduleLookupNamesKnown = false;
}

void FSymbolTable::SendCommonBlocks()
{
    if (commonBlocks == nullptr) return;
    Iter next(commonBlocks);
    while (Object* o = next()) static_cast<FSymbol*>(o)->SendUnlessIncluded();
}

// ---- units ------------------------------------------------------------------

bool FSymbolTable::IsTopLevelUnit(FUnit* unit)
{
    // Top level means a program unit with no father.
    return unit && FAs<FProgramUnit>(unit) && unit->GetFather() == nullptr;
}

void FSymbolTable::RegisterUnit(FUnit* unit)
{
    if (unit == nullptr) return;
    // A registered root leaves openRoots, so it sits in only one of the two lists that Clear
    // frees.
    if (openRoots) openRoots->RemovePtr(unit);
    Append(units, unit);
    // emplace keeps the first unit of an ident; a later unit with the same ident is listed in
    // units but not indexed.
    if (FSubroutine* procedure = FAs<FSubroutine>(unit)) subroutineIndex.emplace(procedure->GetIdent(), procedure);
    if (FModule* module = FAs<FModule>(unit)) moduleIndex.emplace(module->GetIdent(), module);
}

void FSymbolTable::MakeCurrent(FUnit* unit)
{
    // Fatherless units are held in openRoots until they are registered, so Clear frees them even
    // if they never end.
    if (unit->GetFather() == nullptr) Append(openRoots, unit);
    fActParsingUnit = unit;
}

void FSymbolTable::Keep(FUnit* unit)
{
    // Units refused by their host are held here only so that Clear frees them.
    Append(kept, unit);
}

void FSymbolTable::CloseUnit(int offset)
{
    FUnit* unit = fActParsingUnit;
    if (unit == nullptr) return;
    unit->End(offset);
    // A top-level unit registers when it closes. Its father then becomes current, which is null
    // after a root.
    if (IsTopLevelUnit(unit)) RegisterUnit(unit);
    fActParsingUnit = unit->GetFather();
}

// Units are closed one by one until the current unit is of the given kind; e.g. at END PROGRAM an
// open internal subroutine is closed first. The result is false when no unit of that kind was
// open, by which point every open unit has been closed.
template <class Kind>
bool FSymbolTable::CloseUpTo(int offset)
{
    while (fActParsingUnit && !FAs<Kind>(fActParsingUnit)) CloseUnit(offset);
    return fActParsingUnit != nullptr;
}

void FSymbolTable::EndTopLevelUnit(int offset)
{
    FUnit* unit = fActParsingUnit;
    // This registers whatever unit is current, whatever its father. Callers first close up to the
    // right kind, so the current unit is not null here.
    RegisterUnit(unit);
    unit->End(offset);
    fActParsingUnit = nullptr;
}

void FSymbolTable::EndInnerUnit(int offset, bool registerRoot)
{
    // Waiting references are handed to the unit that is about to end.
    TakeWaiting();
    FUnit* unit = fActParsingUnit;
    // A repaired parse may end a unit that never began: nothing to end.
    if (unit == nullptr) return;
    // Interfaces, common blocks and type definitions pass false and are never registered here.
    if (registerRoot && unit->GetFather() == nullptr) RegisterUnit(unit);
    unit->End(offset);
    fActParsingUnit = unit->GetFather();
}

void FSymbolTable::BeginMainProgram(int level, Ident ident, int begin, int end)
{
    TakeWaiting();
    // Only the current unit is closed, which is one level.
    if (fActParsingUnit) CloseUnit(begin);
    MakeCurrent(new FMainProgram(level, ident, begin, end));
}

void FSymbolTable::EndMainProgram(int offset)
{
    TakeWaiting();
    // An END PROGRAM with no main program open makes an unnamed one just before offset (offset 500
    // gives 499 to 500), and that unit is ended at once.
    if (!CloseUpTo<FMainProgram>(offset)) BeginMainProgram(1, kNoIdent, offset - 1, offset);
    EndTopLevelUnit(offset);
}

void FSymbolTable::BeginImplicitMainProgram(int level, int offset)
{
    // TakeWaiting opens the main program itself, at the first waiting reference. Only when nothing
    // waits is the program opened at offset.
    if (!waiting.empty())
        TakeWaiting();
    else
        EnsureUnit(level, offset, offset);
}

void FSymbolTable::BeginModule(int level, Ident ident, int begin, int end)
{
    TakeWaiting();
    if (fActParsingUnit) CloseUnit(begin);
    MakeCurrent(new FModule(level, ident, begin, end));
}

void FSymbolTable::EndModule(int offset)
{
    TakeWaiting();
    // An END MODULE with no module open ends nothing.
    if (!CloseUpTo<FModule>(offset)) return;
    EndTopLevelUnit(offset);
}

void FSymbolTable::BeginBlockData(int level, Ident ident, int begin, int end)
{
    TakeWaiting();
    if (fActParsingUnit) CloseUnit(begin);
    MakeCurrent(new FBlockData(level, ident, begin, end));
}

void FSymbolTable::EndBlockData(int offset)
{
    TakeWaiting();
    if (!CloseUpTo<FBlockData>(offset)) return;
    EndTopLevelUnit(offset);
}

void FSymbolTable::PlaceProcedure(FUnit* unit)
{
    FSubroutine* procedure = static_cast<FSubroutine*>(unit);
    FUnit* current = fActParsingUnit;
    if (current == nullptr) {
        // A root of its own.
    } else if (!IsTopLevelUnit(current) || FAs<FBlockData>(current)) {
        if (FInterFace* interface = FAs<FInterFace>(current)) {
            // A procedure begun inside an interface joins it. If the interface refuses it, the
            // procedure is kept for freeing and still becomes current.
            if (!interface->AddProcedure(procedure)) Keep(procedure);
        } else if (FAs<FBlockData>(current)) {
            // A procedure begun in BLOCK DATA closes the block data, which registers it; the
            // procedure then has no host and becomes a root.
            CloseUnit(unit->GetBegin());
        } else if (FSubroutine* host = FAs<FSubroutine>(current)) {
            // A procedure begun inside a module procedure or an internal
            // procedure belongs to it, so that its END returns there.
            if (!host->AddInternalProcedure(procedure)) Keep(procedure);
        }
        // Otherwise (inside a common block or type definition) the new
        // unit stands alone and is registered when it ends.
    } else if (FProgUnitContProc* host = FAs<FProgUnitContProc>(current)) {
        // A top-level host takes the procedure as an internal procedure.
        if (!host->AddInternalProcedure(procedure)) Keep(procedure);
    }
    // Becoming current also adds the unit to openRoots when it has no father.
    MakeCurrent(unit);
}

void FSymbolTable::BeginSubroutine(int level, Ident ident, ET_OrdCollection* dummies, int begin, int end)
{
    TakeWaiting();
    FSubroutine* unit = new FSubroutine(level, ident, begin, end);
    // Dummies are attached before the procedure is placed.
    unit->AddDummyArguments(dummies);
    PlaceProcedure(unit);
}

void FSymbolTable::BeginFunction(int level, Ident ident, FTypeBox type, ET_OrdCollection* dummies, Ident result,
                                 int begin, int end)
{
    // Reads recorded under the dummies' own names and positions are withdrawn before the dummies
    // are attached to the function.
    WithdrawDummyReads(dummies);
    FFunction* unit = new FFunction(level, ident, begin, end, type, result);
    unit->AddDummyArguments(dummies);
    PlaceProcedure(unit);
    // What waited (the selector of a typed FUNCTION statement) belongs to
    // the function.
    TakeWaiting();
}

void FSymbolTable::WithdrawDummyReads(ET_OrdCollection* dummies)
{
    // lastData is cleared because a reference it names may be deleted below.
    lastData = nullptr;
    // Each dummy takes back the last read of it among the waiting references,
    // else the last among the current unit's. A read matches only dummies of
    // its name and position, and those alike match the same reads: one pass
    // over each list from its end gives every read to the first dummy (in
    // the list's order) that still wants one of its kind.
    std::vector<FVariable*> wanting;
    std::unordered_map<int, std::vector<size_t>> wantingAt;   // by position, in list order
    Iter next(dummies);
    while (Object* o = next()) {
        FVariable* dummy = FAs<FVariable>(o);
        if (dummy == nullptr) continue;
        // Example: dummies X at 30 and Y at 33 give wantingAt {30: [0], 33: [1]}. A read of X at
        // 30 then clears slot 0, and left drops from 2 to 1.
        wantingAt[dummy->GetBegin()].push_back(wanting.size());
        wanting.push_back(dummy);
    }
    // Both passes stop as soon as every dummy has its read.
    size_t left = wanting.size();
    auto takes = [&](int position, auto reads) {
        auto at = wantingAt.find(position);
        if (at == wantingAt.end()) return false;
        for (size_t d : at->second) {
            // Dummies already served, or whose test fails, are passed over; the first remaining
            // dummy in list order takes the read.
            if (wanting[d] == nullptr || !reads(wanting[d])) continue;
            wanting[d] = nullptr;
            --left;
            return true;
        }
        return false;
    };
    std::vector<bool> taken(waiting.size(), false);
    bool anyTaken = false;
    // Waiting data references are scanned newest first, and each is matched at most once.
    for (size_t i = waiting.size(); i-- > 0 && left > 0;) {
        const Waiting& w = waiting[i];
        if (w.op == kWaitData &&
            takes(w.reference->GetPosition(),
                  [&w](FVariable* dummy) { return IsReadOfDummy(w.reference, w.argument != 0, dummy); })) {
            taken[i] = true;
            anyTaken = true;
        }
    }
    if (anyTaken) {
        // Taken references are deleted, and the rest are compacted while keeping their order.
        size_t kept = 0;
        for (size_t i = 0; i < waiting.size(); ++i) {
            if (taken[i])
                delete waiting[i].reference;
            else
                waiting[kept++] = waiting[i];
        }
        waiting.resize(kept);
    }
    FProgramUnit* current = FAs<FProgramUnit>(fActParsingUnit);
    ET_OrdCollection* references = current ? current->GetReferences() : nullptr;
    // Then the current unit's stored references, newest first, serve the dummies that still want a
    // read.
    for (int i = references ? references->Count() - 1 : -1; i >= 0 && left > 0; --i) {
        FReference* reference = static_cast<FReference*>(references->At(i));
        // Removing at i leaves the references still to be looked at in place.
        if (takes(reference->GetPosition(), [reference](FVariable* dummy) { return IsReadOfDummy(reference, dummy); }))
            delete references->RemoveAt(i);
    }
}

void FSymbolTable::AddEntryDummies(ET_OrdCollection* dummies)
{
    // ENTRY dummies are kept only by an FSubroutine; anywhere else the list is freed.
    if (FSubroutine* unit = FAs<FSubroutine>(fActParsingUnit))
        unit->AddEntryDummies(dummies);
    else
        DeleteList(dummies);
}

void FSymbolTable::EndSubroutine(int offset)
{
    // A fatherless procedure registers as a root when it ends.
    EndInnerUnit(offset, true);
}

void FSymbolTable::EndFunction(int offset)
{
    EndInnerUnit(offset, true);
}

void FSymbolTable::EnsureUnit(int level, int begin, int end)
{
    // A declaration or reference made with no unit open opens an unnamed main program.
    if (fActParsingUnit == nullptr) BeginMainProgram(level, kNoIdent, begin, end);
}

void FSymbolTable::BeginInterface(int level, Ident ident, int begin, int end)
{
    TakeWaiting();
    EnsureUnit(level, begin, begin);
    FProgUnitContProc* host = FAs<FProgUnitContProc>(fActParsingUnit);
    // innerBegins records whether a unit was made, so the matching END ends a unit only in that
    // case.
    innerBegins.push_back(InnerBegin{kInnerInterface, host != nullptr});
    if (host == nullptr) return;
    FInterFace* interface = new FInterFace(level, ident, begin, end);
    // A refused interface is kept for freeing and still becomes current.
    if (!host->AddInterface(interface)) Keep(interface);
    MakeCurrent(interface);
}

void FSymbolTable::BeginCommonBlock(int level, Ident ident, int begin, int end)
{
    TakeWaiting();
    EnsureUnit(level, begin, begin);
    FProgramUnit* unit = FAs<FProgramUnit>(fActParsingUnit);
    innerBegins.push_back(InnerBegin{kInnerCommonBlock, unit != nullptr});
    if (unit == nullptr) return;
    // The block that AddCommonBlock returns becomes current.
    MakeCurrent(unit->AddCommonBlock(new FCommonBlock(level, ident, begin, end)));
}

void FSymbolTable::BeginDerivedTypeDef(int level, Ident ident, int begin, int end, bool isPrivate)
{
    TakeWaiting();
    EnsureUnit(level, begin, begin);
    FProgramUnit* unit = FAs<FProgramUnit>(fActParsingUnit);
    innerBegins.push_back(InnerBegin{kInnerTypeDef, unit != nullptr});
    if (unit == nullptr) return;
    FDerivedTypeDef* definition = new FDerivedTypeDef(level, ident, begin, end);
    definition->SetPrivate(isPrivate);
    if (!unit->AddDerivedTypeDef(definition)) Keep(definition);
    MakeCurrent(definition);
}

bool FSymbolTable::EndsInnerUnit(int kind)
{
    // With an empty stack or a mismatched kind, the END still ends the current unit. A matching
    // entry is popped, and the END ends a unit only if that entry made one.
    if (innerBegins.empty() || innerBegins.back().kind != kind) return true;
    bool made = innerBegins.back().made;
    innerBegins.pop_back();
    return made;
}

void FSymbolTable::EndInterface(int offset)
{
    if (EndsInnerUnit(kInnerInterface)) EndInnerUnit(offset, false);
}

void FSymbolTable::EndCommonBlock(int offset)
{
    if (EndsInnerUnit(kInnerCommonBlock)) EndInnerUnit(offset, false);
}

void FSymbolTable::EndDerivedTypeDef(int offset)
{
    if (EndsInnerUnit(kInnerTypeDef)) EndInnerUnit(offset, false);
}

// ---- declarations -----------------------------------------------------------

void FSymbolTable::DeclareVariables(FTypeBox type, uint32_t attributes, int rank, ET_OrdCollection* list,
                                    int offset)
{
    TakeWaiting();
    // The implicit unit takes its file level from the list's first variable.
    EnsureUnit(ListLevel(list), offset, offset);
    FDataUnit* unit = FAs<FDataUnit>(fActParsingUnit);
    // A declaration that is untyped, or that has no data unit to go to, frees the list together
    // with its variables.
    if (!type.IsSet() || list == nullptr || unit == nullptr) {
        DeleteList(list);
        return;
    }
    AddTypedVariables(unit, list, type, attributes, rank);
}

void FSymbolTable::DeclareComponents(FTypeBox type, int rank, uint32_t attributes, ET_OrdCollection* list)
{
    TakeWaiting();
    if (!type.IsSet() || list == nullptr) {
        DeleteList(list);
        return;
    }
    FDataUnit* unit = FAs<FDataUnit>(fActParsingUnit);
    if (unit == nullptr) {
        // The message is given only when no unit is open. A current unit that holds no data drops
        // the list silently.
        if (fActParsingUnit == nullptr)
            pi_report_message("eFSymbolTable: No Derived Type Def. for DerTypedef. component");
        DeleteList(list);
        return;
    }
    AddTypedVariables(unit, list, type, attributes, rank);
}

void FSymbolTable::AddCommonVariable(int level, Ident ident, int begin, int end, uint32_t attributes, int rank)
{
    TakeWaiting();
    FCommonBlock* block = FAs<FCommonBlock>(fActParsingUnit);
    if (block == nullptr) {
        // A variable outside a common block is reported, and nothing is made.
        pi_report_message("eFSymbolTable: No Common Block for Common Variable");
        return;
    }
    block->AddVariable(new FVariable(level, ident, begin, end, attributes, rank));
}

void FSymbolTable::DeclareAttribute(int level, Ident ident, int begin, int end, uint32_t attributes, int rank)
{
    TakeWaiting();
    EnsureUnit(level, begin, begin);
    if (FDataUnit* unit = FAs<FDataUnit>(fActParsingUnit))
        unit->DeclareAttributes(new FVariable(level, ident, begin, end), attributes, rank);
}

void FSymbolTable::DeclareAttributeList(ET_OrdCollection* list, uint32_t attributes)
{
    TakeWaiting();
    if (list == nullptr) return;
    // An empty list is freed without opening a unit.
    if (list->IsEmpty()) {
        delete list;
        return;
    }
    FIdent* first = FAs<FIdent>(list->First());
    // The implicit unit starts at the first name's position, or at 0 if that element is no FIdent.
    EnsureUnit(ListLevel(list), first ? static_cast<FSymbol*>(first)->GetBegin() : 0,
               first ? static_cast<FSymbol*>(first)->GetBegin() : 0);
    FDataUnit* unit = FAs<FDataUnit>(fActParsingUnit);
    if (unit == nullptr) {
        DeleteList(list);
        return;
    }
    // Each variable is handed to DeclareAttributes; only the list object is deleted.
    Iter next(list);
    while (Object* o = next()) unit->DeclareAttributes(static_cast<FVariable*>(o), attributes, 0);
    delete list;
}

void FSymbolTable::AddImplicitRule(int level, FImplicitType* rule)
{
    TakeWaiting();
    if (rule == nullptr) return;
    EnsureUnit(level, 0, 0);
    // A rule that no program unit takes is deleted, unless it is the shared IMPLICIT NONE, which
    // only Clear frees.
    if (FProgramUnit* unit = FAs<FProgramUnit>(fActParsingUnit))
        unit->AddImplicitRule(rule);
    else if (rule != gImplicitNone)
        delete rule;
}

void FSymbolTable::SetDefaultAccess(int level, int offset, bool isPrivate)
{
    TakeWaiting();
    EnsureUnit(level, offset, offset);
    // Default access applies only to a module or a derived type definition.
    if (FAs<FModule>(fActParsingUnit) || FAs<FDerivedTypeDef>(fActParsingUnit))
        fActParsingUnit->SetPrivate(isPrivate);
}

void FSymbolTable::DeclareAccess(int level, int offset, bool isPrivate, ET_OrdCollection* names)
{
    TakeWaiting();
    EnsureUnit(level, offset, offset);
    // Access statements take effect only in a module; anywhere else the names are freed.
    if (FModule* module = FAs<FModule>(fActParsingUnit))
        module->DeclareAccess(names, isPrivate);
    else
        DeleteList(names);
}

void FSymbolTable::AddStatementFunction(int level, Ident ident, int begin, int end)
{
    TakeWaiting();
    EnsureUnit(level, begin, begin);
    if (FProgUnitContProc* unit = FAs<FProgUnitContProc>(fActParsingUnit))
        unit->AddStatementFunction(new FStatementFunction(level, ident, begin, end));
}

void FSymbolTable::AddLabel(int level, Ident ident, int begin, int end)
{
    TakeWaiting();
    EnsureUnit(level, begin, begin);
    if (FProgramUnit* unit = FAs<FProgramUnit>(fActParsingUnit)) unit->AddLabel(new FLabel(level, ident, begin, end));
}

void FSymbolTable::AddUseSpecification(int level, Ident ident, int begin, bool only, ET_Dictionary* renames)
{
    TakeWaiting();
    EnsureUnit(level, begin, begin);
    if (FProgramUnit* unit = FAs<FProgramUnit>(fActParsingUnit))
        unit->AddUseSpecification(new FUseSpecification(level, ident, begin, only, renames));
    else
        FreeCollection(renames);
}

// ---- references -------------------------------------------------------------

void FSymbolTable::Wait(int op, FReference* reference, ET_OrdCollection* list, int argument, bool noSubstring)
{
    // The reference and list belong to the entry until TakeWaiting hands them on or Clear frees
    // them.
    waiting.push_back(Waiting{op, reference, list, argument, noSubstring});
}

void FSymbolTable::TakeWaiting()
{
    lastData = nullptr;
    if (waiting.empty()) return;
    std::vector<Waiting> taken;
    // The queue is emptied before anything runs: BeginMainProgram calls TakeWaiting again, and the
    // calls below find a unit open, so nothing waits twice.
    taken.swap(waiting);
    const Waiting& first = taken.front();
    // The unit opened for the waiting references starts at the first reference's position and file
    // level.
    if (fActParsingUnit == nullptr)
        BeginMainProgram(first.reference->FileLevel(), kNoIdent, first.reference->GetPosition(),
                         first.reference->GetPosition());
    for (const Waiting& w : taken) {
        switch (w.op) {
            case kWaitReference:
                if (FProgramUnit* unit = FAs<FProgramUnit>(fActParsingUnit))
                    unit->AddReference(w.reference);
                else
                    delete w.reference;
                break;
            // A nonzero argument marks write access.
            case kWaitData: AddDataReference(w.reference, w.argument != 0); break;
            case kWaitVariable: AddVariableRef(w.reference, w.list, w.argument != 0); break;
            case kWaitCandidate: AddVarRefOrStmtFct(w.reference, w.argument, w.noSubstring); break;
        }
    }
}

void FSymbolTable::AddSubroutineRef(int level, Ident ident, int begin, int unused)
{
    if (fActParsingUnit == nullptr) {
        // With no unit open the call waits. If the current unit is not a program unit, the call is
        // dropped without making a reference.
        Wait(kWaitReference, new FSubroutineRef(level, ident, begin, unused), nullptr, 0);
        return;
    }
    if (FProgramUnit* unit = FAs<FProgramUnit>(fActParsingUnit))
        unit->AddReference(new FSubroutineRef(level, ident, begin, unused));
}

void FSymbolTable::AddLabelRef(int level, Ident ident, int begin)
{
    if (fActParsingUnit == nullptr) {
        Wait(kWaitReference, new FLabelRef(level, ident, begin), nullptr, 0);
        return;
    }
    if (FProgramUnit* unit = FAs<FProgramUnit>(fActParsingUnit)) unit->AddReference(new FLabelRef(level, ident, begin));
}

void FSymbolTable::AddDataReference(FReference* reference, bool writeAccess)
{
    // lastData names only the reference stored by the latest call, so WriteLastDataReference never
    // marks an older one.
    lastData = nullptr;
    if (reference == nullptr) return;
    if (fActParsingUnit == nullptr) {
        Wait(kWaitData, reference, nullptr, writeAccess);
        // A waiting reference also becomes lastData; WriteLastDataReference then sets the argument
        // of its entry.
        lastData = reference;
        return;
    }
    FProgramUnit* unit = FAs<FProgramUnit>(fActParsingUnit);
    // Units that keep no references delete what they are given.
    if (unit && FAs<FVariableRef>(reference)) {
        reference->SetWriteAccess(writeAccess);
        // lastData is set only if the unit kept the reference, which shows as its list growing.
        int before = CountOf(unit->GetReferences());
        unit->AddReference(reference);
        if (CountOf(unit->GetReferences()) > before) lastData = reference;
    } else if (unit && FAs<FVarOrFuncRef>(reference)) {
        reference->SetWriteAccess(writeAccess);
        int before = CountOf(unit->GetPendingReferences());
        unit->AddPendingReference(static_cast<FVarOrFuncRef*>(reference));
        if (CountOf(unit->GetPendingReferences()) > before) lastData = reference;
    } else {
        // For other kinds of reference, or when no program unit is open, the reference is deleted.
        delete reference;
    }
}

void FSymbolTable::WriteLastDataReference(bool onlyCharacter)
{
    FReference* reference = lastData;
    lastData = nullptr;
    // With onlyCharacter set, only a reference that designates a character object is marked.
    if (reference == nullptr || (onlyCharacter && !DesignatesCharacter(reference))) return;
    // A reference that still waits gets its write access from the argument when it is replayed, so
    // the flag is set in its entry instead.
    if (!waiting.empty() && waiting.back().reference == reference)
        waiting.back().argument = 1;
    else
        reference->SetWriteAccess(true);
}

bool FSymbolTable::DesignatesCharacter(FReference* reference)
{
    FProgramUnit* unit = FAs<FProgramUnit>(fActParsingUnit);
    if (unit == nullptr) return false;
    // The type of the object named: the result of the function being parsed
    // as its FUNCTION statement types it, else the variable's.
    FTypeBox type;
    FFunction* function = FAs<FFunction>(unit);
    Ident result = function ? function->GetResultIdent() : kNoIdent;
    // Without a RESULT name, the function's own name is its result: in CHARACTER FUNCTION F, a
    // reference to F takes the function's result type.
    if (function && result == kNoIdent) result = function->GetIdent();
    if (function && result == reference->GetIdent() && function->GetResultType().IsSet()) {
        type = function->GetResultType();
    } else {
        FDataUnit* declaring = nullptr;
        bool dummy = false;
        FUseSpecification* use = nullptr;
        // A name not found in scope is not character.
        FVariable* v = unit->FindVariableInScope(reference, &declaring, &dummy, &use);
        if (v == nullptr) return false;
        type = v->GetType();
    }
    // The components, innermost first: the object is the last one selected.
    ET_OrdCollection* components = nullptr;
    if (FDerTypeVarRef* selected = FAs<FDerTypeVarRef>(reference))
        components = selected->GetChain() ? selected->GetChain()->GetList() : nullptr;
    else if (FVarOrFuncRef* pending = FAs<FVarOrFuncRef>(reference))
        components = pending->GetArguments();
    // Example: for reference A with components [C, B], i = 1 finds B in the type of A, then i = 0
    // finds C in the type of B, and C's type decides the answer.
    for (int i = CountOf(components) - 1; i >= 0; --i) {
        if (!type.IsSet()) return false;
        // The derived type is looked up in scope by the text of the type.
        FIdent typeName(1, type.Text());
        FDerivedTypeDef* definition = unit->FindDerivedTypeInScope(&typeName);
        FVariable* v = definition ? definition->FindVariable(static_cast<FIdent*>(components->At(i))) : nullptr;
        // Any component that cannot be found makes the answer false.
        if (v == nullptr) return false;
        type = v->GetType();
    }
    return type.IsCharacter();
}

void FSymbolTable::AddVariableRef(FReference* reference, ET_OrdCollection* components, bool writeAccess)
{
    if (reference == nullptr) {
        DeleteList(components);
        return;
    }
    if (fActParsingUnit == nullptr) {
        Wait(kWaitVariable, reference, components, writeAccess);
        return;
    }
    FProgramUnit* unit = FAs<FProgramUnit>(fActParsingUnit);
    if (unit == nullptr) {
        delete reference;
        DeleteList(components);
        return;
    }
    FVarOrFuncRef* pending = FAs<FVarOrFuncRef>(reference);
    if (pending) {
        DeleteList(components);
        // A pending reference's own arguments replace the given components.
        components = pending->TakeArguments();
    }
    int level = reference->FileLevel();
    Ident id = reference->GetIdent();
    int position = reference->GetPosition();
    if (components && !components->IsEmpty()) {
        delete reference;
        // Components make a derived-type reference. Otherwise, any reference other than a plain
        // variable reference is replaced by one that keeps its level, name and position.
        reference = new FDerTypeVarRef(level, id, position, components);
    } else {
        DeleteList(components);
        if (pending || !FAs<FVariableRef>(reference)) {
            delete reference;
            reference = new FVariableRef(level, id, position);
        }
    }
    reference->SetWriteAccess(writeAccess);
    unit->AddReference(reference);
}

void FSymbolTable::AddVarRefOrStmtFct(FReference* reference, int argumentInfo, bool noSubstring)
{
    if (fActParsingUnit == nullptr && reference) {
        Wait(kWaitCandidate, reference, nullptr, argumentInfo, noSubstring);
        return;
    }
    // Only units that can hold statement functions get a candidate. Other program units record the
    // name as a written variable.
    if (FProgUnitContProc* unit = FAs<FProgUnitContProc>(fActParsingUnit))
        unit->AddVarRefOrStmtFct(new FVarRefOrStmtFct(reference, argumentInfo, noSubstring));
    else if (FAs<FProgramUnit>(fActParsingUnit))
        AddVariableRef(reference, nullptr, true);
    else
        delete reference;
}

template <class Kind>
Kind* FSymbolTable::FindIn(const std::unordered_map<Ident, Kind*>& index, FIdent* name)
{
    if (name == nullptr) return nullptr;
    auto found = index.find(name->GetIdent());
    return found == index.end() ? nullptr : found->second;
}

FSubroutine* FSymbolTable::FindSubroutine(FIdent* name)
{
    return FindIn(subroutineIndex, name);
}

FModule* FSymbolTable::FindModule(FIdent* name)
{
    return FindIn(moduleIndex, name);
}

bool FSymbolTable::ModulesMayAnswer(FIdent* name) const
{
    // The answer is yes while no name set is known, or for a null name; otherwise it is yes only
    // for names that some module of the file declares.
    return !moduleLookupNamesKnown || name == nullptr || moduleLookupNames.count(name->GetIdent()) != 0;
}

FVariable* FSymbolTable::FindInMainPrograms(FIdent* name, FDataUnit** unit)
{
    // Only registered main programs are searched, in registration order, and the first match wins.
    if (units == nullptr || name == nullptr) return nullptr;
    Iter next(units);
    while (Object* o = next()) {
        FMainProgram* program = FAs<FMainProgram>(o);
        bool dummy = false;
        if (program)
            if (FVariable* v = program->FindVariableLocal(name, unit, &dummy)) return v;
    }
    return nullptr;
}

// ---- common blocks ----------------------------------------------------------

namespace {

uint64_t CommonBlockKey(FCommonBlock* block)
{
    // The ident sits in the upper 32 bits, with the hash ORed in below it.
    return (uint64_t(uint32_t(block->GetIdent())) << 32) | block->GetHash();
}

}  // namespace

void FSymbolTable::RegisterCommonBlock(FCommonBlock* block)
{
    if (block == nullptr) return;
    Append(commonBlocks, block);
    // emplace keeps the first block of each key; later blocks with the same key are listed only
    // for sending.
    commonBlockIndex.emplace(CommonBlockKey(block), block);
}

FCommonBlock* FSymbolTable::FindCommonBlock(FCommonBlock* block)
{
    if (commonBlocks == nullptr || block == nullptr) return nullptr;
    auto found = commonBlockIndex.find(CommonBlockKey(block));
    if (found == commonBlockIndex.end()) return nullptr;
    FCommonBlock* known = found->second;
    // A key hit counts only if both the name and the hash match.
    return known->IsEqual(block) && known->GetHash() == block->GetHash() ? known : nullptr;
}

// ---- lists for the parser's actions -----------------------------------------

ET_OrdCollection* NewList()
{
    return new ET_OrdCollection(1);
}

void AppendToList(ET_OrdCollection* list, Object* object)
{
    // A null list or a null object is ignored.
    if (list && object) list->Add(object);
}

void DeleteList(ET_OrdCollection* list)
{
    FreeCollection(list);
}

ET_Dictionary* NewDictionary()
{
    return new ET_Dictionary(16);
}

void DictionaryPut(ET_Dictionary* dictionary, Object* key, Object* value)
{
    if (!dictionary || !key || !value) return;
    // A key listed again (USE M, ONLY: A, A, or OPERATOR(.EQ.) and
    // OPERATOR(==)) takes the new value; the stored key stays, so the new
    // key and the replaced value are the dictionary's to delete.
    if (Object* replaced = dictionary->PutAtKey(value, key)) {
        delete replaced;
        delete key;
    }
}

ET_Set* CreateSet()
{
    return new ET_Set(16);
}

void AddToCollection(ET_Collection* collection, Object* object)
{
    // A null collection or a null object is ignored.
    if (collection && object) collection->Add(object);
}
