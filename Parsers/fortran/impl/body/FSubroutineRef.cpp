// FSubroutineRef: a CALL, sent with the module that holds the callee, and
// the intrinsic-name tests.

#include "FSubroutineRef.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

#include "FModule.h"
#include "FSubroutine.h"

ET_DEFINE_CLASS(FSubroutineRef, FReference, "Parsers/fortran/impl/FSubroutineRef",
                "Parsers/fortran/impl/public/FSubroutineRef", 36, 37, false)

namespace {

// Sorted, upper case.
const char* const kSubroutines[] = {"DATE_AND_TIME", "MVBITS", "RANDOM_NUMBER", "RANDOM_SEED", "SYSTEM_CLOCK"};

const char* const kFunctions[] = {
    "ABS", "ACHAR", "ACOS", "ADJUSTL", "ADJUSTR", "AIMAG", "AINT", "ALL", "ALLOCATED", "ALOG", "ALOG10",
    "AMOD", "ANINT", "ANY", "ASIN", "ASSOCIATED", "ATAN", "ATAN2", "BIT_SIZE", "BTEST", "CABS", "CCOS",
    "CEILING", "CEXP", "CHAR", "CLOG", "CMPLX", "CONJG", "COS", "COSH", "COUNT", "CSHIFT", "CSIN", "CSQRT",
    "DABS", "DACOS", "DASIN", "DATAN", "DATAN2", "DBLE", "DCOS", "DCOSH", "DDIM", "DEXP", "DIGITS", "DIM",
    "DINT", "DLOG", "DLOG10", "DMAX1", "DMIN1", "DMOD", "DNINT", "DOT_PRODUCT", "DPROD", "DSIGN", "DSIN",
    "DSINH", "DSQRT", "DTAN", "DTANH", "EOSHIFT", "EPSILON", "EXP", "EXPONENT", "FLOAT", "FLOOR",
    "FRACTION", "HUGE", "IABS", "IACHAR", "IAND", "IBCLR", "IBITS", "IBSET", "ICHAR", "IDIM", "IDINT",
    "IDNINT", "IEOR", "IFIX", "INDEX", "INT", "IOR", "ISHFT", "ISHFTC", "ISIGN", "KIND", "LBOUND", "LEN",
    "LEN_TRIM", "LGE", "LGT", "LLE", "LLT", "LOG", "LOG10", "LOGICAL", "MATMUL", "MAX", "MAX0", "MAX1",
    "MAXEXPONENT", "MAXLOC", "MAXVAL", "MERGE", "MIN", "MIN0", "MIN1", "MINEXPONENT", "MINLOC", "MINVAL",
    "MOD", "MODULO", "NEAREST", "NINT", "NOT", "PACK", "PRECISION", "PRESENT", "PRODUCT", "RADIX", "RANGE",
    "REAL", "REPEAT", "RESHAPE", "RRSPACING", "SCALE", "SCAN", "SELECTED_INT_KIND", "SELECTED_REAL_KIND",
    "SET_EXPONENT", "SHAPE", "SIGN", "SIN", "SINH", "SIZE", "SNGL", "SPACING", "SPREAD", "SQRT", "SUM",
    "TAN", "TANH", "TINY", "TRANSFER", "TRANSPOSE", "TRIM", "UBOUND", "UNPACK", "VERIFY"};

// This is the same order the tables are sorted in; comparing the pointers themselves would not be.
bool Less(const char* a, const char* b)
{
    return std::strcmp(a, b) < 0;
}

// Whole-name match in upper case; names that do not fit the name buffer
// are no intrinsics.
template <size_t N>
bool InTable(const char* const (&table)[N], const char* name)
{
    if (name == nullptr) return false;
    char upper[kFNameBufferSize];
    size_t length = 0;
    for (; name[length] != '\0'; length++) {
        // Names of kFNameBufferSize - 1 characters or more are rejected before the copy can reach
        // the end of the buffer.
        if (length == sizeof upper - 1) return false;
        // The cast to unsigned char keeps toupper defined for bytes above 127. For example,
        // "dsqrt" becomes "DSQRT" and is found.
        upper[length] = char(std::toupper(static_cast<unsigned char>(name[length])));
    }
    upper[length] = '\0';
    // upper is passed as a const char* so that Less compares it by content with the table entries.
    return std::binary_search(std::begin(table), std::end(table), static_cast<const char*>(upper), Less);
}

}  // namespace

bool FSubroutineRef::IsIntrinsicSubroutine(const char* name)
{
    return InTable(kSubroutines, name);
}

bool FSubroutineRef::IsIntrinsicFunction(const char* name)
{
    return InTable(kFunctions, name);
}

void FSubroutineRef::SendToQuarn(FProgramUnit* unit)
{
    if (unit == nullptr) return;
    // callee may be any symbol or null. Only a procedure whose father is a module adds a class
    // text.
    FSymbol* callee = unit->FindCallee(this);
    char classText[kFNameBufferSize] = "";
    FSubroutine* procedure = FAs<FSubroutine>(callee);
    // A call of a module procedure names the module as its class text and takes the procedure's
    // result type.
    if (procedure && FAs<FModule>(procedure->GetFather())) {
        procedure->GetFather()->CopyName(classText);
        SetResultType(procedure->GetResultType());
    }
    char name[kFNameBufferSize];
    CopyName(name);
    std::string recordName = name;
    // A call that resolves to nothing, and whose name IsIntrinsic accepts, is sent as "if " plus
    // the name, e.g. "if RANDOM_SEED". A resolved callee of the same name keeps the plain name.
    if (callee == nullptr && IsIntrinsic(name)) recordName = "if " + recordName;
    // An empty classText is turned into null by SendMember.
    SendMember(unit, recordName.c_str(), cFRefCall, classText);
}
