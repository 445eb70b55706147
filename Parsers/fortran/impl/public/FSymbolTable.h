#pragma once

#include <cstdint>

#include "FTypeBox.h"
#include "FIdent.h"

class ET_Collection;
class ET_Dictionary;
class ET_OrdCollection;
class ET_Set;
class FCommonBlock;
class FImplicitType;
class FUnit;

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
    void BeginModule(int level, Ident ident, int begin, int end);
    void EndModule(int offset);
    void BeginBlockData(int level, Ident ident, int begin, int end);
    void EndBlockData(int offset);
    void BeginSubroutine(int level, Ident ident, ET_OrdCollection* dummies, int begin, int end);
    void BeginFunction(int level, Ident ident, FTypeBox type, ET_OrdCollection* dummies, Ident result, int begin,
                       int end);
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

    // The file's shared common blocks.
    void RegisterCommonBlock(FCommonBlock* block);
    // The first registered block of that name with the same member hash.
    FCommonBlock* FindCommonBlock(FCommonBlock* block);

    FUnit* ActParsingUnit() const { return fActParsingUnit; }

private:
    FSymbolTable();

    void CloseUnit(int offset);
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
    // "ASSERTION failed" for an END without a current unit.
    static void AssertionFailed(const char* what, int line);

    ET_OrdCollection* units = nullptr;
    FUnit* fActParsingUnit = nullptr;
    ET_OrdCollection* commonBlocks = nullptr;
    // Roots not yet registered (units never ended, or left open when a new
    // unit was attached nowhere), and refused units kept until Clear.
    ET_OrdCollection* openRoots = nullptr;
    ET_OrdCollection* kept = nullptr;
};

// Lists and dictionaries of the parser's actions.
ET_OrdCollection* NewList();
void AppendToList(ET_OrdCollection* list, Object* object);
// Deletes the list and its elements.
void DeleteList(ET_OrdCollection* list);
ET_Dictionary* NewDictionary();
void DictionaryPut(ET_Dictionary* dictionary, Object* key, Object* value);
ET_Set* CreateSet();
void AddToCollection(ET_Collection* collection, Object* object);
