// The model's record writers over the kit's.

#include "langmodel/writers.h"

#include "kit/records.h"

namespace {

// Builds the shared record shape; callers pass an exclusive end and the record stores the last
// covered offset, e.g. start 10, end 15 gives begin 10, end 14.
SymbolRecord Record(int start, int end, const char* name) {
  SymbolRecord r;
  pi_init_symbol(&r);
  r.begin = start;
  r.end = end - 1;
  r.name = name;
  return r;
}

}  // namespace

// A start of -1 leaves the extent as pi_init_symbol set it, so a comment can be written without
// any position.
void EmitComment(int start, int end) {
  SymbolRecord r;
  pi_init_symbol(&r);
  if (start != -1) {
    r.begin = start;
    r.end = end - 1;
  }
  pi_comment(&r);
}

void EmitMacro(int start, int end, const char* name, const char* value) {
  SymbolRecord r = Record(start, end, name);
  r.type_text = value;
  pi_macro(&r);
}

void EmitInclude(int start, int end, const char* name, uint32_t flags) {
  SymbolRecord r = Record(start, end, name);
  // Each writer keeps only the flag bits in its own mask, so bits outside it never reach the kit's
  // record.
  r.flags = flags & 0x1000000u;
  pi_include(&r);
}

void EmitClassBegin(int start, int end, const char* name, uint32_t flags) {
  SymbolRecord r = Record(start, end, name);
  r.flags = flags & 0xe0180u;
  pi_class_begin(&r);
}

void EmitClassEnd(int start, int end) {
  // A class end carries only its extent; the name is null.
  SymbolRecord r = Record(start, end, nullptr);
  pi_class_end(&r);
}

void EmitSuper(int start, int end, const char* name, uint32_t flags) {
  SymbolRecord r = Record(start, end, name);
  r.flags = flags & 0x71u;
  pi_super(&r);
}

void EmitEnum(int start, int end, const char* name, uint32_t flags) {
  SymbolRecord r = Record(start, end, name);
  r.flags = flags & 0x270u;
  pi_enum(&r);
}

void EmitEnumItem(int start, int end, const char* name) {
  SymbolRecord r = Record(start, end, name);
  pi_enum_item(&r);
}

void EmitVariable(int start, int end, const char* name, uint32_t flags, const char* type) {
  SymbolRecord r = Record(start, end, name);
  r.flags = flags & 0x278u;
  r.type_text = type;
  pi_variable(&r);
}

// A function record and a reference-only entry share their shape: the name,
// the extent of the whole body and the class the function belongs to.
static SymbolRecord FunctionRecord(int start, int end, int extent_start, int extent_end, const char* name,
                                   uint32_t flags, const char* class_text) {
  SymbolRecord r = Record(start, end, name);
  // The body extent is optional: -1 leaves the second range as initialized, otherwise its end gets
  // the same exclusive-to-last-offset adjustment as the name's.
  if (extent_start != -1) {
    r.second_begin = extent_start;
    r.second_end = extent_end - 1;
  }
  // A null class text leaves the initialized field untouched rather than overwriting it;
  // EmitFunction treats a null type the same way.
  if (class_text != nullptr) r.class_text = class_text;
  r.flags = flags & 0x3003ffu;
  return r;
}

void EmitFunction(int start, int end, int extent_start, int extent_end, const char* name, uint32_t flags,
                  const char* type, const char* class_text) {
  SymbolRecord r = FunctionRecord(start, end, extent_start, extent_end, name, flags, class_text);
  if (type != nullptr) r.type_text = type;
  pi_function(&r);
}

void EmitTypedef(int start, int end, const char* name, uint32_t flags, const char* type) {
  SymbolRecord r = Record(start, end, name);
  r.flags = flags & 0x70u;
  r.type_text = type;
  pi_typedef(&r);
}

void EmitParameter(int start, int end, const char* name, uint32_t flags, const char* type) {
  SymbolRecord r = Record(start, end, name);
  r.flags = flags & 0x400u;
  r.type_text = type;
  pi_parameter(&r);
}

void EmitUserObject(int start, int end, const char* name, const char* type_code) {
  SymbolRecord r = Record(start, end, name);
  r.type_text = type_code;
  pi_user_object(&r);
}

// A stub goes through the kit's skip writer with only its name and extent.
void EmitStub(int start, int end, const char* name) {
  SymbolRecord r = Record(start, end, name);
  pi_skip(&r);
}

void EmitReferenceEntry(int start, int end, int extent_start, int extent_end, const char* name, uint32_t flags,
                        const char* class_text) {
  // The same shape as a function record, but with no type text, written through the
  // reference-entry writer.
  SymbolRecord r = FunctionRecord(start, end, extent_start, extent_end, name, flags, class_text);
  pi_ref_entry(&r);
}

// Unlike the other writers, a reference has only a start offset; its end stays as pi_init_symbol
// left it, and a null qualifier leaves the class text unset.
void EmitReference(int start, const char* name, uint32_t flags, const char* qualifier) {
  SymbolRecord r;
  pi_init_symbol(&r);
  r.begin = start;
  r.name = name;
  r.flags = flags & 0xe7f800u;
  if (qualifier != nullptr) r.class_text = qualifier;
  pi_member_ref(&r);
}
