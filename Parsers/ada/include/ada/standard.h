#pragma once

// The predefined package STANDARD: the types every unit sees without naming
// it, the fixed identifiers the parser's actions use as type codes and type
// texts, and the two pseudo-types that literals resolve to.

#include <string>

#include "kit/idents.h"
#include "langmodel/scopes.h"

class SymbolList;

// The compilation unit of one Ada file. It owns the literal pseudo-types of
// the parse that made it: names in the unit resolve to them for as long as the
// unit lives (in the unit cache too), so they go with the unit.
class AdaCompilationUnit : public CompilationUnitSymbol {
 public:
  AdaCompilationUnit();
  ~AdaCompilationUnit() override;
  // Takes both; any held before are deleted.
  void AdoptLiteralTypes(ModelSymbol* numeric, ModelSymbol* string);
  ModelSymbol* NumericLiteralType() const { return numeric_; }
  ModelSymbol* StringLiteralType() const { return string_; }

  // The message-list texts that the file's parse gave about the file, when
  // its messages were routed ("-E"): a request of the file answered from the
  // cache lists them as the parse did.

  // Starts keeping: the texts of the parse that makes the unit follow.
  void KeepMessages() { messages_kept_ = true; }
  // Whether the parse kept its texts; a unit made without is parsed again
  // for a request that lists them.
  bool MessagesKept() const { return messages_kept_; }
  // Keeps a text (failure: one that pi_add_failure_message adds), up to one
  // more than a message list shows (the one that makes the list end with
  // its overflow note).
  void AddMessage(const char* text, bool failure);
  // Lists the kept texts in the request's message list, in their order.
  void ListMessages() const;

 private:
  // Each text as a flag ('f' failure, 'm' other), the text and a NUL: a
  // cache of many units with many texts holds them in one block each.
  std::string messages_;
  int message_count_ = 0;
  bool messages_kept_ = false;
  ModelSymbol* numeric_ = nullptr;
  ModelSymbol* string_ = nullptr;
};

// Identifiers entered when the standard list is built; valid for one cycle.
struct AdaFixedIdents {
  Ident numeric_lit, string_lit;
  Ident boolean, true_, false_;
  Ident integer, natural, positive;
  Ident delta, digits;
  Ident character, string;
  Ident standard, exception;
  Ident named_number, record, bool_type, enum_type, integer_type, natural_type, positive_type, real_type,
      char_type, string_type, array_type, record_type, forward_decl, procedure, function, private_type;
  Ident label, exception_handler;
};

// The predefined symbols, owned through the standard list.
struct AdaPredefined {
  ModelSymbol* boolean;
  ModelSymbol* true_;
  ModelSymbol* false_;
  ModelSymbol* integer;
  ModelSymbol* delta;
  ModelSymbol* digits;
  ModelSymbol* natural;
  ModelSymbol* positive;
  ModelSymbol* string;
  ModelSymbol* character;
};

extern AdaFixedIdents gAdaIdents;
extern AdaPredefined gAdaPredefined;
// BOOLEAN, FALSE, TRUE, INTEGER, DELTA, DIGITS, NATURAL, POSITIVE, STRING,
// CHARACTER; none until the first parse of a cycle.
extern SymbolList* gAdaStandardList;
// The literal pseudo-types of the parse in progress (owned by its unit).
extern ModelSymbol* gAdaNumericLitType;
extern ModelSymbol* gAdaStringLitType;

// Start of the parse of a file into `unit`: builds the standard list when the
// cycle has none yet, makes its symbols visible in the unit (without making
// them members), gives the unit its literal pseudo-types, and starts the
// scanner's offsets again.
void BeginAdaParser(AdaCompilationUnit* unit);

// End of a cycle: deletes the predefined symbols and the standard list. The
// caller resets the identifier table and string memory afterwards; units that
// saw the list must be gone before.
void DeleteAdaStandard();
