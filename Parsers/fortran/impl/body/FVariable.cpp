// FVariable: a data entity and its variable and parameter records.

#include "FVariable.h"

#include "kit/entry_points.h"

// Keeps a variable's type and its attribute bits, whose rank field holds the array rank, and
// reports the variable as one record. SendToQuarn and SendWithScopeUnlessIncluded both go through
// SendWithScope, which builds the record name, the type text and the access flags.
ET_DEFINE_CLASS(FVariable, FSymbol, "Parsers/fortran/impl/FVariable",
                "Parsers/fortran/impl/public/FVariable", 28, 36, false)

FVariable::FVariable(int level, Ident id, int b, int e, uint32_t attrs, int rank, FTypeBox box)
    : FSymbol(level, id, b, e), attributes(attrs), type(box)
{
    SetRank(rank);
}

void FVariable::SendToQuarn()
{
    SendWithScope(nullptr);
}

void FVariable::SendWithScope(const char* scope)
{
    if (ident == kNoIdent) return;
    char name[kFNameBufferSize];
    CopyName(name);
    std::string typeText = RecordTypeText();
    // Built here rather than with the kit's form: a record name can never be
    // refused for its length.
    std::string recordName = scope ? std::string(scope) + ":" + name : std::string(name);
    // The end passed is never before begin.
    pi_report_variable(recordName.c_str(), typeText.empty() ? nullptr : typeText.c_str(), AccessFlags(), begin,
                       begin > end ? begin : end);
}

void FVariable::SendWithScopeUnlessIncluded(const char* scope)
{
    if (!IsFromInclude()) SendWithScope(scope);
}

void FVariable::AddAttributes(uint32_t bits)
{
    // A rank already held wins; only a rank of zero takes the rank in the new bits, and only the
    // merged flag bits are added.
    uint32_t rank = attributes & cFVarRankMask;
    if (rank == 0) rank = bits & cFVarRankMask;
    attributes = (attributes | (bits & cFVarMergedFlags)) & ~cFVarRankMask;
    attributes |= rank;
}

void FVariable::SetRank(int n)
{
    // The rank is clamped to 0..7 before it is stored.
    if (n < 0) n = 0;
    if (n > 7) n = 7;
    attributes = (attributes & ~cFVarRankMask) | uint32_t(n);
}

void FVariable::SetRankIfNone(int n)
{
    if (GetRank() == 0) SetRank(n);
}

bool FVariable::IsCharacter() const
{
    return type.IsCharacter();
}

std::string FVariable::ArrayTypeText() const
{
    if (!IsArray() || !type.IsSet()) return std::string();
    std::string text = type.Text();
    text += "(:";
    // Rank 3 gives the type text followed by (:,:,:).
    for (int i = 1; i < GetRank(); i++) text += ",:";
    text += ")";
    return text;
}

std::string FVariable::RecordTypeText() const
{
    if (IsArray()) return ArrayTypeText();
    return type.IsSet() ? std::string(type.Text()) : std::string();
}

uint32_t FVariable::AccessFlags() const
{
    uint32_t flags = IsConstant() ? cFVarConstant : 0;
    // An explicit PRIVATE wins, then an explicit PUBLIC, and only without either does IsPrivate
    // decide.
    if (IsPrivateAttr() || (!IsPublicAttr() && IsPrivate()))
        flags |= cFVarPrivate;
    else
        flags |= cFVarPublic;
    return flags;
}
