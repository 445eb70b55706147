// Cross-reference table of one request and the cross-reference file written
// from it.

#include "kit/reftable.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "kit/messages.h"
#include "kit/server.h"
#include "kit/sysutil.h"
#include "kit/version.h"
#include "kit_state.h"
#include "sysutil_internal.h"

// ------------------------------------------------------------- collecting

// An entry and copies of its four texts live in one block, so that a record
// costs one allocation; through operator new, so that a program with an
// allocator of its own for its many small blocks serves these too.
RefEntry* RefEntryNew(const SymbolRecord* rec, int id) {
  const char* texts[4] = {rec->name, rec->type_text, rec->class_text, rec->template_text};
  size_t lengths[4];
  size_t size = sizeof(RefEntry);
  for (int i = 0; i < 4; ++i) {
    lengths[i] = texts[i] != nullptr ? strlen(texts[i]) + 1 : 0;
    size += lengths[i];
  }
  void* block = ::operator new(size);
  RefEntry* e = new (block) RefEntry;
  pi_init_symbol(&e->rec);
  e->rec.begin = rec->begin;
  e->rec.end = rec->end;
  e->rec.second_begin = rec->second_begin;
  e->rec.second_end = rec->second_end;
  e->rec.flags = rec->flags;
  e->rec.id = rec->id;
  char* copy = static_cast<char*>(block) + sizeof(RefEntry);
  const char** fields[4] = {&e->rec.name, &e->rec.type_text, &e->rec.class_text,
                            &e->rec.template_text};
  for (int i = 0; i < 4; ++i) {
    if (texts[i] == nullptr) continue;
    memcpy(copy, texts[i], lengths[i]);
    *fields[i] = copy;
    copy += lengths[i];
  }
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
  ::operator delete(e);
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
  RefEntry* entry = RefEntryNew(rec, id);
  RefListAppend(&table->entries, entry);
  table->current_id = id;
  // The parameters and members that follow belong to it: look there first,
  // instead of walking the whole list for each of them.
  table->entries.found = entry;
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
  // A directory that is blank after trimming is the working directory, not
  // the root that joining would make of it.
  const char* dir = generate_dir != nullptr ? generate_dir : "";
  std::string path = kit::JoinPathNames({dir}).empty() ? kit::JoinPathNames({leaf.c_str()})
                                                       : kit::JoinPathNames({dir, leaf.c_str()});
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

// The one to three index strings of an entry or member: counted, or written.
static int count_index_names(const SymbolRecord& r) {
  if (r.class_text == nullptr) return 1;
  return r.name != nullptr && strcmp(r.class_text, r.name) == 0 ? 3 : 2;
}

static void put_index_names(const SymbolRecord& r) {
  pi_put_string(r.name != nullptr ? r.name : "");
  if (r.class_text != nullptr) {
    pi_put_string(r.class_text);
    if (r.name != nullptr && strcmp(r.class_text, r.name) == 0)
      pi_put_string((std::string("_CTOR_") + r.class_text).c_str());
  }
}

namespace {

bool write_all(int fd, const char* bytes, size_t size) {
  off_t at = 0;
  while (size > 0) {
    ssize_t n = pwrite(fd, bytes, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes += n;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// False with the error number of the write, or else of the close, in errno.
bool write_and_close(int fd, const char* bytes, size_t size) {
  bool written = write_all(fd, bytes, size);
  int error = errno;
  bool closed = close(fd) == 0;
  if (!written) errno = error;
  return written && closed;
}

// Whether the limit on the size of this process's files lets it write a file
// of the size: a write past the limit fails (EFBIG, once SIGXFSZ is ignored)
// after the bytes below it are written.
bool size_within_limit(size_t size) {
  struct rlimit limit;
  return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
         size <= limit.rlim_cur;
}

// Overwrites the file at the path in place when it is this user's own
// regular file with no other name, of the new file's size and with all its
// blocks in place: replacing it instead would make the file system free its
// blocks, which costs many times more than the write, while rewriting blocks
// it holds needs no room on a full disk. Nothing else at the path is ever
// opened. False when the file was not overwritten; once a write has begun, a
// failure can leave the file damaged, which these conditions rule out (a
// file larger than the process may write is therefore replaced instead).
bool overwrite_own_file(const std::string& path, const struct stat& st, const char* bytes,
                        size_t size) {
  static const uid_t user = geteuid();
  auto fits = [&](const struct stat& s) {
    return S_ISREG(s.st_mode) && s.st_nlink == 1 && s.st_uid == user &&
           s.st_size == static_cast<off_t>(size) && s.st_blocks * 512 >= s.st_size;
  };
  if (!fits(st) || !size_within_limit(size)) return false;
  int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  // The file opened must still be the one looked at.
  struct stat now;
  if (fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino || !fits(now)) {
    close(fd);
    return false;
  }
  return write_and_close(fd, bytes, size);
}

// The new file is written to a temporary beside the path, named
// ".quarnref.PID.SERIAL.tmp": short, so that it fits wherever the file's own
// name fits, and with the writer's process id, which tells whether the
// writer of a temporary left behind still runs.
constexpr char kTempPrefix[] = ".quarnref.";
constexpr char kTempSuffix[] = ".tmp";

// The process id of a name of the temporaries' form, or -1.
pid_t temporary_writer(const char* name) {
  const size_t prefix = sizeof kTempPrefix - 1;
  if (strncmp(name, kTempPrefix, prefix) != 0) return -1;
  const char* p = name + prefix;
  long long pid = 0;
  const char* digits = p;
  while (*p >= '0' && *p <= '9' && pid <= INT32_MAX) pid = pid * 10 + (*p++ - '0');
  if (p == digits || *p != '.' || pid <= 0 || pid > INT32_MAX) return -1;
  const char* serial = ++p;
  while (*p >= '0' && *p <= '9') ++p;
  if (p == serial || strcmp(p, kTempSuffix) != 0) return -1;
  return static_cast<pid_t>(pid);
}

// How long a temporary must have stood unmodified before it can be left
// over: no write of a cross-reference file takes that long.
constexpr time_t kStaleTemporarySeconds = 10 * 60;

// Removes from the directory the temporaries whose writer ended before it
// renamed them (it was killed while writing): this user's own regular files
// of the temporaries' form that nobody has modified for kStaleTemporarySeconds
// and whose process is gone, or whose id is this process's own (an earlier
// process's then: this one has none left over). A process id alone says
// nothing of a writer in another pid namespace or on another host sharing the
// directory, whose temporary may stand under an id that is free here: the
// age protects it. False when the directory could not be read.
bool remove_dead_temporaries(const std::string& dir) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  static const uid_t user = geteuid();
  static const pid_t self = getpid();
  const time_t now = time(nullptr);
  int fd = dirfd(d);
  while (struct dirent* e = readdir(d)) {
    pid_t pid = temporary_writer(e->d_name);
    if (pid < 0) continue;
    struct stat st;
    if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != user || now - st.st_mtime < kStaleTemporarySeconds)
      continue;
    if (pid != self && (kill(pid, 0) == 0 || errno != ESRCH)) continue;
    unlinkat(fd, e->d_name, 0);
  }
  closedir(d);
  return true;
}

// A temporary is left only by a server that was killed, and the server
// started after it writes into the same directories: each directory is
// looked through once per process, at its first write there, so that an
// ordinary request pays for no scan. One that could not be read is tried
// again at the next write.
void remove_dead_temporaries_once(const std::string& dir) {
  // Directories looked through; a server that writes into ever new ones
  // forgets the old ones now and then.
  static std::unordered_set<std::string>* seen = new std::unordered_set<std::string>;
  if (seen->count(dir) != 0) return;
  if (seen->size() >= 4096) seen->clear();
  if (remove_dead_temporaries(dir)) seen->insert(dir);
}

// How putting a file at its path ended.
enum class Placed {
  kWritten,
  kNoDirectory,  // the directory does not exist: nothing was opened
  kFailed,       // with the error number in errno
};

// Puts the bytes at the path as a regular file: this user's own file of the
// same size overwritten in place, and anything else (no file, a file of
// another size, a link, a FIFO, another user's file) replaced by a new file
// written beside it and renamed over the path only once every byte is
// written, without opening what stood there. A failure (a full disk, for
// one) leaves the path as it was and no new file behind.
Placed replace_file(const std::string& path, const char* bytes, size_t size) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  remove_dead_temporaries_once(dir);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    // A missing file is written; a directory part that is not a directory
    // (ENOTDIR), a name too long and the like are failures.
    if (errno != ENOENT) return Placed::kFailed;
  } else if (overwrite_own_file(path, st, bytes, size)) {
    return Placed::kWritten;
  }
  static unsigned serial = 0;
  static const pid_t pid = getpid();  // names this process's files apart from others'
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = dir + kTempPrefix + std::to_string(pid) + "." + std::to_string(serial++) +
                       kTempSuffix;
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno == ENOENT ? Placed::kNoDirectory : Placed::kFailed;
    }
    // From here on every failure is one: a temporary that vanished before
    // its rename (ENOENT) as much as a full disk.
    if (write_and_close(fd, bytes, size) && rename(temp.c_str(), path.c_str()) == 0) return Placed::kWritten;
    int error = errno;
    unlink(temp.c_str());
    errno = error;
    return Placed::kFailed;
  }
  errno = EEXIST;
  return Placed::kFailed;
}

