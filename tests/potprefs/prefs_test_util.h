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

// The text without line breaks and tabs and with single blanks: the same for
// any alignment of the keys.
inline std::string Flat(const Pot& value) {
    std::string out;
    for (char c : Text(value)) {
        if (c == '\n' || c == '\t') continue;
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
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
