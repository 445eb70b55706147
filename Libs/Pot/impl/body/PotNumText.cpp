// Locale-independent number texts.
#include "PotNumText.h"

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

locale_t CLocale() {
    // The C numeric locale is made once. If newlocale fails it returns 0, and the parsers below
    // then fall back to strtod and strtof, which follow the current locale.
    static locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return c;
}

}  // namespace

const char* PotFormatDouble(double value, char* buffer, int size) {
    // to_chars writes what printf's "%g" writes in the C locale, whatever
    // LC_NUMERIC says.
    std::to_chars_result r = std::to_chars(buffer, buffer + size - 1, value, std::chars_format::general, 6);
    if (r.ec != std::errc()) {
        // If to_chars fails, for instance because the buffer is too small, the result is the empty
        // text.
        buffer[0] = 0;
        return buffer;
    }
    *r.ptr = 0;
    return buffer;
}

// A null text gives 0.0, and *end is set to that null. Otherwise *end points to where parsing
// stopped.
double PotParseDouble(const char* text, const char** end) {
    char* stop = const_cast<char*>(text);
    double value = 0.0;
    if (text) {
        locale_t c = CLocale();
        value = c ? strtod_l(text, &stop, c) : std::strtod(text, &stop);
    }
    if (end)
        *end = stop;
    return value;
}

float PotParseFloat(const char* text, const char** end) {
    char* stop = const_cast<char*>(text);
    float value = 0.0f;
    if (text) {
        locale_t c = CLocale();
        value = c ? strtof_l(text, &stop, c) : std::strtof(text, &stop);
    }
    if (end)
        *end = stop;
    return value;
}
