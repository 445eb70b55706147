#include "parse_values.h"

#include <cstring>
#include <deque>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Object.h"

namespace fortran_values {
namespace {

// A text is a node: a leaf holds its characters, any other node up to
// three parts, each a literal or another node's text. Nodes never change
// once they are part of another node (captured), so that a text keeps the
// value its operands had when it was made; a handle names the node its text
// is now.
struct Part {
  const char* literal;  // when node < 0
  size_t length;
  int32_t node;
};

struct Node {
  Part parts[3];
  int count = 0;
  size_t length = 0;
  bool captured = false;
  bool written = false;  // `text` holds the whole text (a leaf's from the start)
  std::string text;
};

// Handles count from 1; texts and objects have handles of their own kind
// (the lowest bit), so that a text handle never reaches an object.
std::vector<int32_t> gTexts;  // the node of each text handle, or a kept text (kKept - index)
// Texts kept where they are (TextOfBytes). Most texts are never asked for
// (a name or a number in an executable statement): such a text becomes a
// node only when one is needed for it, and a literal part of a text made
// from it.
struct Bytes {
  const char* bytes;
  size_t length;
};
std::vector<Bytes> gKept;
constexpr int32_t kKept = -2;
std::deque<Node> gNodes;
std::vector<Object*> gObjects;
long gHeld = 0;
long gLeftAtLastClear = 0;

const std::string kEmpty;

int32_t NewLeaf(std::string text) {
  gNodes.emplace_back();
  Node& leaf = gNodes.back();
  leaf.length = text.size();
  leaf.text = std::move(text);
  leaf.written = true;
  return static_cast<int32_t>(gNodes.size()) - 1;
}

// The entry of a text handle in gTexts, or null for 0 and for anything else.
int32_t* EntryOf(intptr_t handle) {
  if (handle <= 0 || (handle & 1) != 0) return nullptr;
  size_t index = static_cast<size_t>(handle / 2) - 1;
  return index < gTexts.size() ? &gTexts[index] : nullptr;
}

// The node of a text handle (a kept text becomes a leaf now); -1 for 0 and
// for anything else.
int32_t NodeOf(intptr_t handle) {
  int32_t* entry = EntryOf(handle);
  if (entry == nullptr) return -1;
  if (*entry <= kKept) {
    const Bytes& kept = gKept[static_cast<size_t>(kKept - *entry)];
    int32_t leaf = NewLeaf(std::string(kept.bytes, kept.length));
    entry = EntryOf(handle);
    *entry = leaf;
  }
  return *entry;
}

// The kept bytes of a handle, or null.
const Bytes* KeptOf(intptr_t handle) {
  int32_t* entry = EntryOf(handle);
  return entry != nullptr && *entry <= kKept ? &gKept[static_cast<size_t>(kKept - *entry)] : nullptr;
}

intptr_t NewHandle(int32_t node) {
  gTexts.push_back(node);
  return static_cast<intptr_t>(gTexts.size()) * 2;
}

// A node of the parts: literals (empty ones left out) and nodes (-1 for the
// empty text, left out), which become captured.
int32_t NewNode(std::initializer_list<Part> parts) {
  gNodes.emplace_back();
  Node& node = gNodes.back();
  for (const Part& part : parts) {
    if (part.node < 0 && part.length == 0) continue;
    if (part.node >= 0) gNodes[static_cast<size_t>(part.node)].captured = true;
    size_t length = part.node >= 0 ? gNodes[static_cast<size_t>(part.node)].length : part.length;
    // Lengths only bound the first reservation; a text shared many times
    // over may not fit a word.
    node.length = node.length + length < node.length ? static_cast<size_t>(-1) : node.length + length;
    node.parts[node.count++] = part;
  }
  return static_cast<int32_t>(gNodes.size()) - 1;
}

Part Literal(const char* text) { return Part{text, std::strlen(text), -1}; }
Part Inner(int32_t node) { return Part{nullptr, 0, node}; }
// The text of a handle as a part: a kept text as a literal of its bytes
// (an empty one as the empty leaf it stands for, a part as before).
Part PartOf(intptr_t handle) {
  const Bytes* kept = KeptOf(handle);
  if (kept != nullptr && kept->length > 0) return Part{kept->bytes, kept->length, -1};
  return Inner(NodeOf(handle));
}

// The whole text of the node, written once and kept.
const std::string& Written(int32_t id) {
  Node& root = gNodes[static_cast<size_t>(id)];
  if (root.written) return root.text;
  std::string out;
  if (root.length != static_cast<size_t>(-1)) out.reserve(root.length);
  // Depth first over the parts, without recursion: texts nest as deep as
  // the source's parentheses.
  std::vector<std::pair<int32_t, int>> stack{{id, 0}};
  while (!stack.empty()) {
    int32_t at = stack.back().first;
    int part = stack.back().second;
    const Node& node = gNodes[static_cast<size_t>(at)];
    if (node.written && at != id) {
      out += node.text;
      stack.pop_back();
      continue;
    }
    if (part == node.count) {
      stack.pop_back();
      continue;
    }
    ++stack.back().second;
    const Part& p = node.parts[part];
    if (p.node < 0) {
      out.append(p.literal, p.length);
    } else {
      stack.emplace_back(p.node, 0);
    }
  }
  root.text = std::move(out);
  root.written = true;
  return root.text;
}

}  // namespace

intptr_t NewText(std::string text) { return NewHandle(NewLeaf(std::move(text))); }

intptr_t TextOfBytes(const char* bytes, size_t length) {
  gKept.push_back(Bytes{bytes, length});
  return NewHandle(kKept - static_cast<int32_t>(gKept.size() - 1));
}

const std::string& TextOf(intptr_t handle) {
  int32_t node = NodeOf(handle);
  return node < 0 ? kEmpty : Written(node);
}

intptr_t WrapText(const char* before, intptr_t inner, const char* after) {
  Part middle = PartOf(inner);
  return NewHandle(NewNode({Literal(before), middle, Literal(after)}));
}

intptr_t JoinText(intptr_t left, const char* op, intptr_t right) {
  Part right_part = PartOf(right);
  int32_t left_node = NodeOf(left);
  if (left_node < 0) return NewHandle(NewNode({Literal(op), right_part}));
  Node& node = gNodes[static_cast<size_t>(left_node)];
  // A leaf that no other text holds grows in place by a right operand that
  // is a leaf (or kept bytes) no longer than itself (a chain of
  // left-associative operators): a character is so copied only as often as
  // the text it is in doubles. A longer right operand (a chain of "**") is
  // taken as a part instead.
  const Node* right_leaf = right_part.node < 0 ? nullptr : &gNodes[static_cast<size_t>(right_part.node)];
  size_t right_length = right_leaf != nullptr ? right_leaf->length : right_part.length;
  if (node.count == 0 && !node.captured &&
      (right_leaf == nullptr || right_leaf->count == 0) && right_length <= node.length) {
    node.text += op;
    if (right_leaf != nullptr) {
      node.text += right_leaf->text;
    } else {
      node.text.append(right_part.literal != nullptr ? right_part.literal : "", right_part.length);
    }
    node.length = node.text.size();
    return left;
  }
  gTexts[static_cast<size_t>(left / 2) - 1] = NewNode({Inner(left_node), Literal(op), right_part});
  return left;
}

intptr_t Hold(Object* object) {
  if (object == nullptr) return 0;
  gObjects.push_back(object);
  ++gHeld;
  return static_cast<intptr_t>(gObjects.size()) * 2 - 1;
}

namespace {

Object** Slot(intptr_t handle) {
  if (handle <= 0 || (handle & 1) == 0) return nullptr;
  size_t index = static_cast<size_t>(handle + 1) / 2 - 1;
  return index < gObjects.size() ? &gObjects[index] : nullptr;
}

}  // namespace

Object* Peek(intptr_t handle) {
  Object** slot = Slot(handle);
  return slot == nullptr ? nullptr : *slot;
}

Object* Release(intptr_t handle) {
  Object** slot = Slot(handle);
  if (slot == nullptr || *slot == nullptr) return nullptr;
  Object* object = *slot;
  *slot = nullptr;
  --gHeld;
  return object;
}

namespace {

// A list or dictionary owns its elements: they go with it.
void Destroy(Object* object) {
  if (object == nullptr) return;
  object->FreeAll();
  delete object;
}

}  // namespace

void Drop(intptr_t handle) { Destroy(Release(handle)); }

void ClearParseValues() {
  gLeftAtLastClear = gHeld;
  for (Object*& object : gObjects) {
    Destroy(object);
    object = nullptr;
  }
  gObjects.clear();
  gTexts.clear();
  gKept.clear();
  gNodes.clear();
  gHeld = 0;
}

void ReleaseParseValues() {
  std::vector<Object*>().swap(gObjects);
  std::vector<int32_t>().swap(gTexts);
  std::vector<Bytes>().swap(gKept);
  std::deque<Node>().swap(gNodes);
}

long HeldObjects() { return gHeld; }

long ObjectsLeftAtLastClear() { return gLeftAtLastClear; }

}  // namespace fortran_values
