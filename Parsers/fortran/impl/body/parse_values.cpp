#include "parse_values.h"

#include <deque>
#include <vector>

#include "Object.h"

namespace fortran_values {
namespace {

// Handles count from 1; texts and objects have handles of their own kind
// (the lowest bit), so that a text handle never reaches an object.
std::deque<std::string> gTexts;
std::vector<Object*> gObjects;
long gHeld = 0;
long gLeftAtLastClear = 0;

const std::string kEmpty;

}  // namespace

intptr_t NewText(std::string text) {
  gTexts.push_back(std::move(text));
  return static_cast<intptr_t>(gTexts.size()) * 2;
}

const std::string& TextOf(intptr_t handle) {
  if (handle <= 0 || (handle & 1) != 0) return kEmpty;
  size_t index = static_cast<size_t>(handle / 2) - 1;
  return index < gTexts.size() ? gTexts[index] : kEmpty;
}

intptr_t AppendText(intptr_t handle, const std::string& tail) {
  if (handle <= 0 || (handle & 1) != 0 || static_cast<size_t>(handle / 2) > gTexts.size()) return NewText(tail);
  gTexts[static_cast<size_t>(handle / 2) - 1] += tail;
  return handle;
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
  gHeld = 0;
}

long HeldObjects() { return gHeld; }

long ObjectsLeftAtLastClear() { return gLeftAtLastClear; }

}  // namespace fortran_values
