#pragma once

// Helpers of the unit cache and the project registry.

#include <cstdint>

// The file's last-modification time in seconds (links followed) into *time.
// When the file cannot be examined: "Cannot access file <path>" as an Error of
// the kit's message module, *time 0, and false.
bool ExamineFile(const char* path, int32_t* time);

// Reports an Error without position through the kit's message module.
void ReportModelError(const char* text);

// A copy of the text from malloc.
char* CopyText(const char* text);
