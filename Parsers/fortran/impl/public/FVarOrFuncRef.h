#pragma once

#include "FReference.h"

class ET_OrdCollection;

// name(...) in an expression: an array element, a substring, a statement
// function or a function reference, decided when the unit is resolved. Its
// list is the "%" component list of name(...)%c (innermost first), or none.
class FVarOrFuncRef : public FReference {
    ET_DECLARE_CLASS(FVarOrFuncRef)
public:
    FVarOrFuncRef() = default;
    explicit FVarOrFuncRef(ProtoTag p) : FReference(p) {}
    // Takes the list and its elements.
    FVarOrFuncRef(int level, Ident ident, int position, ET_OrdCollection* arguments)
        : FReference(level, ident, position), arguments(arguments) {}
    ~FVarOrFuncRef() override;
    FVarOrFuncRef(const FVarOrFuncRef&) = delete;
    FVarOrFuncRef& operator=(const FVarOrFuncRef&) = delete;

    void SetWriteAccess(bool on) override { writeAccess = on; }
    bool GetWriteAccess() const override { return writeAccess; }

    ET_OrdCollection* GetArguments() const { return arguments; }
    // The list, which the caller owns from now on.
    ET_OrdCollection* TakeArguments();
    // True when the list holds at least one element.
    bool HasArguments() const;
    // name ( ): a function reference, whatever the name's type.
    void SetWithoutArguments() { withoutArguments = true; }
    bool IsWithoutArguments() const { return withoutArguments; }
    // name ( list ) whose list holds no range: no substring of name, so for
    // a scalar CHARACTER name a function reference.
    void SetNoSubstring() { noSubstring = true; }
    bool IsNoSubstring() const { return noSubstring; }

private:
    bool writeAccess = false;
    bool withoutArguments = false;
    bool noSubstring = false;
    ET_OrdCollection* arguments = nullptr;
};
