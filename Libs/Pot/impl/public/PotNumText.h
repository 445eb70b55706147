#pragma once

// Number texts of the value formats, independent of the process's locale:
// a stored file reads the same under every LC_NUMERIC.

// Writes value as printf's "%g" would in the "C" locale; answers buffer.
// Infinite values give "inf" or "-inf", not-a-number "nan".
const char* PotFormatDouble(double value, char* buffer, int size);

// The leading decimal number of text as strtod reads it in the "C" locale;
// 0.0 when it starts with no number. *end (when given) is set past it.
double PotParseDouble(const char* text, const char** end = nullptr);
// The same in single precision (strtof).
float PotParseFloat(const char* text, const char** end = nullptr);
