#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "FTypeBox.h"
#include "FIdent.h"

class ET_Collection;
class ET_Dictionary;
class ET_OrdCollection;
class ET_Set;
class FCommonBlock;
class FDataUnit;
class FImplicitType;
class FModule;
class FReference;
class FSubroutine;
class FUnit;
class FVariable;

// The symbol table of one parse. The parser's actions enter units and
// declarations; the cursor fActParsingUnit is the unit that receives them.
// At the end of the file the table resolves every top-level unit and sends
// the units and the file's common blocks; Clear forgets everything.
//
// Objects the actions pass (variables, lists, rules) belong to the table
// from the call on: each is handed to a unit or deleted.
class FSymbolTable : public Object {
    ET_DECLARE_CLASS(FSymbolTable)
public:
    explicit FSymbolTable(ProtoTag p) : Object(p) {}
    ~FSymbolTable() override;
    FSymbolTable(const FSymbolTable&) = delete;
    FSymbolTable& operator=(const FSymbolTable&) = delete;

    static FSymbolTable* Instance();
    // The rule that IMPLICIT NONE stands for; units hold it but never delete it.
    static FImplicitType* ImplicitNone();
    // The same rule when it exists, else null (never makes it).
    static FImplicitType* ImplicitNoneIfMade();

    virtual void ResolveAllUnits();
    virtual void SendAllUnits();
    void SendCommonBlocks();
    // Deletes every unit, ended or not, and every common block.
    void Clear();

    // Units.
    void BeginMainProgram(int level, Ident ident, int begin, int end);
    void EndMainProgram(int offset);
    // A statement outside any unit has ended: the implicit main program
    // opens (at the first waiting reference, else at offset) and takes the
    // references that wait.
    void BeginImplicitMainProgram(int level, int offset);
    void BeginModule(int level, Ident ident, int begin, int end);
    void EndModule(int offset);
    void BeginBlockData(int level, Ident ident, int begin, int end);
    void EndBlockData(int offset);
    void BeginSubroutine(int level, Ident ident, ET_OrdCollection* dummies, int begin, int end);
    void BeginFunction(int level, Ident ident, FTypeBox type, ET_OrdCollection* dummies, Ident result, int begin,
                       int end);
    // The dummies of an ENTRY statement: the current subroutine or function
    // takes them as the dummies of its entries (FSubroutine::AddEntryDummies);
    // outside one they are deleted.
    void AddEntryDummies(ET_OrdCollection* dummies);
    void EndSubroutine(int offset);
    void EndFunction(int offset);
    void BeginInterface(int level, Ident ident, int begin, int end);
    void EndInterface(int offset);
    void BeginCommonBlock(int level, Ident ident, int begin, int end);
    void EndCommonBlock(int offset);
    void BeginDerivedTypeDef(int level, Ident ident, int begin, int end, bool isPrivate);
    void EndDerivedTypeDef(int offset);

    // Declarations.
    void DeclareVariables(FTypeBox type, uint32_t attributes, int rank, ET_OrdCollection* list, int offset);
    void DeclareComponents(FTypeBox type, int rank, uint32_t attributes, ET_OrdCollection* list);
    void AddCommonVariable(int level, Ident ident, int begin, int end, uint32_t attributes, int rank);
    void DeclareAttribute(int level, Ident ident, int begin, int end, uint32_t attributes, int rank);
    void DeclareAttributeList(ET_OrdCollection* list, uint32_t attributes);
    void AddImplicitRule(int level, FImplicitType* rule);
    void SetDefaultAccess(int level, int offset, bool isPrivate);
    void DeclareAccess(int level, int offset, bool isPrivate, ET_OrdCollection* names);
    void AddStatementFunction(int level, Ident ident, int begin, int end);
    void AddLabel(int level, Ident ident, int begin, int end);
    // Takes the dictionary (local name -> module's name) with its pairs.
    void AddUseSpecification(int level, Ident ident, int begin, bool only, ET_Dictionary* renames);

    // References. The table owns each reference object and list from the
    // call on. References made while no unit is open wait for the next
    // operation: a FUNCTION statement takes them as its own (a typed
    // FUNCTION statement's selector comes before it); the end of a
    // statement outside any unit, and any other operation, first open the
    // implicit main program and hand them to it.
    void AddSubroutineRef(int level, Ident ident, int begin, int unused);
    void AddLabelRef(int level, Ident ident, int begin);
    void AddDataReference(FReference* reference, bool writeAccess);
    // components: the "%" components of a designator, innermost first.
    void AddVariableRef(FReference* reference, ET_OrdCollection* components, bool writeAccess);
    // noSubstring: the list holds no range, so that for a scalar CHARACTER
    // name the statement defines a statement function.
    void AddVarRefOrStmtFct(FReference* reference, int argumentInfo, bool noSubstring = false);
    // The data reference that AddDataReference took last becomes written:
    // an input/output statement learns only after the value of a specifier
    // (IOSTAT=, an INQUIRE result, the unit of a WRITE) that it writes it.
    // With onlyCharacter only when it designates a CHARACTER object as the
    // declarations so far tell (an internal file, not a unit number). To be
    // called before any other operation of the table.
    void WriteLastDataReference(bool onlyCharacter);

