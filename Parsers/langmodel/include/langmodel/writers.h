#pragma once

// The model's record writers: each fills the kit's symbol record from the
// model's view of a symbol (start, and end just past the last character) and
// hands it to the kit's writer of that kind. Records carry end - 1.

#include <cstdint>

void EmitComment(int start, int end);
void EmitMacro(int start, int end, const char* name, const char* value);
void EmitInclude(int start, int end, const char* name, uint32_t flags);
void EmitClassBegin(int start, int end, const char* name, uint32_t flags);
void EmitClassEnd(int start, int end);
void EmitSuper(int start, int end, const char* name, uint32_t flags);
void EmitEnum(int start, int end, const char* name, uint32_t flags);
void EmitEnumItem(int start, int end, const char* name);
void EmitVariable(int start, int end, const char* name, uint32_t flags, const char* type);
void EmitFunction(int start, int end, int extent_start, int extent_end, const char* name, uint32_t flags,
                  const char* type, const char* class_text);
void EmitTypedef(int start, int end, const char* name, uint32_t flags, const char* type);
void EmitParameter(int start, int end, const char* name, uint32_t flags, const char* type);
void EmitUserObject(int start, int end, const char* name, const char* type_code);
void EmitStub(int start, int end, const char* name);
void EmitReference(int start, const char* name, uint32_t flags, const char* qualifier);
// An entry of the cross-reference file for the references that follow,
// filled as EmitFunction fills a function record, but written as no record.
void EmitReferenceEntry(int start, int end, int extent_start, int extent_end, const char* name, uint32_t flags,
                        const char* class_text);
