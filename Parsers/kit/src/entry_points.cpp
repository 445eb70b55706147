// Symbol entry points over the record writers.

#include "kit/entry_points.h"

#include "kit/messages.h"
#include "kit/records.h"

namespace {

// Each record starts from pi_init_symbol and gets a name and a span; every other field keeps its
// initial value.
SymbolRecord Named(const char* name, int begin, int end) {
  SymbolRecord rec;
  pi_init_symbol(&rec);
  rec.name = name;
  rec.begin = begin;
  rec.end = end;
  return rec;
}

// Builds the same record as Named but without a name, for reports that carry only a span.
SymbolRecord Span(int begin, int end) {
  SymbolRecord rec;
  pi_init_symbol(&rec);
  rec.begin = begin;
  rec.end = end;
  return rec;
}

}  // namespace

int pi_report_comment(int begin, int end) {
  SymbolRecord rec = Span(begin, end);
  return pi_comment(&rec);
}

int pi_report_macro(const char* name, int begin, int end) {
  SymbolRecord rec = Named(name, begin, end);
  return pi_macro(&rec);
}

int pi_report_include(const char* name, int begin, int end) {
  SymbolRecord rec = Named(name, begin, end);
  // Include records have their flags set to 0 explicitly rather than left at the initial value.
  rec.flags = 0;
  return pi_include(&rec);
}

int pi_report_user_object(const char* name, const char* type_code, int begin, int end) {
  SymbolRecord rec = Named(name, begin, end);
  rec.type_text = type_code;
  return pi_user_object(&rec);
}

int pi_report_parameter(const char* name, const char* type, int begin, int end) {
  SymbolRecord rec = Named(name, begin, end);
  rec.type_text = type;
  // Parameters are always flagged SR_DEFAULT, whatever the caller passes.
  rec.flags = SR_DEFAULT;
  return pi_parameter(&rec);
}

// SR_IMPLEMENTATION is added to the caller's flags. second_end is always set, but second_begin and
// class_text are set only when class_text is non-null.
int pi_report_function(const char* name, const char* type, int begin, int end, int second_begin,
                       int second_end, const char* class_text, uint32_t flags) {
  SymbolRecord rec = Named(name, begin, end);
  rec.type_text = type;
  rec.second_end = second_end;
  rec.flags = flags | SR_IMPLEMENTATION;
  if (class_text) {
    rec.second_begin = second_begin;
    rec.class_text = class_text;
  }
  return pi_function(&rec);
}

// Method declarations also go to pi_function, marked by SR_METHOD_DECL, and here both second
// bounds are always set.
int pi_report_method(const char* name, const char* type, int begin, int end, int second_begin,
                     int second_end, uint32_t flags) {
  SymbolRecord rec = Named(name, begin, end);
  rec.type_text = type;
  rec.second_begin = second_begin;
  rec.second_end = second_end;
  rec.flags = flags | SR_METHOD_DECL;
  return pi_function(&rec);
}

// Typed and plain enums both go to pi_enum flagged SR_PUBLIC; only the typed form adds type text
// and an id.
int pi_report_typed_enum(const char* name, const char* type, int begin, int end, int id) {
  SymbolRecord rec = Named(name, begin, end);
  rec.type_text = type;
  rec.id = id;
  rec.flags = SR_PUBLIC;
  return pi_enum(&rec);
}

int pi_report_enum_item(const char* name, int begin, int end, int id) {
  SymbolRecord rec = Named(name, begin, end);
  rec.id = id;
  return pi_enum_item(&rec);
}

int pi_report_enum(const char* name, int begin, int end) {
  SymbolRecord rec = Named(name, begin, end);
  rec.flags = SR_PUBLIC;
  return pi_enum(&rec);
}

// Classes and structs share pi_class_begin and differ only by the SR_CLASS or SR_STRUCT flag;
// their ends are identical span records.
int pi_report_aggregate_begin(const char* name, int begin, int end, uint32_t flags) {
  SymbolRecord rec = Named(name, begin, end);
  rec.flags = flags;
  return pi_class_begin(&rec);
}

int pi_report_class_begin(const char* name, int begin, int end) {
  return pi_report_aggregate_begin(name, begin, end, SR_CLASS);
}

int pi_report_struct_begin(const char* name, int begin, int end) {
  return pi_report_aggregate_begin(name, begin, end, SR_STRUCT);
}

int pi_report_aggregate_end(int begin, int end) {
  SymbolRecord rec = Span(begin, end);
  return pi_class_end(&rec);
}

int pi_report_class_end(int begin, int end) { return pi_report_aggregate_end(begin, end); }

int pi_report_struct_end(int begin, int end) { return pi_report_aggregate_end(begin, end); }

int pi_report_super(const char* name, int begin, int end, uint32_t flags) {
  SymbolRecord rec = Named(name, begin, end);
  rec.flags = flags;
  return pi_super(&rec);
}

int pi_report_variable(const char* name, const char* type, uint32_t flags, int begin, int end) {
  SymbolRecord rec = Named(name, begin, end);
  rec.type_text = type;
  rec.flags = flags;
  return pi_variable(&rec);
}

// The record is built by hand because it has a begin but no end, so `end` keeps its initial value;
// class_text is set only when non-null.
int pi_report_member_ref(const char* name, int begin, uint32_t flags, const char* class_text, int id) {
  SymbolRecord rec;
  pi_init_symbol(&rec);
  rec.name = name;
  rec.begin = begin;
  rec.flags = flags;
  if (class_text) rec.class_text = class_text;
  rec.id = id;
  return pi_member_ref(&rec);
}

// Plain messages skip the record writers and go straight to the request's message list.
int pi_report_message(const char* text) { return pi_add_message(text); }
