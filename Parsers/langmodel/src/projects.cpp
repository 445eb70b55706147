// Project and file registry.

#include "langmodel/projects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/sysutil.h"
#include "unit_files.h"

namespace {

constexpr uint32_t kBuckets = 31;

uint64_t gTableChanges = 0;
uint64_t gUnitFileSearches = 0;

ProjectFile* NewFile(const char* path, uint32_t state) {
  return new ProjectFile{CopyText(path), state, FileStamp(), nullptr};
}

void DestroyFile(ProjectFile* file) {
  std::free(file->path);
  delete file->names;
  delete file;
}

}  // namespace

// ------------------------------------------------------------ ProjectNode

ProjectNode::ProjectNode(const char* name, ProjectNode* parent, const RegistryCallbacks* callbacks,
                         ProjectNames* names)
    : name_(CopyText(name != nullptr ? name : "")),
      parent_(parent),
      files_(new StringHashTable(kBuckets)),
      callbacks_(callbacks),
      names_(names) {
  if (names_ != nullptr) names_->emplace(name_, this);
}

ProjectNode::~ProjectNode() {
  DestroyContents();
  if (names_ != nullptr) {
    auto range = names_->equal_range(name_);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second == this) {
        names_->erase(it);
        break;
      }
    }
  }
  std::free(name_);
}

void ProjectNode::DestroyContents() {
  if (files_ != nullptr) {
    DropFiles(files_);
    delete files_;
    files_ = nullptr;
  }
  if (options_ != nullptr && callbacks_->free_options) callbacks_->free_options(options_);
  options_ = nullptr;
  // A tree may be as deep as its description is long: each node is taken
  // from its parent before it is deleted, so that no deletion recurses.
  std::vector<ProjectNode*> doomed;
  doomed.swap(children_);
  while (!doomed.empty()) {
    ProjectNode* node = doomed.back();
    doomed.pop_back();
    doomed.insert(doomed.end(), node->children_.begin(), node->children_.end());
    node->children_.clear();
    delete node;
  }
}

void ProjectNode::DropFiles(StringHashTable* table) {
  if (table->EntryCount() != 0) ++gTableChanges;
  for (void* v = table->First(); v != nullptr; v = table->First()) {
    table->RemoveCurrent();
    DestroyFile(static_cast<ProjectFile*>(v));
  }
}

ProjectNode* ProjectNode::NewChild(const char* name) {
  ProjectNode* child = new ProjectNode(name, this, callbacks_, names_);
  children_.push_back(child);
  return child;
}

const ProjectFile* ProjectNode::Lookup(const char* key) const {
  return key != nullptr ? static_cast<const ProjectFile*>(files_->Lookup(key)) : nullptr;
}

void ProjectNode::ForEachFile(const std::function<void(const ProjectFile&)>& visit) {
  for (void* v = files_->First(); v != nullptr; v = files_->Next()) visit(*static_cast<ProjectFile*>(v));
}

ProjectNode* ProjectNode::FindProject(const char* name) {
  if (std::strcmp(name_, name) == 0) return this;
  if (names_ == nullptr) return WalkForProject(name);
  // The nodes of that name in this node's tree: one is the answer; of
  // several, the first depth-first is, which a walk finds.
  ProjectNode* found = nullptr;
  auto range = names_->equal_range(name);
  for (auto it = range.first; it != range.second; ++it) {
    // The registry's tree holds every node of its index.
    if (!holds_names_ && !Contains(it->second)) continue;
    if (found != nullptr) return WalkForProject(name);
    found = it->second;
  }
  return found;
}

ProjectNode* ProjectNode::WalkForProject(const char* name) {
  std::vector<ProjectNode*> pending{this};
  while (!pending.empty()) {
    ProjectNode* node = pending.back();
    pending.pop_back();
    if (std::strcmp(node->name_, name) == 0) return node;
    pending.insert(pending.end(), node->children_.rbegin(), node->children_.rend());
  }
  return nullptr;
}

void ProjectNode::DeleteChild(const char* name) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (std::strcmp((*it)->name_, name) != 0) continue;
    ProjectNode* child = *it;
    children_.erase(it);
    delete child;
    return;
  }
}

bool ProjectNode::Contains(const ProjectNode* node) const {
  if (node == nullptr) return false;
  const ProjectNode* top = node;
  for (const ProjectNode* p = node; p != nullptr; p = p->parent_) {
    if (p == this) return true;
    top = p;
  }
  // Root projects have no parent: the registry holds them as its children.
  return parent_ == nullptr && std::find(children_.begin(), children_.end(), top) != children_.end();
}

