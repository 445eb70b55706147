#pragma once

#include "Class.h"
#include "FTypeBox.h"

class ET_OrdCollection;
class FProgramUnit;

// The "%" components selected from a derived-type value, innermost first
// (a%b%c holds c, b). Sending takes them out and deletes them.
class FDerTypeCompRef : public Object {
    ET_DECLARE_CLASS(FDerTypeCompRef)
public:
    FDerTypeCompRef() = default;
    explicit FDerTypeCompRef(ProtoTag p) : Object(p) {}
    // Takes the list and its elements.
    explicit FDerTypeCompRef(ET_OrdCollection* list) : list(list) {}
    ~FDerTypeCompRef() override;
    FDerTypeCompRef(const FDerTypeCompRef&) = delete;
    FDerTypeCompRef& operator=(const FDerTypeCompRef&) = delete;

    // Each component as a member reference whose class text is the type
    // that declares it, starting from the given type; a component after one
    // whose type is unknown goes without class text. Nothing without a unit
    // or a type. Afterwards the chain holds no components.
    virtual void SendComponents(FProgramUnit* unit, FTypeBox type, bool writeAccess);

    ET_OrdCollection* GetList() const { return list; }

private:
    ET_OrdCollection* list = nullptr;
};
