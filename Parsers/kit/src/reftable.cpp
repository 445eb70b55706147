// Cross-reference table of one request and the cross-reference file written
// from it.

#include "kit/reftable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/server.h"
#include "kit/sysutil.h"
#include "kit/version.h"
#include "kit_state.h"
#include "sysutil_internal.h"

// ------------------------------------------------------------- collecting

RefEntry* RefEntryNew(const SymbolRecord* rec, int id) {
  RefEntry* e = new RefEntry;
  pi_init_symbol(&e->rec);
  e->rec.begin = rec->begin;
  e->rec.end = rec->end;
  e->rec.second_begin = rec->second_begin;
  e->rec.second_end = rec->second_end;
  e->rec.flags = rec->flags;
  e->rec.id = rec->id;
  e->rec.name = kit::CopyText(rec->name);
  e->rec.type_text = kit::CopyText(rec->type_text);
  e->rec.class_text = kit::CopyText(rec->class_text);
  e->rec.template_text = kit::CopyText(rec->template_text);
  e->next = nullptr;
  e->id = id;
  RefListInit(&e->members);
  RefListInit(&e->params);
  return e;
}

void RefEntryFree(RefEntry* e) {
  if (e == nullptr) return;
  RefListClear(&e->members);
  RefListClear(&e->params);
  free(const_cast<char*>(e->rec.name));
  free(const_cast<char*>(e->rec.type_text));
  free(const_cast<char*>(e->rec.class_text));
  free(const_cast<char*>(e->rec.template_text));
  delete e;
}

void RefListInit(RefList* list) {
  list->first = list->last = list->found = nullptr;
  list->count = 0;
}

void RefListAppend(RefList* list, RefEntry* entry) {
  entry->next = nullptr;
  if (list->last != nullptr)
    list->last->next = entry;
  else
    list->first = entry;
  list->last = entry;
  list->count++;
}

void RefListClear(RefList* list) {
  RefEntry* e = list->first;
  while (e != nullptr) {
    RefEntry* next = e->next;
    RefEntryFree(e);
    e = next;
  }
  RefListInit(list);
}

RefEntry* RefListFind(RefList* list, int id) {
  if (id == -1 || list->first == nullptr) return nullptr;
  if (list->found != nullptr && list->found->id == id) return list->found;
  list->found = nullptr;
  for (RefEntry* e = list->first; e != nullptr; e = e->next) {
    if (e->id == id) {
      list->found = e;
      return e;
    }
  }
  return nullptr;
}

RefTable* RefTableNew(ParseRequest* request) {
  RefTable* t = new RefTable;
  RefListInit(&t->entries);
  t->current_id = -1;
  t->request = request;
  t->path = nullptr;
  t->current_member = nullptr;
  return t;
}

void RefTableFree(RefTable* table) {
  if (table == nullptr) return;
  RefListClear(&table->entries);
  free(table->path);
  delete table;
}

void RefTableAddEntry(RefTable* table, const SymbolRecord* rec, int id) {
  RefListAppend(&table->entries, RefEntryNew(rec, id));
  table->current_id = id;
  // The parameters of the new entry follow it at once; without the cache
  // pointing at it each of them would walk the whole list. Its id is new (the
  // request's counter gives it), so it is the first entry with that id.
  table->entries.found = table->entries.last;
}

static RefEntry* find_entry(RefTable* table, const SymbolRecord* rec) {
  return RefListFind(&table->entries, rec->id != -1 ? rec->id : table->current_id);
}

int RefTableAddParameter(RefTable* table, const SymbolRecord* rec) {
  RefEntry* e = find_entry(table, rec);
  if (e == nullptr) return -2;
  RefListAppend(&e->params, RefEntryNew(rec, -1));
  return -1;
}

int RefTableAddMemberParameter(RefTable* table, const SymbolRecord* rec) {
  if (table->current_member != nullptr)
    RefListAppend(&table->current_member->params, RefEntryNew(rec, -1));
  return -1;
}

int RefTableAddMember(RefTable* table, const SymbolRecord* rec) {
  RefEntry* e = find_entry(table, rec);
  if (e == nullptr) return -2;
  RefEntry* member = RefEntryNew(rec, -1);
  RefListAppend(&e->members, member);
  table->current_member = member;
  return -1;
}

// ------------------------------------------------------------------ file

int pi_reference(RefTable* table, const SymbolRecord* rec) {
  const uint32_t f = rec->flags;
  if (f & 0x300800u) {
    if (rec->class_text == nullptr) return eFunction;
    return (f & SR_METHOD_DECL) ? eMethodDef : eMethodImpl;
  }
  if (f & SR_VARIABLE) return rec->class_text != nullptr ? eInstVar : eVar;
  if (f & SR_MACRO) return eMacro;
  if (f & SR_TYPEDEF) return eTypeDef;
  if (f & SR_ENUM) return eEnum;
  if (f & SR_ENUM_ITEM) return eEnumItem;
  if (f & SR_CLASS) return eClass;
  if (f & SR_STRUCT) return eStruct;
  if (f & SR_UNION) return eUnion;
  if (f & SR_CONST) return eConst;
  fprintf(stderr, "pi_reference: invalid symbol type (flags=%x)\n", f);
  return eUndefined;
}