void ProjectNode::Commit(StringList* pending, const char* options_text) {
  if (options_text != nullptr && callbacks_->parse_options) {
    void* record = callbacks_->parse_options(options_text);
    if (options_ == nullptr) {
      options_ = record;
    } else if (callbacks_->compare_options && callbacks_->compare_options(record, options_) != 0) {
      if (callbacks_->free_options) callbacks_->free_options(options_);
      options_ = record;
      // The files of the old options go with their unit names; the pending
      // files are prescanned again under the new ones.
      StringHashTable* old = files_;
      files_ = new StringHashTable(kBuckets);
      DropFiles(old);
      delete old;
    } else if (callbacks_->free_options) {
      callbacks_->free_options(record);
    }
  }

  if (pending != nullptr) {
    for (const char* path = pending->First(); path != nullptr; path = pending->Next()) Refresh(path);
  }

  // Each entry is judged once: removing an entry sends a table walk back to
  // the head of its bucket, where entries already cleared would look unlisted.
  std::vector<std::string> unlisted;
  for (void* v = files_->First(); v != nullptr; v = files_->Next()) {
    const ProjectFile* file = static_cast<ProjectFile*>(v);
    if ((file->state & ProjectFile::kFile) != 0 && (file->state & ProjectFile::kListed) == 0)
      unlisted.emplace_back(file->path);
  }
  for (const std::string& path : unlisted) RemoveFile(path.c_str());
  for (void* v = files_->First(); v != nullptr; v = files_->Next())
    static_cast<ProjectFile*>(v)->state &= ~ProjectFile::kListed;
}

void ProjectNode::Refresh(const char* path) {
  if (path == nullptr) return;
  ProjectFile* file = static_cast<ProjectFile*>(files_->Lookup(path));
  if (file == nullptr) {
    AddFile(path);
    return;
  }
  if ((file->state & ProjectFile::kUnitName) != 0) return;
  FileStamp stamp;
  if (!ExamineFile(path, &stamp)) return;
  if (stamp == file->stamp) {
    file->state |= ProjectFile::kListed;
    return;
  }
  RemoveFile(path);
  AddFile(path);
}

// A file that cannot be examined is kept without unit names and without
// being prescanned: the prescanner may not survive a file it cannot read.
void ProjectNode::AddFile(const char* path) {
  ProjectFile* file = NewFile(path, 0);
  files_->Insert(path, file);
  ++gTableChanges;
  FileStamp stamp;
  StringList* names = nullptr;
  if (ExamineFile(path, &stamp) && callbacks_->prescan) names = callbacks_->prescan(path);
  file->names = names;
  file->state = ProjectFile::kFile | ProjectFile::kListed;
  file->stamp = stamp;
  if (names == nullptr) return;
  for (const char* name = names->First(); name != nullptr; name = names->Next())
    files_->Insert(name, NewFile(path, ProjectFile::kUnitName | ProjectFile::kListed));
}

void ProjectNode::RemoveFile(const char* path) {
  ProjectFile* file = static_cast<ProjectFile*>(files_->Remove(path));
  if (file == nullptr) return;
  ++gTableChanges;
  if (file->names != nullptr) {
    for (const char* name = file->names->First(); name != nullptr; name = file->names->Next())
      RemoveUnitName(name, file->path);
  }
  DestroyFile(file);
}

// When another file of the project declares the same unit, its entry may be
// the newer one: it stays, so that the unit keeps leading to a listed file.
void ProjectNode::RemoveUnitName(const char* name, const char* path) {
  std::vector<ProjectFile*> newer;
  for (void* v = files_->Remove(name); v != nullptr; v = files_->Remove(name)) {
    ProjectFile* entry = static_cast<ProjectFile*>(v);
    if ((entry->state & ProjectFile::kUnitName) != 0 && std::strcmp(entry->path, path) == 0) {
      DestroyFile(entry);
      break;
    }
    newer.push_back(entry);
  }
  // Back in their order, the newest nearest the head.
  for (auto it = newer.rbegin(); it != newer.rend(); ++it) files_->Insert(name, *it);
}

ProjectNode* ProjectNode::FindOutwards(const char* key) {
  if (key == nullptr) return nullptr;
  std::vector<ProjectNode*> visited;
  ProjectNode* found = SearchOutwards(key, &visited);
  for (ProjectNode* node : visited) node->visit_mark_ = 0;
  return found;
}

ProjectNode* ProjectNode::SearchOutwards(const char* key, std::vector<ProjectNode*>* visited) {
  ProjectNode* found = SearchDown(key, visited);
  if (found != nullptr) return found;
  // A sub-project's search went up into this node already, and the marks
  // stop it from coming down again.
  for (ProjectNode* up = parent_; up != nullptr; up = up->parent_) {
    found = up->SearchDown(key, visited);
    if (found != nullptr) return found;
  }
  return nullptr;
}

// This node's table, then its sub-projects' trees; nodes already visited are
// passed over with their trees. Depth first in the order the sub-projects
// were added, by a walk of its own: a tree may be as deep as its description
// is long.
ProjectNode* ProjectNode::SearchDown(const char* key, std::vector<ProjectNode*>* visited) {
  std::vector<ProjectNode*> pending{this};
  while (!pending.empty()) {
    ProjectNode* node = pending.back();
    pending.pop_back();
    if (node->visit_mark_ != 0) continue;
    node->visit_mark_ = 1;
    visited->push_back(node);
    if (node->files_->Lookup(key) != nullptr) return node;
    pending.insert(pending.end(), node->children_.rbegin(), node->children_.rend());
  }
  return nullptr;
}

