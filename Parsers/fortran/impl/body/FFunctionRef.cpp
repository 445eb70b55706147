// FFunctionRef: a function reference.

#include "FFunctionRef.h"

ET_DEFINE_CLASS(FFunctionRef, FSubroutineRef, "Parsers/fortran/impl/FFunctionRef",
                "Parsers/fortran/impl/public/FFunctionRef", 31, 36, false)
