// Locale-independent number texts.
#include "PotNumText.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

locale_t CLocale() {
    static locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return c;
}

}  // namespace

const char* PotFormatDouble(double value, char* buffer, int size) {
    // snprintf follows LC_NUMERIC; switch this thread to the C locale for the
    // call only.
    locale_t c = CLocale();
    locale_t old = c ? uselocale(c) : static_cast<locale_t>(0);
    std::snprintf(buffer, size_t(size), "%g", value);
    if (c)
        uselocale(old);
    return buffer;
}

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
