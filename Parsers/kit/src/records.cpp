// Symbol record stream: the primitive encodings and the record writers.

#include "kit/records.h"

#include <cstring>
#include <memory>
#include <string>

#include "kit/reftable.h"
#include "kit_state.h"

using kit::g_out;

const char* const gRecordKindNames[102] = {
    "eInclude", "eMacro", "eParameter", "eEnum", "eEnumItem", "eTypeDef", "ePointer", "eReference",
    "eVar", "eConst", "eStatic", "eError", "eFriend", "eFunction", "eInline", "eClass",
    "eStruct", "eSuper", "ePublic", "ePrivate", "eInstVar", "eProtected", "eMethodDef",
    "eImplementation", "eAbstract", "eVirtual", "eMethodImpl", "eSubClass", "eCtor", "eUnstatic",
    "eType", "eImplPos", "eRetCode", "eDefault", "eMethod", "eTemplate", "eNoTemplate",
    "eIgnoreString", "eIgnoreConstruct", "eReplaceString", "eDelayedClassName", "eUnion",
    "eStructor", "eAll", "eNestedInClass", "eComment", "eGenerateDir", "eThrow", "eOpenTry",
    "eCloseTry", "eOpenCatch", "eCloseCatch", "eUndefined", "eFuncHead", "eLexDumpOnly",
    "ePrimCtype", "eIndex", "eCppOn", "eCppFlags", "eCppIncludes", "eCppFileDir",
    "eErrorMessages", "eStatistic", "eTemplateArgs", "eGenerateDisabled", "eValue", "ePos",
    "eStdIncl", "eOverloaded", "eOverriden", "ePureVirtual", "eUserDefObj", "eTypeCode",
    "eIsAClass", "eIsACppFile", "eScope", "eSStruc", "eSUnion", "eSClass_HACK", "eSCS", "eSIV",
    "eSMD", "eSMI", "eSME", "eSFU", "eSVA", "eSCO", "eSMA", "eSEN", "eSEI", "eSTD", "eSTE",
    "eSPC", "eSUD", "eSUO", "eSTY", "eRecordCount", "eVersion", "eFileName", "eMagic", "eEnd",
    "eSERROR",
};

// ---------------------------------------------------------------- primitives
//
// The process is single-threaded: the record stream is written without the
// stream's lock, which would otherwise be taken once per byte code. Integers
// and short texts go straight into the stream's buffer when it has room (the
// write pointer and end that putc_unlocked itself works with), else byte by
// byte through putc_unlocked: a call of fwrite for four bytes costs many
// times more.

namespace {
// Texts up to this length are put without fwrite.
constexpr size_t kShortText = 64;

// Room for n more bytes in the stream's buffer.
inline bool BufferHasRoom(FILE* out, size_t n) {
  return out->_IO_write_ptr != nullptr && static_cast<size_t>(out->_IO_write_end - out->_IO_write_ptr) >= n;
}
}  // namespace

void pi_put_code(int code) {
  if (g_out == nullptr) return;
  putc_unlocked(static_cast<unsigned char>(code), g_out);
}

