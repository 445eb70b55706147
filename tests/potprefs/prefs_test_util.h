#pragma once

// Helpers of the preference tests: values from and to AnyPrettyIO text, and a
// layer that takes the global preferences' place for one test.

#include <string>

#include "AnyPrettyIO.h"
#include "GlobalPrefs.h"
#include "Pot.h"
#include "PotConvert.h"
#include "PotPrefs.h"

namespace prefstest {

inline std::string Text(const Pot& value) {
    PotString t = PotToText(value, cAnyPrettyNoHeader);
    return std::string(t.AsString() ? t.AsString() : "", size_t(t.Length()));
}

inline Pot Parse(const std::string& text) {
    AnyPrettyIOReader reader;
    return reader.Parse(text.data(), int(text.size()), nullptr);
}

// Puts the layer in the global preferences' place; gives the previous
// preferences back at the end of the scope.
class GlobalLayer {
public:
    explicit GlobalLayer(PotPrefs* layer) : previous(GetGlobalPrefs()) {
        previous->Ref();
        RefCounted::Assign(&gPotPrefs, layer);
    }
    ~GlobalLayer() {
        RefCounted::Assign(&gPotPrefs, previous);
        previous->Unref();
    }
    GlobalLayer(const GlobalLayer&) = delete;
    GlobalLayer& operator=(const GlobalLayer&) = delete;

private:
    PotPrefs* previous;
};

}  // namespace prefstest
