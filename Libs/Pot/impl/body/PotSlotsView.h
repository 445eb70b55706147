#pragma once

// The keys and values of a struct or frame by position, without the key
// array that pot_Indices makes: the formats walk every slot of every
// dictionary they write.
#include "Pot.h"
#include "SimplePotImpl.h"
#include "StdPotImpl.h"

class PotSlotsView {
public:
    explicit PotSlotsView(PotImpl* object) : assoc(dynamic_cast<PotAssocImpl*>(object)) {
        if (assoc == nullptr)
            return;
        if (SimplePotFrameImpl* frame = dynamic_cast<SimplePotFrameImpl*>(assoc))
            dict = frame->Desc();
        else
            dict = dynamic_cast<SimplePotDictImpl*>(assoc);
        if (dict == nullptr)
            keys = PotArray(assoc->pot_Indices());
        count = dict ? dict->pot_SlotCount() : keys.Len();
    }
    int Count() const { return count; }
    Pot Key(int i) const { return dict ? Pot(dict->KeyAt(i)) : keys.At(i); }
    Pot Value(int i) const { return assoc->At(i); }

private:
    PotAssocImpl* assoc;
    SimplePotDictImpl* dict = nullptr;
    PotArray keys{Pot()};
    int count = 0;
};
