#pragma once

#include "Class.h"

class FReference;

// name(arguments) = expression: an array element or substring assignment, or
// a statement function definition, decided when the unit is resolved. The
// candidate holds the reference until the decision takes it.
class FVarRefOrStmtFct : public Object {
    ET_DECLARE_CLASS(FVarRefOrStmtFct)
public:
    FVarRefOrStmtFct() = default;
    explicit FVarRefOrStmtFct(ProtoTag p) : Object(p) {}
    // argumentInfo: the last position of the name, the end of a statement
    // function that the statement turns out to define. noSubstring: the
    // list holds no range.
    FVarRefOrStmtFct(FReference* reference, int argumentInfo, bool noSubstring = false)
        : reference(reference), argumentInfo(argumentInfo), noSubstring(noSubstring) {}
    ~FVarRefOrStmtFct() override;
    FVarRefOrStmtFct(const FVarRefOrStmtFct&) = delete;
    FVarRefOrStmtFct& operator=(const FVarRefOrStmtFct&) = delete;

    FReference* GetReference() const { return reference; }
    // The reference, which the caller owns from now on.
    FReference* TakeReference();
    int GetArgumentInfo() const { return argumentInfo; }
    bool IsNoSubstring() const { return noSubstring; }

private:
    FReference* reference = nullptr;
    int argumentInfo = 0;
    bool noSubstring = false;
};
