#pragma once

#include "kit/records.h"

struct ParseRequest;
struct RefEntry;

// Singly linked list of entries with a one-entry lookup cache.
struct RefList {
  RefEntry* first;
  RefEntry* last;
  RefEntry* found;  // entry of the last successful RefListFind, or a table's newest entry
  int count;
};

// A deep copy of a SymbolRecord (texts copied, reserved ints not) with its
// members and parameters.
struct RefEntry {
  SymbolRecord rec;
  RefEntry* next;
  int id;  // id under which it was entered; -1 for members and parameters
  RefList members;
  RefList params;
};

// The per-request collection from which the cross-reference file is written.
struct RefTable {
  RefList entries;
  int current_id;          // -1 at start
  ParseRequest* request;   // gives the generate directory and the file name
  char* path;              // path of the cross-reference file once computed
  RefEntry* current_member;
};

RefEntry* RefEntryNew(const SymbolRecord* rec, int id);
void RefEntryFree(RefEntry* entry);  // with its members and parameters

void RefListInit(RefList* list);
void RefListAppend(RefList* list, RefEntry* entry);
void RefListClear(RefList* list);  // frees every entry
// None for id -1 or an empty list; the cached entry when its id matches; else
// the first entry with that id, which becomes the cache (a miss clears it).
RefEntry* RefListFind(RefList* list, int id);

RefTable* RefTableNew(ParseRequest* request);
void RefTableFree(RefTable* table);
// Appends an entry under a new id and makes it the lookup cache: the
// parameters that follow go to it.
void RefTableAddEntry(RefTable* table, const SymbolRecord* rec, int id);
// -2 when no entry has the record's id (or the current id for -1), else -1.
int RefTableAddParameter(RefTable* table, const SymbolRecord* rec);
int RefTableAddMemberParameter(RefTable* table, const SymbolRecord* rec);
int RefTableAddMember(RefTable* table, const SymbolRecord* rec);

// Writes the cross-reference file into the request's generate directory:
// 0 when written, 1 when it could not be written, which leaves what stood at
// the path as it was and puts "cannot write file" with the path into the
// message list (not for a generate directory that does not exist).
int pi_write_ref_file(RefTable* table, int header_only);
// Record kind of the flags of a record in the cross-reference file.
int pi_reference(RefTable* table, const SymbolRecord* rec);
// "<generate dir>/<base name>.ref.V0.31", kept in the table.
const char* pi_ref_path(RefTable* table, const char* generate_dir, const char* file_name);
