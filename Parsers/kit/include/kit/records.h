#pragma once

#include <cstdint>
#include <cstdio>

// One symbol handed to a record writer. Texts are borrowed: writers that keep
// a record (pending function, cross-reference entries, comments) copy them.
struct SymbolRecord {
  int begin;          // first character offset of the name, -1 unknown
  int end;            // last character offset of the name, -1 unknown
  int second_begin;   // second extent (body, implementation, declaration), -1 none
  int second_end;
  int reserved[4];    // set to -1, never read
  const char* name;
  const char* type_text;      // type, macro value, user-object type code, include text
  const char* class_text;     // enclosing class or scope
  const char* template_text;  // template or scope qualifier
  uint32_t flags;
  int id;             // cross-reference entry id, -1 = the current one
};

// Flag bits of SymbolRecord::flags.
enum : uint32_t {
  SR_VIRTUAL = 0x1,
  SR_ABSTRACT = 0x2,
  SR_INLINE = 0x4,
  SR_CONST = 0x8,
  SR_PUBLIC = 0x20,
  SR_PROTECTED = 0x40,
  SR_TEMPLATE = 0x80,
  SR_STATIC = 0x200,
  SR_DEFAULT = 0x400,
  SR_FUNCTION = 0x800,
  SR_VARIABLE = 0x1000,
  SR_MACRO = 0x2000,
  SR_TYPEDEF = 0x4000,
  SR_ENUM = 0x8000,
  SR_ENUM_ITEM = 0x10000,
  SR_CLASS = 0x20000,
  SR_STRUCT = 0x40000,
  SR_UNION = 0x80000,
  SR_IMPLEMENTATION = 0x100000,
  SR_METHOD_DECL = 0x200000,
  SR_REF_VIS_LOW = 0x400000,   // read access of a reference in the Fortran model
  SR_REF_VIS_HIGH = 0x800000,  // write access of a reference in the Fortran model
  SR_STD_INCLUDE = 0x1000000,
  SR_MOD_108 = 0x2000000,
  SR_MOD_109 = 0x4000000,
  SR_MOD_106 = 0x8000000,
  SR_MOD_110 = 0x10000000,
  SR_MOD_107 = 0x20000000,
  SR_REF_ENTRY = 0x80000000u,
};

// Record-kind codes 0..95 of the record stream and the cross-reference file.
enum RecordKind {
  eInclude, eMacro, eParameter, eEnum, eEnumItem, eTypeDef, ePointer, eReference,
  eVar, eConst, eStatic, eError, eFriend, eFunction, eInline, eClass,
  eStruct, eSuper, ePublic, ePrivate, eInstVar, eProtected, eMethodDef, eImplementation,
  eAbstract, eVirtual, eMethodImpl, eSubClass, eCtor, eUnstatic, eType, eImplPos,
  eRetCode, eDefault, eMethod, eTemplate, eNoTemplate, eIgnoreString, eIgnoreConstruct, eReplaceString,
  eDelayedClassName, eUnion, eStructor, eAll, eNestedInClass, eComment, eGenerateDir, eThrow,
  eOpenTry, eCloseTry, eOpenCatch, eCloseCatch, eUndefined, eFuncHead, eLexDumpOnly, ePrimCtype,
  eIndex, eCppOn, eCppFlags, eCppIncludes, eCppFileDir, eErrorMessages, eStatistic, eTemplateArgs,
  eGenerateDisabled, eValue, ePos, eStdIncl, eOverloaded, eOverriden, ePureVirtual, eUserDefObj,
  eTypeCode, eIsAClass, eIsACppFile, eScope, eSStruc, eSUnion, eSClass_HACK, eSCS,
  eSIV, eSMD, eSMI, eSME, eSFU, eSVA, eSCO, eSMA,
  eSEN, eSEI, eSTD, eSTE, eSPC, eSUD, eSUO, eSTY,
};

// Protocol codes from 96 up.
enum ProtocolCode {
  kCodeCount = 97,          // a count follows
  kCodeTemplateForm = 98,   // texts follow
  kCodeVersionQuery = 99,
  kCodeFileName = 100,
  kCodeRefHeader = 101,
  kCodeQueryBegin = 102,
  kCodeQueryEnd = 103,
  kCodeQueryFull = 104,
  kCodeEnd = 111,
  kCodeStop = 99999,
};

// Sets the eight ints and the id to -1, the texts to none, the flags to 0.
void pi_init_symbol(SymbolRecord* rec);

// Record writers. Each returns -1 unless noted.
int pi_comment(SymbolRecord* rec);
int pi_macro(SymbolRecord* rec);
int pi_include(SymbolRecord* rec);
int pi_user_object(SymbolRecord* rec);
int pi_class_begin(SymbolRecord* rec);
int pi_class_end(SymbolRecord* rec);
int pi_super(SymbolRecord* rec);
int pi_enum(SymbolRecord* rec);
int pi_enum_item(SymbolRecord* rec);
int pi_variable(SymbolRecord* rec);
int pi_typedef(SymbolRecord* rec);
int pi_function(SymbolRecord* rec);    // returns the new function id (1, 2, ...)
int pi_parameter(SymbolRecord* rec);   // -3 without pending record or cross-reference table
int pi_member_ref(SymbolRecord* rec);  // -2 no such entry, -3 no table
// Enters the record in the cross-reference table as a function under a new id
// and makes it the current entry, so that the member references that follow
// go to it, without writing anything to the record stream: a region whose own
// references need an entry but which is written as no function record. The
// pending function record, if any, is written first. Returns the id (-3
// without a cross-reference table).
int pi_ref_entry(SymbolRecord* rec);
int pi_skip(SymbolRecord* rec);        // 0

// Names of the record kinds 0..95, then eRecordCount, eVersion, eFileName,
// eMagic, eEnd and eSERROR.
extern const char* const gRecordKindNames[102];

// Primitive encodings on the write stream of the open request; each writes
// nothing when there is no write stream.
void pi_put_code(int code);                    // one byte
void pi_put_int(int value);                    // 4 bytes, big-endian
void pi_put_position(int first, int second);   // two ints
void pi_put_string(const char* text);          // length with NUL, bytes, NUL; none as "\0"
void pi_put_type(const char* text);            // 30 and the text
void pi_put_name(const SymbolRecord* rec);     // name, then begin/end with -1 as 0
void pi_put_visibility(uint32_t flags);        // 18 public, 21 protected, 19 private

// Writes the pending function record, if any, and drops it.
void pi_flush_function();
// Writes the collected comment positions (when reporting is on) and drops them.
void pi_send_comments();
// Writes 61, the number of messages and each message, then empties the list.
void pi_send_messages();

// Current class nesting of the records written in this request.
int pi_class_depth();

// Test hook: makes stream the write stream of the record writers and returns
// the previous one.
FILE* pi_set_write_stream(FILE* stream);
