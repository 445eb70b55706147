// FSymbol: a name with an extent that sends itself.

#include "FSymbol.h"

ET_DEFINE_CLASS(FSymbol, FIdent, "Parsers/fortran/impl/FSymbol",
                "Parsers/fortran/impl/public/FSymbol", 24, 37, false)

FSymbol::FSymbol(int level, Ident id, int b, int e) : FIdent(level, id), begin(b), end(e) {}

void FSymbol::SendToQuarn()
{
    AbstractMethod("SendToQuarn");
}

void FSymbol::SendUnlessIncluded()
{
    // Symbols from an include file are not sent.
    if (!IsFromInclude()) SendToQuarn();
}

int FSymbol::NameAndLast(char* buffer, int* last) const
{
    // last is the position of the name's final character: "ABC" at begin 10 gives 12. An empty
    // name gives begin.
    int length = CopyName(buffer);
    *last = length > 0 ? begin + length - 1 : begin;
    return length;
}