const char* pi_ref_path(RefTable* table, const char* generate_dir, const char* file_name) {
  const char* base = file_name != nullptr ? file_name : "";
  for (const char* p = base; *p != '\0'; ++p)
    if (*p == '/' || *p == '$') base = p + 1;
  std::string leaf = std::string(base) + ".ref." + RefFileVersion();
  std::string path = kit::JoinPathNames({generate_dir != nullptr ? generate_dir : "", leaf.c_str()});
  free(table->path);
  table->path = kit::CopyText(path.c_str());
  return table->path;
}

static void pi_ref_class(const SymbolRecord& r) {
  if (r.class_text == nullptr) return;
  pi_put_code(eSuper);
  const char* colon = strrchr(r.class_text, ':');
  if (colon != nullptr && colon > r.class_text && colon[-1] == ':') {
    pi_put_string(colon + 1);
    pi_put_code(eSuper);
    std::string scope(r.class_text, static_cast<size_t>(colon - 1 - r.class_text));
    pi_put_string(scope.c_str());
  } else {
    pi_put_string(r.class_text);
  }
  if (r.template_text != nullptr) {
    pi_put_code(kCodeTemplateForm);
    pi_put_string(r.template_text);
  }
}

static void pi_ref_params(const RefEntry& e) {
  if (e.params.count > 0) {
    pi_put_code(kCodeCount);
    pi_put_int(e.params.count);
    for (const RefEntry* p = e.params.first; p != nullptr; p = p->next) {
      pi_put_code(eParameter);
      pi_put_string(p->rec.name != nullptr ? p->rec.name : "");
      pi_put_type(p->rec.type_text != nullptr ? p->rec.type_text : "");
    }
  }
  if (e.rec.type_text != nullptr) {
    pi_put_code(eRetCode);
    pi_put_type(e.rec.type_text);
  }
}

// The two-bit visibility field of the flags, in the top bits of a word.
static int pi_ref_visibility(uint32_t flags) { return static_cast<int>(((flags >> 22) & 3u) << 29); }

static bool is_class_kind(int kind) { return kind == eClass || kind == eStruct || kind == eUnion; }

static void pi_ref_record(RefTable* table, const RefEntry& e) {
  const SymbolRecord& r = e.rec;
  int kind = pi_reference(table, &r);
  bool templated = is_class_kind(kind) && r.class_text != nullptr && r.template_text != nullptr;
  pi_put_code(templated ? eReference : kind);
  pi_put_string(r.name);
  pi_put_int(r.begin);
  pi_put_int(0);
  pi_put_int(pi_ref_visibility(r.flags));
  switch (kind) {
    case eFunction:
      pi_ref_params(e);
      break;
    case eMethodDef:
    case eMethodImpl:
      pi_ref_class(r);
      pi_ref_params(e);
      break;
    case eClass:
    case eStruct:
    case eUnion:
      if (templated) {
        pi_put_code(kind);
        pi_ref_class(r);
      }
      break;
    case eEnum:
    case eEnumItem:
    case eTypeDef:
    case eConst:
    case eInstVar:
      pi_ref_class(r);
      break;
    default:
      break;
  }
}

// The one to three index strings of an entry or member.
static void add_index_names(const SymbolRecord& r, std::vector<std::string>* names) {
  names->push_back(r.name != nullptr ? r.name : "");
  if (r.class_text != nullptr) {
    names->push_back(r.class_text);
    if (r.name != nullptr && strcmp(r.class_text, r.name) == 0)
      names->push_back(std::string("_CTOR_") + r.class_text);
  }
}

int pi_write_ref_file(RefTable* table, int header_only) {
  ParseRequest* req = table->request;
  const char* path = pi_ref_path(table, req != nullptr ? req->generate_dir : nullptr,
                                 req != nullptr ? req->file_name : nullptr);
  // Never write through a symbolic link planted at the file's place.
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return 1;
  FILE* file = fdopen(fd, "w");
  if (file == nullptr) {
    close(fd);
    return 1;
  }
  FILE* saved = pi_set_write_stream(file);

  pi_put_code(kCodeRefHeader);
  fwrite(RefFileVersion(), 1, strnlen(RefFileVersion(), 5), file);
  if (!header_only) {
    std::vector<std::string> names;
    for (const RefEntry* e = table->entries.first; e != nullptr; e = e->next) {
      if (e->members.count == 0) continue;
      add_index_names(e->rec, &names);
      for (const RefEntry* m = e->members.first; m != nullptr; m = m->next)
        add_index_names(m->rec, &names);
    }
    pi_put_code(eIndex);
    pi_put_int(static_cast<int>(names.size()));
    for (const std::string& n : names) pi_put_string(n.c_str());
    for (const RefEntry* e = table->entries.first; e != nullptr; e = e->next) {
      if (e->members.count == 0) continue;
      pi_put_code(eFuncHead);
      pi_ref_record(table, *e);
      for (const RefEntry* m = e->members.first; m != nullptr; m = m->next)
        pi_ref_record(table, *m);
    }
  }
  pi_put_code(kCodeEnd);

  pi_set_write_stream(saved);
  fclose(file);
  return 0;
}
