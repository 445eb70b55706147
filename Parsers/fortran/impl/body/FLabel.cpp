// FLabel: statement labels, sent as enums.

#include "FLabel.h"

#include "kit/entry_points.h"

// Reports a statement label as an enum.
ET_DEFINE_CLASS(FLabel, FUnit, "Parsers/fortran/impl/FLabel",
                "Parsers/fortran/impl/public/FLabel", 26, 35, false)

void FLabel::SendToQuarn()
{
    std::string name = FScopedRecordName(this);
    if (name.empty()) return;
    // The end is clamped so that it never comes before begin.
    pi_report_enum(name.c_str(), begin, begin > end ? begin : end);
}
