#pragma once

#include "FSubroutineRef.h"

// A function reference name(...) that is neither an array element, a
// substring nor a statement function.
class FFunctionRef : public FSubroutineRef {
    ET_DECLARE_CLASS(FFunctionRef)
public:
    FFunctionRef() = default;
    explicit FFunctionRef(ProtoTag p) : FSubroutineRef(p) {}
    FFunctionRef(int level, Ident ident, int position, int unused) : FSubroutineRef(level, ident, position, unused) {}
    FFunctionRef(const FFunctionRef&) = delete;
    FFunctionRef& operator=(const FFunctionRef&) = delete;

    bool IsIntrinsic(const char* name) const override { return IsIntrinsicFunction(name); }
};