    // Registered units of the file by name.
    FSubroutine* FindSubroutine(FIdent* name);
    FModule* FindModule(FIdent* name);
    // False when no module of the file can answer a lookup of a procedure
    // of that name (FProgramUnit::FindInUsedModules), through any USE and
    // rename: only while the units are sent, when the modules are
    // complete; true before.
    bool ModulesMayAnswer(FIdent* name) const;
    // The variable of a registered main program, or null.
    FVariable* FindInMainPrograms(FIdent* name, FDataUnit** unit);

    // The file's shared common blocks.
    void RegisterCommonBlock(FCommonBlock* block);
    // The first registered block of that name with the same member hash.
    FCommonBlock* FindCommonBlock(FCommonBlock* block);

    FUnit* ActParsingUnit() const { return fActParsingUnit; }

private:
    FSymbolTable();

    void CloseUnit(int offset);
    // Closes open units until one of the kind is current; false when none is.
    template <class Kind>
    bool CloseUpTo(int offset);
    // Ends the current top-level unit and registers it; no unit is open after.
    void EndTopLevelUnit(int offset);
    // Ends the current unit and returns to its father (nothing when none is
    // open); registerRoot also registers a unit without a father.
    void EndInnerUnit(int offset, bool registerRoot);
    // Whether the END of an interface, common block or type definition (the
    // kind) ends a unit: not when its begin made none (an INTERFACE in BLOCK
    // DATA), whose END then ends nothing either.
    bool EndsInnerUnit(int kind);
    template <class Kind>
    static Kind* FindIn(const std::unordered_map<Ident, Kind*>& index, FIdent* name);
    static bool IsTopLevelUnit(FUnit* unit);
    void RegisterUnit(FUnit* unit);
    // The unit becomes current; without a father it is a root the table
    // deletes at Clear unless it ends and is registered.
    void MakeCurrent(FUnit* unit);
    // Places a new subroutine or function and makes it current.
    void PlaceProcedure(FUnit* unit);
    // A unit that a set refused still becomes current; the table keeps it
    // until Clear.
    void Keep(FUnit* unit);
    // The unnamed main program that declarations outside any unit open.
    void EnsureUnit(int level, int begin, int end);
    // Hands waiting references to the current unit, opening the implicit
    // main program first when none is open.
    void TakeWaiting();
    void Wait(int op, FReference* reference, ET_OrdCollection* list, int argument, bool noSubstring = false);
    // Takes back the read of each dummy argument's name at the dummy's own
    // position: fixed form reads REAL FUNCTION F(X) as REAL FUNCTIONF(X),
    // whose list the parse reads as an array spec, with X a read bound, until
    // the statement turns out to be the FUNCTION statement.
    void WithdrawDummyReads(ET_OrdCollection* dummies);
    // True when the reference designates a CHARACTER variable, array
    // element, substring or component of the current unit's scope, or the
    // result of the function being parsed when its FUNCTION statement
    // declares it CHARACTER.
    bool DesignatesCharacter(FReference* reference);

    ET_OrdCollection* units = nullptr;
    // The first registered subroutine or function, and module, of each
    // name: a lookup per call and per USE, over files of many units.
    std::unordered_map<Ident, FSubroutine*> subroutineIndex;
    std::unordered_map<Ident, FModule*> moduleIndex;
    FUnit* fActParsingUnit = nullptr;
    // While the units are sent: the names that some module may answer a
    // procedure lookup for, and the local names of the modules' renames.
    std::unordered_set<Ident> moduleLookupNames;
    bool moduleLookupNamesKnown = false;
    ET_OrdCollection* commonBlocks = nullptr;
    // The first registered block of each name and member hash.
    std::unordered_map<uint64_t, FCommonBlock*> commonBlockIndex;
    // Roots not yet registered (units never ended, or left open when a new
    // unit was attached nowhere), and refused units kept until Clear.
    ET_OrdCollection* openRoots = nullptr;
    ET_OrdCollection* kept = nullptr;
    // References made while no unit was open, in order.
    struct Waiting {
        int op;
        FReference* reference;
        ET_OrdCollection* list;
        int argument;
        bool noSubstring;
    };
    std::vector<Waiting> waiting;
    // The interfaces, common blocks and type definitions begun and not yet
    // ended, innermost last, each with whether its begin made a unit.
    enum { kInnerInterface, kInnerCommonBlock, kInnerTypeDef };
    struct InnerBegin {
        int kind;
        bool made;
    };
    std::vector<InnerBegin> innerBegins;
    // The reference of the last AddDataReference while a unit or the
    // waiting list holds it (WriteLastDataReference), else null.
    FReference* lastData = nullptr;
};

// Lists and dictionaries of the parser's actions.
ET_OrdCollection* NewList();
void AppendToList(ET_OrdCollection* list, Object* object);
// Deletes the list and its elements.
void DeleteList(ET_OrdCollection* list);
ET_Dictionary* NewDictionary();
// Puts the pair; a key present already takes the value, and the new key
// and the replaced value are deleted.
void DictionaryPut(ET_Dictionary* dictionary, Object* key, Object* value);
ET_Set* CreateSet();
void AddToCollection(ET_Collection* collection, Object* object);