void pi_put_int(int value) {
  if (g_out == nullptr) return;
  uint32_t v = static_cast<uint32_t>(value);
  const unsigned char bytes[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                  static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
  if (BufferHasRoom(g_out, 4)) {
    memcpy(g_out->_IO_write_ptr, bytes, 4);
    g_out->_IO_write_ptr += 4;
    return;
  }
  for (unsigned char b : bytes) putc_unlocked(b, g_out);
}

void pi_put_position(int first, int second) {
  pi_put_int(first);
  pi_put_int(second);
}

void pi_put_string(const char* text) {
  if (g_out == nullptr) return;
  if (text == nullptr) {
    pi_put_int(1);
    putc_unlocked(0, g_out);
    return;
  }
  size_t n = strlen(text);
  pi_put_int(static_cast<int>(n + 1));
  if (n < kShortText && BufferHasRoom(g_out, n + 1)) {
    memcpy(g_out->_IO_write_ptr, text, n + 1);
    g_out->_IO_write_ptr += n + 1;
  } else if (n < kShortText) {
    for (size_t i = 0; i <= n; ++i) putc_unlocked(static_cast<unsigned char>(text[i]), g_out);
  } else {
    fwrite_unlocked(text, 1, n + 1, g_out);
  }
}

void pi_put_type(const char* text) {
  pi_put_code(eType);
  pi_put_string(text);
}

// The name's extent with an unknown end written as 0.
static void put_pair_zeroed(int first, int second) {
  pi_put_position(first == -1 ? 0 : first, second == -1 ? 0 : second);
}

void pi_put_name(const SymbolRecord* rec) {
  pi_put_string(rec->name);
  put_pair_zeroed(rec->begin, rec->end);
}

void pi_put_visibility(uint32_t flags) {
  if (flags & SR_PUBLIC)
    pi_put_code(ePublic);
  else if (flags & SR_PROTECTED)
    pi_put_code(eProtected);
  else
    pi_put_code(ePrivate);
}

static void put_static(uint32_t flags) { pi_put_code((flags & SR_STATIC) ? eStatic : eUnstatic); }

FILE* pi_set_write_stream(FILE* stream) {
  FILE* old = g_out;
  g_out = stream;
  return old;
}

int pi_class_depth() { return kit::g_class_depth; }

// ------------------------------------------------------- pending function

void pi_init_symbol(SymbolRecord* rec) {
  rec->begin = rec->end = rec->second_begin = rec->second_end = -1;
  for (int& r : rec->reserved) r = -1;
  rec->name = rec->type_text = rec->class_text = rec->template_text = nullptr;
  rec->flags = 0;
  rec->id = -1;
}

static void pi_put_param_list(const RefList* params) {
  if (params->count == 0) return;
  pi_put_code(kCodeCount);
  pi_put_int(params->count);
  for (const RefEntry* p = params->first; p != nullptr; p = p->next) {
    pi_put_code(eParameter);
    pi_put_string(p->rec.name);
    pi_put_type(p->rec.type_text);
    if (p->rec.flags & SR_DEFAULT) pi_put_code(eDefault);
  }
}

void pi_flush_function() {
  RefEntry* fn = kit::g_pending;
  if (fn == nullptr) return;
  kit::g_pending = nullptr;
  const SymbolRecord& r = fn->rec;
  const uint32_t f = r.flags;

  int kind;
  if ((f & 0x80200004u) == SR_METHOD_DECL)
    kind = kit::g_class_depth > 0 ? eMethodDef : eFunction;
  else
    kind = r.class_text != nullptr ? eMethodImpl : eFunction;

  pi_put_code(kind);
  if (kind == eMethodImpl) {
    pi_put_string(r.class_text);
    if (r.template_text != nullptr) {
      pi_put_code(kCodeTemplateForm);
      pi_put_string(r.template_text);
    } else {
      pi_put_code(eMethod);
    }
  }
  pi_put_name(&r);
  pi_put_param_list(&fn->params);
  pi_put_code(eRetCode);
  pi_put_type(r.type_text);
  if (kind == eFunction || kind == eMethodDef) put_static(f);

  if (kind == eFunction) {
    pi_put_code(eNoTemplate);
    pi_put_position(r.second_begin, r.second_end);
    if (f & SR_INLINE) pi_put_code(eInline);
  } else if (kind == eMethodDef) {
    if (r.second_begin != -1) {
      pi_put_code(eImplementation);
      pi_put_position(r.second_begin, r.second_end);
    }
    if (f & SR_ABSTRACT) pi_put_code(eAbstract);
    if (f & SR_VIRTUAL) pi_put_code(eVirtual);
    if (f & SR_CONST) pi_put_code(eConst);
    if (f & SR_MOD_108) pi_put_code(108);
    if (f & SR_MOD_106) pi_put_code(106);
    if (f & SR_MOD_109) pi_put_code(109);
    pi_put_visibility(f);
  } else {
    pi_put_code(eImplPos);
    pi_put_position(r.second_begin, r.second_end);
    if (f & SR_CONST) pi_put_code(eConst);
    if (f & SR_INLINE) pi_put_code(eInline);
    if (f & SR_MOD_108) pi_put_code(108);
    if (f & SR_MOD_106) pi_put_code(106);
    if (f & SR_MOD_109) pi_put_code(109);
  }
  RefEntryFree(fn);
}

void pi_send_comments() {
  std::vector<int>* list = kit::g_comments;
  if (list == nullptr) return;
  if (kit::g_comment_reporting) {
    for (size_t i = 0; i + 1 < list->size(); i += 2) {
      pi_put_code(eComment);
      pi_put_position((*list)[i], (*list)[i + 1]);
    }
  }
  delete list;
  kit::g_comments = nullptr;
}

// ------------------------------------------------------------- writers

// Only a comment's position goes out, and only when both its ends are known:
// that pair is all that is kept of it.
int pi_comment(SymbolRecord* rec) {
  if (!kit::g_comment_reporting) return -1;
  if (kit::g_comments == nullptr) kit::g_comments = new std::vector<int>;
  if (rec->begin != -1 && rec->end != -1) {
    kit::g_comments->push_back(rec->begin);
    kit::g_comments->push_back(rec->end);
  }
  return -1;
}

int pi_macro(SymbolRecord* rec) {
  pi_flush_function();
  pi_put_code(eMacro);
  pi_put_name(rec);
  if (rec->type_text != nullptr && rec->type_text[0] != '\0') {
    pi_put_code(eValue);
    pi_put_string(rec->type_text);
  }
  return -1;
}

int pi_include(SymbolRecord* rec) {
  pi_flush_function();
  if (rec->name == nullptr) return -1;
  pi_put_code(eInclude);
  pi_put_string(rec->name);
  pi_put_code(ePos);
  put_pair_zeroed(rec->begin, rec->end);
  pi_put_code(eStdIncl);
  pi_put_int((rec->flags & SR_STD_INCLUDE) ? 1 : 0);
  if (rec->type_text != nullptr) {
    pi_put_code(eImplPos);
    pi_put_string(rec->type_text);
  }
  return -1;
}

int pi_user_object(SymbolRecord* rec) {
  pi_flush_function();
  if (rec->name == nullptr) return -1;
  pi_put_code(eUserDefObj);
  pi_put_string(rec->name);
  pi_put_code(ePos);
  put_pair_zeroed(rec->begin, rec->end);
  pi_put_code(eTypeCode);
  pi_put_string(rec->type_text);
  return -1;
}

int pi_class_begin(SymbolRecord* rec) {
  pi_flush_function();
  kit::g_class_depth++;
  const uint32_t f = rec->flags;
  pi_put_code((f & SR_CLASS) ? eClass : (f & SR_STRUCT) ? eStruct : eUnion);
  pi_put_name(rec);
  if (rec->class_text != nullptr && rec->template_text != nullptr) {
    pi_put_code(kCodeTemplateForm);
    pi_put_string(rec->class_text);
    pi_put_string(rec->template_text);
  }
  pi_put_code((f & SR_TEMPLATE) ? eTemplate : eNoTemplate);
  if (f & SR_MOD_108) pi_put_code(108);
  if (f & SR_ABSTRACT) pi_put_code(eAbstract);
  return -1;
}

int pi_class_end(SymbolRecord* rec) {
  pi_flush_function();
  kit::g_class_depth--;
  if (rec->flags & SR_MOD_108) pi_put_code(108);
  pi_put_code(kCodeEnd);
  put_pair_zeroed(rec->begin, rec->end);
  return -1;
}

int pi_super(SymbolRecord* rec) {
  pi_flush_function();
  pi_put_code(eSuper);
  const char* q = rec->name != nullptr ? strrchr(rec->name, '?') : nullptr;
  if (q != nullptr) {
    if (q[1] != '\0') pi_put_string(q + 1);
    pi_put_code(eScope);
    std::string scope(rec->name, static_cast<size_t>(q - rec->name));
    pi_put_string(scope.c_str());
  } else {
    pi_put_string(rec->name);
  }
  pi_put_visibility(rec->flags);
  if (rec->class_text != nullptr && rec->template_text != nullptr) {
    pi_put_code(kCodeTemplateForm);
    pi_put_string(rec->class_text);
    pi_put_string(rec->template_text);
  }
  return -1;
}

int pi_enum(SymbolRecord* rec) {
  pi_flush_function();
  pi_put_code(eEnum);
  pi_put_name(rec);
  put_static(rec->flags);
  if (kit::g_class_depth != 0) pi_put_visibility(rec->flags);
  return -1;
}

int pi_enum_item(SymbolRecord* rec) {
  pi_flush_function();
  pi_put_code(eEnumItem);
  pi_put_name(rec);
  return -1;
}

int pi_variable(SymbolRecord* rec) {
  pi_flush_function();
  const uint32_t f = rec->flags;
  const bool in_class = kit::g_class_depth > 0;
  pi_put_code(in_class ? eInstVar : eVar);
  pi_put_name(rec);
  put_static(f);
  pi_put_type(rec->type_text);
  if (f & SR_CONST) pi_put_code(eConst);
  if (in_class) {
    if (f & SR_MOD_108) pi_put_code(108);
    if (f & SR_MOD_110) pi_put_code(110);
    if (f & SR_MOD_107) pi_put_code(107);
    pi_put_visibility(f);
  }
  return -1;
}

int pi_typedef(SymbolRecord* rec) {
  pi_flush_function();
  pi_put_code(eTypeDef);
  pi_put_name(rec);
  pi_put_type(rec->type_text);
  if (kit::g_class_depth != 0) pi_put_visibility(rec->flags);
  return -1;
}

// A function or parameter whose memory runs out (std::bad_alloc) leaves no
// trace, neither pending nor in the table, so that a program that gives the
// request up may hand it over once more while it closes what is open.
using EntryHold = std::unique_ptr<RefEntry, void (*)(RefEntry*)>;

int pi_function(SymbolRecord* rec) {
  pi_flush_function();
  EntryHold fn(RefEntryNew(rec, -1), RefEntryFree);
  // Outside a request there is no counter; ids then run on in a fallback one.
  static int fallback_counter = 0;
  int* counter = kit::g_id_counter != nullptr ? kit::g_id_counter : &fallback_counter;
  int id = ++*counter;
  fn->id = id;
  if ((rec->flags & 0x80300004u) != 0 && kit::g_ref_table != nullptr)
    RefTableAddEntry(kit::g_ref_table, rec, id);
  kit::g_pending = fn.release();
  return id;
}

int pi_parameter(SymbolRecord* rec) {
  if (kit::g_pending != nullptr) {
    EntryHold param(RefEntryNew(rec, -1), RefEntryFree);
    // Without an id of its own the parameter belongs to the pending function;
    // when that one was not entered in the table, the table's current entry is
    // an earlier function that must not receive it.
    RefTable* table = kit::g_ref_table;
    if (table != nullptr && (rec->id != -1 || table->current_id == kit::g_pending->id))
      RefTableAddParameter(table, rec);
    RefListAppend(&kit::g_pending->params, param.release());
    return -1;
  }
  if (kit::g_ref_table != nullptr) return RefTableAddMemberParameter(kit::g_ref_table, rec);
  return -3;
}

int pi_member_ref(SymbolRecord* rec) {
  pi_flush_function();
  kit::g_member_ref = 1;
  if (kit::g_ref_table == nullptr) return -3;
  return RefTableAddMember(kit::g_ref_table, rec);
}

int pi_ref_entry(SymbolRecord* rec) {
  pi_flush_function();
  if (kit::g_ref_table == nullptr) return -3;
  // The id comes from the function ids' counter: no function of the request
  // shares it, and ids are written nowhere.
  static int fallback_counter = 0;
  int* counter = kit::g_id_counter != nullptr ? kit::g_id_counter : &fallback_counter;
  int id = ++*counter;
  RefTableAddEntry(kit::g_ref_table, rec, id);
  return id;
}

int pi_skip(SymbolRecord* rec) { return 0; }
