#pragma once

// Helpers of the unit cache and the project registry.

#include <cstdint>

#include "langmodel/file_stamp.h"

// The file's stamp (links followed) into *stamp. When the file cannot be
// examined: "Cannot access file <path>" as an Error of the kit's message
// module, the empty stamp, and false.
bool ExamineFile(const char* path, FileStamp* stamp);

// Reports an Error without position through the kit's message module.
void ReportModelError(const char* text);

// A copy of the text from malloc.
char* CopyText(const char* text);
