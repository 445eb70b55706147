#pragma once

#include "FIdent.h"

// A declared name with its extent in the source file, able to write itself
// to the environment through the kit's entry points.
class FSymbol : public FIdent {
    ET_DECLARE_CLASS(FSymbol)
public:
    FSymbol() = default;
    explicit FSymbol(ProtoTag p) : FIdent(p) {}
    FSymbol(int level, Ident ident, int begin, int end);

    // Writes the records of the symbol; every subclass has its own.
    virtual void SendToQuarn();
    // Nothing for a symbol made from an included file (that file is indexed
    // by a request of its own).
    virtual void SendUnlessIncluded();
    virtual void SetEnd(int offset) { end = offset; }

    int GetBegin() const { return begin; }
    void SetBegin(int offset) { begin = offset; }
    int GetEnd() const { return end; }

protected:
    // Name, its length L and its last character N (B + L - 1, or B without a name).
    int NameAndLast(char* buffer, int* last) const;

    int begin = 0;
    int end = 0;
};