// The file is assembled in memory and leaves in one write. The stream and
// its bytes are kept from file to file, so that a request does not pay for
// setting up a stream (a memory stream clears a block of its own each time)
// nor for growing the bytes' room again.
struct Assembly {
  FILE* stream = nullptr;
  std::string bytes;
  bool failed = false;  // room for the bytes ran out
  char buffer[8192];
};

Assembly g_assembly;

// Room kept for the next file; a larger file's is given back.
constexpr size_t kKeptAssemblyRoom = 1024 * 1024;

ssize_t assembly_write(void*, const char* bytes, size_t size) {
  try {
    g_assembly.bytes.append(bytes, size);
  } catch (const std::bad_alloc&) {
    g_assembly.failed = true;
    return -1;
  }
  return static_cast<ssize_t>(size);
}

FILE* assembly_stream() {
  if (g_assembly.stream == nullptr) {
    cookie_io_functions_t io = {nullptr, assembly_write, nullptr, nullptr};
    g_assembly.stream = fopencookie(nullptr, "w", io);
    if (g_assembly.stream != nullptr)
      setvbuf(g_assembly.stream, g_assembly.buffer, _IOFBF, sizeof g_assembly.buffer);
  }
  g_assembly.bytes.clear();
  g_assembly.failed = false;
  return g_assembly.stream;
}

