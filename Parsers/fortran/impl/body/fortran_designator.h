#pragma once

// The objects behind a designator's record: what can be assigned to (a
// left-hand side, an input item, a DO variable, a DATA or EQUIVALENCE
// object). The record keeps the name's words (line, column, first, last,
// level and Ident) and a handle of this holder.

#include <vector>

#include "Object.h"
#include "kit/idents.h"

class ET_OrdCollection;
class FReference;

class FortranDesignator : public Object {
public:
    // Takes the reference and the list (and its elements).
    FortranDesignator(FReference* reference, ET_OrdCollection* components, bool subscripted, bool noSubstring)
        : reference(reference), components(components), subscripted(subscripted), noSubstring(noSubstring) {}
    // Deletes what was not taken.
    ~FortranDesignator() override;
    FortranDesignator(const FortranDesignator&) = delete;
    FortranDesignator& operator=(const FortranDesignator&) = delete;

    // The reference of the name, which the caller owns from now on.
    FReference* TakeReference();
    // The "%" components, innermost first (never null until taken), which
    // the caller owns from now on.
    ET_OrdCollection* TakeComponents();
    // True for name ( list ) with nothing after the list.
    bool IsSubscripted() const { return subscripted; }
    // True for name ( list ) whose list holds no range: no substring.
    bool IsNoSubstring() const { return noSubstring; }

private:
    FReference* reference;
    ET_OrdCollection* components;
    bool subscripted;
    bool noSubstring;
};

// The labels of a GO TO list, recorded once the statement's other uses are.
class FortranLabelList : public Object {
public:
    struct Label {
        int level;
        Ident ident;
        int first;
    };
    std::vector<Label> labels;
};