// ------------------------------------------------------------ ProjectRegistry

struct ProjectRegistry::DescriptionState {
  std::unique_ptr<StringList> pending{new StringList};
  const char* include_prefix = nullptr;
  const char* options_text = nullptr;
};

ProjectRegistry::ProjectRegistry(PrescanFunction prescan, ParseOptionsFunction parse_options,
                                 FreeOptionsFunction free_options, CompareOptionsFunction compare_options)
    : ProjectNode(" ", nullptr, &callbacks_),
      callbacks_{std::move(prescan), std::move(parse_options), std::move(free_options),
                 std::move(compare_options)} {
  HoldNames(&by_name_);
}

ProjectRegistry::~ProjectRegistry() {
  DestroyContents();
  HoldNames(nullptr);
}

ProjectNode* ProjectRegistry::NewChild(const char* name) {
  ProjectNode* root = new ProjectNode(name, nullptr, Callbacks(), Names());
  AppendChild(root);
  return root;
}

void ProjectRegistry::DeleteProject(ProjectNode* parent, const char* name) {
  for (ProjectNode* child : parent->Children()) {
    if (std::strcmp(child->Name(), name) != 0) continue;
    if (current_project_ != nullptr && child->Contains(current_project_)) current_project_ = nullptr;
    if (current_root_ != nullptr && child->Contains(current_root_)) current_root_ = nullptr;
    break;
  }
  parent->DeleteChild(name);
}

// "name" or "name parent": the parent is the first node of that name in the
// whole tree, the registry itself without one; none when it does not exist.
ProjectNode* ProjectRegistry::ParentFor(char* argument, const char** name) {
  *name = argument;
  char* blank = std::strchr(argument, ' ');
  if (blank == nullptr) return this;
  *blank = '\0';
  return FindProject(blank + 1);
}

bool ProjectRegistry::ApplyLine(char* line, DescriptionState* state) {
  char tag = line[0];
  char* argument = line[1] != '\0' ? line + 2 : line + 1;
  switch (tag) {
    case 'R': {
      ProjectNode* root = nullptr;
      for (ProjectNode* child : Children()) {
        if (std::strcmp(child->Name(), argument) == 0) {
          root = child;
          break;
        }
      }
      if (root == nullptr) return false;
      current_root_ = root;
      return true;
    }
    case 'P':
      if (current_root_ == nullptr) return false;
      current_project_ = current_root_->FindProject(argument);
      return current_project_ != nullptr;
    case 'S':
      DeleteProject(this, argument);
      current_root_ = NewChild(argument);
      return true;
    case 'E': {
      const char* name = nullptr;
      ProjectNode* parent = ParentFor(argument, &name);
      if (parent == nullptr) return false;
      DeleteProject(parent, name);
      return true;
    }
    case 'I':
      state->include_prefix = argument;
      return true;
    case 'F':
      state->pending->Append(
          state->include_prefix != nullptr ? ConcatPathNames(state->include_prefix, argument, nullptr) : argument, 0);
      return true;
    case 'G':
      state->options_text = argument;
      return true;
    case 'M': {
      const char* name = nullptr;
      ProjectNode* parent = ParentFor(argument, &name);
      if (parent == nullptr) return false;
      ProjectNode* project = parent->FindProject(name);
      if (project == nullptr) project = parent->NewChild(name);
      project->Commit(state->pending.get(), state->options_text);
      state->pending.reset(new StringList);
      return true;
    }
    case 'A':
      if (current_project_ != nullptr) current_project_->Refresh(argument);
      return true;
    default:
      return true;
  }
}

// ------------------------------------------------------------ entry points

void ReadProjectDescription(ProjectRegistry* registry, char* text) {
  if (registry == nullptr || text == nullptr) return;
  ProjectRegistry::DescriptionState state;
  char* next = text;
  while (*next != '\0') {
    char* line = next;
    char* end = std::strchr(line, '\n');
    if (end != nullptr) {
      *end = '\0';
      next = end + 1;
    } else {
      next = line + std::strlen(line);
    }
    if (*line == '\0') continue;
    if (!registry->ApplyLine(line, &state)) return;
  }
}

const char* FindUnitFile(ProjectRegistry* registry, const char* unit_name) {
  ++gUnitFileSearches;
  if (registry == nullptr || registry->CurrentProject() == nullptr) return nullptr;
  ProjectNode* node = registry->CurrentProject()->FindOutwards(unit_name);
  return node != nullptr ? node->Lookup(unit_name)->path : nullptr;
}

void* FindFileOptions(ProjectRegistry* registry, const char* path) {
  if (registry == nullptr) return nullptr;
  ProjectNode* node = registry->FindOutwards(path);
  return node != nullptr ? node->Options() : nullptr;
}

uint64_t ProjectTableChanges() { return gTableChanges; }

uint64_t UnitFileSearches() { return gUnitFileSearches; }
