#pragma once

// Texts and objects that the statement grammar's actions make. A record of
// the parse stack holds a handle, never the object: the parse owns what it
// made until an action hands it to the model (Release) or deletes it
// (Drop), and deletes whatever a repair left behind when the parse ends
// (ClearParseValues), so that nothing is lost or deleted twice whichever
// records the repair drops or duplicates.
//
// Texts live for the length of the parse: an action may keep a text on the
// stack while any amount of later text is made. An expression's text is made
// from its operands' texts without copying them (WrapText, JoinText) and is
// written out only when an action asks for it (TextOf), so that a text nested
// to any depth costs time and memory linear in its length.

#include <cstddef>
#include <cstdint>
#include <string>

class Object;

namespace fortran_values {

// Handle 0 is "none": its text is empty and it holds no object.
intptr_t NewText(std::string text);
// A text of bytes that stay as they are for the length of the parse (an
// identifier's text): kept where they are, not copied, until an action
// asks for the text itself.
intptr_t TextOfBytes(const char* bytes, size_t length);
// The text of a handle from NewText; the empty text for 0.
const std::string& TextOf(intptr_t handle);
// A new text: `before`, the text of the handle as it is now, `after` (the
// literals must outlive the parse).
intptr_t WrapText(const char* before, intptr_t inner, const char* after);
// Appends `op` and the text of `right` to the text of the handle `left`,
// which no other record holds (an operand that its expression consumes), and
// answers `left`; for 0, a new text of `op` and `right`'s text. A chain of
// operators so grows one text instead of copying it at every step. `op` must
// outlive the parse.
intptr_t JoinText(intptr_t left, const char* op, intptr_t right);

// Takes ownership of the object; the handle of nullptr is 0.
intptr_t Hold(Object* object);
// The object a handle holds, still owned by the parse (nullptr when
// released, dropped or 0).
Object* Peek(intptr_t handle);
// Hands the object over to the caller (the model): the parse forgets it.
// nullptr when the handle no longer holds one.
Object* Release(intptr_t handle);
// Deletes the object now, if the parse still holds it; a list or a
// dictionary with its elements.
void Drop(intptr_t handle);

template <class T>
T* PeekAs(intptr_t handle) {
  return static_cast<T*>(Peek(handle));
}
template <class T>
T* ReleaseAs(intptr_t handle) {
  return static_cast<T*>(Release(handle));
}

// Deletes every object the parse still holds (lists and dictionaries with
// their elements) and forgets every text.
void ClearParseValues();
// Gives back the room the cleared lists of a parse grew to (after a huge
// file; kit/memory.h). Only between parses.
void ReleaseParseValues();
// Objects still held (for tests of the ownership rules).
long HeldObjects();
// Objects that the last ClearParseValues found still held: those that
// repairs left on the stacks (none after a file without syntax errors).
long ObjectsLeftAtLastClear();

}  // namespace fortran_values
