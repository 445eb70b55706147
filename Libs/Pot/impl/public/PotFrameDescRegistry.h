#pragma once

#include "Pot.h"

// One frame descriptor per descriptor name for the whole process, made on
// first use and shared by every frame of that name.
class PotFrameDescRegistry {
public:
    // The descriptor of the name (the registry keeps the reference).
    static PotImpl* Lookup(const Pot& name);
};