// The assembled bytes are complete; a stream that failed is dropped, so that
// the next file starts on a clean one.
bool assembly_complete() {
  bool complete = fflush(g_assembly.stream) == 0 && !g_assembly.failed;
  if (!complete) {
    g_assembly.failed = true;  // what is still buffered goes nowhere
    fclose(g_assembly.stream);
    g_assembly.stream = nullptr;
  }
  return complete;
}

void assembly_done() {
  if (g_assembly.bytes.capacity() > kKeptAssemblyRoom) std::string().swap(g_assembly.bytes);
  g_assembly.bytes.clear();
}

}  // namespace

// A file that could not be written is reported in the request's message list,
// in the form of a routed report, so that the client knows that what stands
// at the path (an older file, or none) is not this request's. The report
// takes the list's room for failure texts: it arrives behind a full list too.
static int ref_file_not_written(const char* path) {
  // The path is joined here: the format buffer holds no path of any length.
  std::string text = std::string("I") + ClassText(MC_ERROR, kNoPosition) + "cannot write file: " + path;
  pi_add_failure_message(text.c_str());
  return 1;
}

int pi_write_ref_file(RefTable* table, int header_only) {
  ParseRequest* req = table->request;
  const char* path = pi_ref_path(table, req != nullptr ? req->generate_dir : nullptr,
                                 req != nullptr ? req->file_name : nullptr);
  FILE* file = assembly_stream();
  if (file == nullptr) return ref_file_not_written(path);
  FILE* saved = pi_set_write_stream(file);

  pi_put_code(kCodeRefHeader);
  fwrite(RefFileVersion(), 1, strnlen(RefFileVersion(), 5), file);
  if (!header_only) {
    int names = 0;
    for (const RefEntry* e = table->entries.first; e != nullptr; e = e->next) {
      if (e->members.count == 0) continue;
      names += count_index_names(e->rec);
      for (const RefEntry* m = e->members.first; m != nullptr; m = m->next) names += count_index_names(m->rec);
    }
    pi_put_code(eIndex);
    pi_put_int(names);
    for (const RefEntry* e = table->entries.first; e != nullptr; e = e->next) {
      if (e->members.count == 0) continue;
      put_index_names(e->rec);
      for (const RefEntry* m = e->members.first; m != nullptr; m = m->next) put_index_names(m->rec);
    }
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
  // A generate directory that does not exist gets no file and no report: a
  // request that names none gets "invalid_generate_dir", where nothing is
  // written.
  Placed placed = assembly_complete() ? replace_file(path, g_assembly.bytes.data(), g_assembly.bytes.size())
                                      : Placed::kFailed;
  assembly_done();
  if (placed == Placed::kWritten) return 0;
  if (placed == Placed::kNoDirectory) return 1;
  return ref_file_not_written(path);
}
