// The process-wide registry of frame descriptors by name.
#include "PotFrameDescRegistry.h"

#include "PotImplFactory.h"
#include "PotImpl.h"

PotImpl* PotFrameDescRegistry::Lookup(const Pot& name) {
    // Made on first use and kept for the rest of the process.
    static PotDict* descriptors = new PotDict();
    PotSlot slot(name);
    Pot found = descriptors->At(slot);
    if (!found.IsNull())
        return found.Impl();
    Pot desc(PotImplFactory::Instance()->MakeFrameDesc(0, name));
    descriptors->AtSlotPut(slot, desc);
    return desc.Impl();
}
