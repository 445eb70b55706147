#pragma once

// Project and file registry: the projects that the environment describes, the
// source files each one lists with the library units they declare, and the
// options record of each project's files. It answers which file declares a
// unit and which options apply to a file. What a file declares and what an
// options text means are left to the program, through four callbacks.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "langmodel/file_stamp.h"
#include "langmodel/strings.h"

// The unit names a file declares, as a new list the registry takes over
// (none: no names). Called only for files that can be examined.
using PrescanFunction = std::function<StringList*(const char* path)>;
// A new options record made from an options text.
using ParseOptionsFunction = std::function<void*(const char* text)>;
using FreeOptionsFunction = std::function<void(void* options)>;
// 0 when two options records are equal.
using CompareOptionsFunction = std::function<int(void* a, void* b)>;

struct RegistryCallbacks {
  PrescanFunction prescan;
  ParseOptionsFunction parse_options;
  FreeOptionsFunction free_options;
  CompareOptionsFunction compare_options;
};

// One entry of a project's table: under a file's path its file entry, under
// each unit name the file declares a unit-name entry naming the file.
struct ProjectFile {
  enum : uint32_t {
    kListed = 0x1,  // seen in the current description
    kUnitName = 0x2,
    kFile = 0x4,
  };
  char* path;  // the file's path, for a unit-name entry the declaring file's
  uint32_t state;
  FileStamp stamp;  // when it was examined; empty when it could not be
  StringList* names;  // owned; the units the file declares (file entries only)
};

class ProjectNode;
// The nodes of one registry by name, so that a search by name costs no walk
// over a tree that a description may nest as deep as it has lines.
using ProjectNames = std::unordered_multimap<std::string, ProjectNode*>;

class ProjectNode {
 public:
  // With names, the node enters itself there for as long as it lives.
  ProjectNode(const char* name, ProjectNode* parent, const RegistryCallbacks* callbacks,
              ProjectNames* names = nullptr);
  ProjectNode(const ProjectNode&) = delete;
  ProjectNode& operator=(const ProjectNode&) = delete;
  // Destroys the files, the options record, the sub-projects and the name.
  virtual ~ProjectNode();
  // A new sub-project of this node.
  virtual ProjectNode* NewChild(const char* name);

  const char* Name() const { return name_; }
  ProjectNode* Parent() const { return parent_; }
  const std::vector<ProjectNode*>& Children() const { return children_; }
  void* Options() const { return options_; }
  // The newest table entry under the key (a path or a unit name), or none.
  const ProjectFile* Lookup(const char* key) const;
  // Every table entry, in table order.
  void ForEachFile(const std::function<void(const ProjectFile&)>& visit);
  uint32_t TableSize() const { return files_->EntryCount(); }

  // This node when its name is equal, else the first such node depth-first
  // among its sub-projects.
  ProjectNode* FindProject(const char* name);
  // Deletes the direct sub-project of that name, if any, with its tree.
  void DeleteChild(const char* name);
  // True when node is this node or lies in its tree.
  bool Contains(const ProjectNode* node) const;

  // Makes the pending files the project's listed files, after adopting the
  // options text (none: the options stay): every file is refreshed, and the
  // files no longer listed leave the table with their unit names.
  void Commit(StringList* pending, const char* options_text);
  // Adds the file when it is new, prescans it again when it has changed, and
  // marks it listed.
  void Refresh(const char* path);

  // Searches this node's table, then its sub-projects depth-first, then goes
  // on outwards through its parent; each node once. The node whose table holds
  // the key, or none.
  ProjectNode* FindOutwards(const char* key);

 protected:
  // Frees files, options and sub-projects while the callbacks still exist.
  void DestroyContents();
  void AppendChild(ProjectNode* child) { children_.push_back(child); }
  const RegistryCallbacks* Callbacks() const { return callbacks_; }
  ProjectNames* Names() const { return names_; }
  // Makes this node the one whose tree is every node of names (the registry
  // itself not among them).
  void HoldNames(ProjectNames* names) {
    names_ = names;
    holds_names_ = names != nullptr;
  }

 private:
  void AddFile(const char* path);
  void RemoveFile(const char* path);
  void RemoveUnitName(const char* name, const char* path);
  void DropFiles(StringHashTable* table);
  ProjectNode* SearchOutwards(const char* key, std::vector<ProjectNode*>* visited);
  ProjectNode* SearchDown(const char* key, std::vector<ProjectNode*>* visited);
  // The first node of the name depth-first in this node's tree, by a walk.
  ProjectNode* WalkForProject(const char* name);

  char* name_;
  ProjectNode* parent_;
  StringHashTable* files_;  // key -> ProjectFile, owned with its entries
  int32_t visit_mark_ = 0;
  std::vector<ProjectNode*> children_;  // owned, in the order added
  void* options_ = nullptr;  // owned through the callbacks
  const RegistryCallbacks* callbacks_;
  ProjectNames* names_;  // not owned; none for a node outside a registry
  bool holds_names_ = false;
};

// The root of the tree, named " ". Its sub-projects are the root projects,
// which have no parent: searches never cross from one root into another.
class ProjectRegistry : public ProjectNode {
 public:
  ProjectRegistry(PrescanFunction prescan, ParseOptionsFunction parse_options, FreeOptionsFunction free_options,
                  CompareOptionsFunction compare_options);
  ~ProjectRegistry() override;
  // A new root project.
  ProjectNode* NewChild(const char* name) override;

  ProjectNode* CurrentRoot() const { return current_root_; }
  ProjectNode* CurrentProject() const { return current_project_; }

 private:
  friend void ReadProjectDescription(ProjectRegistry* registry, char* text);
  // What one description carries from line to line.
  struct DescriptionState;
  // One line of a description; false when the rest must be skipped.
  bool ApplyLine(char* line, DescriptionState* state);
  // Drops the selections that lie in the node's tree, then deletes it.
  void DeleteProject(ProjectNode* parent, const char* name);
  ProjectNode* ParentFor(char* argument, const char** name);

  RegistryCallbacks callbacks_;
  ProjectNames by_name_;  // every project of the tree, the registry itself not
  ProjectNode* current_root_ = nullptr;
  ProjectNode* current_project_ = nullptr;
};

// Applies a project description: lines of a tag letter, one separator
// character and an argument. The text is cut up in place; nothing of it is
// kept after the call.
void ReadProjectDescription(ProjectRegistry* registry, char* text);
// The path of the file that declares the unit, searched from the current
// project through its sub-projects and its parents; none without a current
// project or when no file declares it. Valid until the registry drops it.
const char* FindUnitFile(ProjectRegistry* registry, const char* unit_name);
// The options record of the first project, in creation order depth-first over
// every root, that lists the file; none when no project lists it or that
// project has no options.
void* FindFileOptions(ProjectRegistry* registry, const char* path);

// Moves whenever a project table of any registry gains or loses an entry (a
// file, or a unit name a file declares). FindUnitFile searches the whole
// tree of the current project's root: a unit name it did not find stays
// unfound while this count and that root stay as they were.
uint64_t ProjectTableChanges();
// The searches FindUnitFile has made, in every registry of the process.
uint64_t UnitFileSearches();
