#pragma once

#include <cstdint>

// Symbol entry points: plain-argument forms of the record writers for the
// Fortran scanners, parser and model. Each fills a fresh SymbolRecord
// (pi_init_symbol) with the fields its arguments name and hands it to one
// writer, returning that writer's result. Offsets are first and last character
// offsets in the source file; a text argument may be none.

int pi_report_comment(int begin, int end);
int pi_report_macro(const char* name, int begin, int end);
int pi_report_include(const char* name, int begin, int end);
int pi_report_user_object(const char* name, const char* type_code, int begin, int end);
int pi_report_parameter(const char* name, const char* type, int begin, int end);
// The function's new id. The second begin and the class text are kept only
// when a class text is given.
int pi_report_function(const char* name, const char* type, int begin, int end, int second_begin,
                       int second_end, const char* class_text, uint32_t flags);
int pi_report_method(const char* name, const char* type, int begin, int end, int second_begin,
                     int second_end, uint32_t flags);
int pi_report_typed_enum(const char* name, const char* type, int begin, int end, int id);
int pi_report_enum_item(const char* name, int begin, int end, int id);
int pi_report_enum(const char* name, int begin, int end);
int pi_report_class_begin(const char* name, int begin, int end);
int pi_report_struct_begin(const char* name, int begin, int end);
int pi_report_aggregate_begin(const char* name, int begin, int end, uint32_t flags);
int pi_report_class_end(int begin, int end);
int pi_report_struct_end(int begin, int end);
int pi_report_aggregate_end(int begin, int end);
int pi_report_super(const char* name, int begin, int end, uint32_t flags);
int pi_report_variable(const char* name, const char* type, uint32_t flags, int begin, int end);
int pi_report_member_ref(const char* name, int begin, uint32_t flags, const char* class_text, int id);
// Adds the text to the request's message list: 0, or 1 when the list is full.
int pi_report_message(const char* text);
