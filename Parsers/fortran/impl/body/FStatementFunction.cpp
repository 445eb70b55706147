// FStatementFunction: statement functions, sent as macros.

#include "FStatementFunction.h"

#include "kit/entry_points.h"

ET_DEFINE_CLASS(FStatementFunction, FUnit, "Parsers/fortran/impl/FStatementFunction",
                "Parsers/fortran/impl/public/FStatementFunction", 26, 35, false)

void FStatementFunction::SendToQuarn()
{
    std::string name = FScopedRecordName(this);
    // A statement function whose scoped record name is empty is not sent.
    if (name.empty()) return;
    // The end is raised to begin when it is smaller: begin 40 and end 35 send the range 40 to 40.
    pi_report_macro(name.c_str(), begin, begin > end ? begin : end);
}
