// The actions of expressions, designators and executable statements.

#include "reference_actions.h"

#include "FDerTypeVarRef.h"
#include "FSymbolTable.h"
#include "FVarOrFuncRef.h"
#include "FVariableRef.h"
#include "OrdColl.h"
#include "fortran_designator.h"
#include "kit/idents.h"
#include "parse_values.h"
#include "unit_actions.h"

using fortran_values::Drop;
using fortran_values::Hold;
using fortran_values::NewText;
using fortran_values::ReleaseAs;
using fortran_values::TextOf;

namespace {

FSymbolTable* Table() { return FSymbolTable::Instance(); }

// A name token's value field carries its identifier, so a cast recovers it.
Ident IdentOf(const TokenAttribute& name) { return static_cast<Ident>(name.value); }

// Allocates a new reference on each call, from the name's level, identifier and first position;
// the caller must hand it on, to Hold or to a table call.
FVariableRef* NewVariableRef(const TokenAttribute& name) {
  return new FVariableRef(name.level, IdentOf(name), name.first);
}

// The components of name % tail, innermost first: the tail's own, then the
// tail's name. The tail's holder is deleted; a tail that is gone already (a
// record the repair copied) gives an empty list.
ET_OrdCollection* ComponentsAfter(const FortranRecord& tail) {
  // Release rather than Peek: a second record with the same handle then finds nothing, so the
  // components are taken at most once.
  FortranDesignator* designator = ReleaseAs<FortranDesignator>(tail.handle);
  ET_OrdCollection* list = designator == nullptr ? nullptr : designator->TakeComponents();
  if (list == nullptr) list = NewList();
  // Appended after the tail's own components, so the list ends with the tail's name.
  if (designator != nullptr) AppendToList(list, designator->TakeReference());
  // Frees only the holder, since its reference and components were taken out just above.
  delete designator;
  return list;
}

// The text word of a section subscript that is a range, and of an argument
// or subscript list that holds one.
const char kRange[] = "range";

}  // namespace

// Deletes whatever TakeReference and TakeComponents have not taken, so a designator removed by
// Drop or ClearParseValues frees its parts with it.
FortranDesignator::~FortranDesignator() {
  delete reference;
  DeleteList(components);
}

// Hands the reference to the caller and nulls the field, so the destructor does not free it a
// second time.
FReference* FortranDesignator::TakeReference() {
  FReference* taken = reference;
  reference = nullptr;
  return taken;
}

ET_OrdCollection* FortranDesignator::TakeComponents() {
  ET_OrdCollection* taken = components;
  components = nullptr;
  return taken;
}

// Makes the record a composite expression: no position, level 1, no word, the given text handle,
// and kNoIdent as its value, so IsIntegerLiteral answers false for it.
void ExpressionWithoutValue(FortranRecord& lhs, intptr_t text) {
  lhs.first = 0;
  lhs.last = 0;
  lhs.level = 1;
  lhs.value = kNoIdent;
  lhs.text = nullptr;
  lhs.handle = text;
}

// Writes the scanned number in decimal and enters it as an identifier, keeping the identifier in
// value so that ItemLabel can later take the literal as a label.
void IntegerLiteral(FortranRecord& lhs, const FortranRecord& number) {
  // The digits of the value, as std::to_string writes them.
  char buffer[24];
  char* end = buffer + sizeof buffer;
  char* digits = end;
  long value = static_cast<long>(number.value);
  // Negating in unsigned arithmetic also covers the most negative long, whose magnitude does not
  // fit in a long; for -42 the magnitude is 42.
  unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  // Digits go backward from the buffer's end, so 105 is written as '5', '0', '1'; the do loop
  // still writes "0" for zero. Twenty digits and a sign fit in the 24 bytes.
  do {
    *--digits = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--digits = '-';
  int length = static_cast<int>(end - digits);
  FortranRecord record = number;
  Ident ident = EnterIdent(digits, static_cast<size_t>(length));
  record.value = ident;
  record.text = nullptr;
  // The number's text is its identifier's.
  StringRef ref = IdentStringRef(ident);
  // When the entered identifier's bytes have exactly the digits' length, the text points at those
  // bytes without copying them; otherwise the digits are copied into a new text.
  record.handle = ref != nullptr && StringLength(ref) == static_cast<size_t>(length)
                      ? fortran_values::TextOfBytes(StringBytes(ref), StringLength(ref))
                      : NewText(std::string(digits, static_cast<size_t>(length)));
  lhs = record;
}

// A literal with a kind, such as 3_8, keeps no identifier value: it becomes a plain expression
// whose text is the number, "_", and the kind's text.
void IntegerLiteralWithKind(FortranRecord& lhs, const FortranRecord& number, const FortranRecord& kind) {
  intptr_t text = NewText(NumberText(number) + "_" + TextOf(kind.handle));
  lhs = number;
  ExpressionWithoutValue(lhs, text);
}

// Copies the kind's text from its number or its name, as `number` says, and keeps the kind's other
// fields.
void KindText(FortranRecord& lhs, const FortranRecord& kind, bool number) {
  intptr_t text = Text(number ? NumberText(kind) : NameText(kind));
  lhs = kind;
  lhs.handle = text;
}

// Wraps the operand's text without copying it, so "-" and x give "-x". The result loses the
// operand's value, so a signed literal is no longer taken as a label.
void PrefixedExpression(FortranRecord& lhs, const char* op, const FortranRecord& operand) {
  intptr_t text = fortran_values::WrapText(op, operand.handle, "");
  lhs = operand;
  ExpressionWithoutValue(lhs, text);
}

// JoinText may grow the left text in place and answer left's own handle, so `left` must be an
// operand that this expression consumes and that no later action reads. For example, a, "+" and b
// give "a+b".
void JoinedExpression(FortranRecord& lhs, const FortranRecord& left, const char* op, const FortranRecord& right) {
  intptr_t text = fortran_values::JoinText(left.handle, op, right.handle);
  lhs = left;
  ExpressionWithoutValue(lhs, text);
}

// Wraps the inner text in parentheses, so a+b becomes "(a+b)".
void ParenthesisedExpression(FortranRecord& lhs, const FortranRecord& inner) {
  intptr_t text = fortran_values::WrapText("(", inner.handle, ")");
  lhs = inner;
  ExpressionWithoutValue(lhs, text);
}

// The mark is the address of kRange, which later checks compare as pointers, not characters.
void SubscriptRange(FortranRecord& lhs) { lhs.text = kRange; }

// A list is a range when any of its items is one, and the mark carries forward as items are
// appended: for (1, 2:3, 4) the final 4 still yields a range list.
void SubscriptList(FortranRecord& lhs, const FortranRecord* list, const FortranRecord& item) {
  bool range = item.text == kRange || (list != nullptr && list->text == kRange);
  lhs = item;
  lhs.text = range ? kRange : nullptr;
}

void DataReference(FortranRecord& lhs, const FortranRecord& name, DataReferenceForm form,
                   const FortranRecord* component, const FortranRecord* arguments) {
  // A plain name needs no new text: the text points at its identifier's bytes, and value holds the
  // new reference.
  if (form == kPlainName) {
    // The text is the name's: its identifier's bytes, not copied.
    FortranRecord record = name;
    record.text = nullptr;
    StringRef ref = IdentStringRef(IdentOf(name));
    // A name whose identifier has no string gets the empty text.
    record.handle = ref == nullptr ? Text(std::string()) : TextOfName(StringBytes(ref), StringLength(ref));
    record.value = Hold(NewVariableRef(name));
    lhs = record;
    return;
  }
  std::string text = NameText(name);
  FReference* reference = nullptr;
  switch (form) {
    case kPlainName:
      reference = NewVariableRef(name);
      break;
    case kCalled:
      text += "()";
      reference = new FVarOrFuncRef(name.level, IdentOf(name), name.first, nullptr);
      break;
    case kCalledWithoutArguments:
      text += "()";
      reference = new FVarOrFuncRef(name.level, IdentOf(name), name.first, nullptr);
      static_cast<FVarOrFuncRef*>(reference)->SetWithoutArguments();
      break;
    case kCalledSubstring:
      text += "()()";
      reference = new FVarOrFuncRef(name.level, IdentOf(name), name.first, nullptr);
      break;
    case kCalledComponent:
      text += "()%" + NameText(*component);
      // ComponentsAfter releases the handle of *component, so that record must carry a
      // designator's handle.
      reference = new FVarOrFuncRef(name.level, IdentOf(name), name.first, ComponentsAfter(*component));
      break;
    case kComponent:
      text += "%" + NameText(*component);
      reference = new FDerTypeVarRef(name.level, IdentOf(name), name.first, ComponentsAfter(*component));
      break;
  }
  // An argument list with no range in it cannot be a substring, so the reference is told so.
  if (arguments != nullptr && arguments->text != kRange) static_cast<FVarOrFuncRef*>(reference)->SetNoSubstring();
  FortranRecord record = name;
  record.text = nullptr;
  record.handle = Text(std::move(text));
  // The object goes in value and the text in handle, unlike Designator, which keeps its object in
  // handle.
  record.value = Hold(reference);
  lhs = record;
}

void DataReferenceRead(const FortranRecord& reference) {
  // Releases the reference held in value and passes it to the table as a read (false).
  Table()->AddDataReference(ReleaseAs<FReference>(reference.value), false);
}

namespace {

// The text word of an expression that is a data reference and nothing else:
// its reference is the table's last data reference until the next reduction
// uses the expression (an input/output item may make it written).
const char kDataReferenceOnly[] = "data reference";

// Compares the address of the word, not its characters.
bool IsDataReferenceOnly(const FortranRecord& expr) { return expr.text == kDataReferenceOnly; }

}  // namespace

// The reference is recorded as read at once; the word then lets a later input/output item turn
// that last reference into a write through WriteLastDataReference.
void DataReferenceExpression(FortranRecord& lhs, const FortranRecord& reference) {
  intptr_t text = reference.handle;
  DataReferenceRead(reference);
  lhs = reference;
  ExpressionWithoutValue(lhs, text);
  lhs.text = kDataReferenceOnly;
}

void Designator(FortranRecord& lhs, const FortranRecord& name, bool subscripted, const FortranRecord* tail,
                const FortranRecord* subscripts) {
  // Without a tail, the components are an empty list.
  ET_OrdCollection* components = tail == nullptr ? NewList() : ComponentsAfter(*tail);
  // As in DataReference, subscripts with no range rule out a substring.
  bool noSubstring = subscripts != nullptr && subscripts->text != kRange;
  FortranRecord record = name;
  record.handle = Hold(new FortranDesignator(NewVariableRef(name), components, subscripted, noSubstring));
  lhs = record;
}

// A handle the repair already consumed releases nothing, and then nothing is added.
void DesignatorReference(const FortranRecord& designator, bool write) {
  FortranDesignator* held = ReleaseAs<FortranDesignator>(designator.handle);
  if (held == nullptr) return;
  // The reference and components go to the table, and the emptied holder is deleted.
  Table()->AddVariableRef(held->TakeReference(), held->TakeComponents(), write);
  delete held;
}

void WhileLoop(const FortranRecord& designator) {
  // The designator only carries the word checked here, so its object is deleted, not recorded.
  CheckWords(designator, "WHILE expected", kWhileWord);
  Drop(designator.handle);
}

void Assignment(const FortranRecord& designator) {
  FortranDesignator* held = ReleaseAs<FortranDesignator>(designator.handle);
  if (held == nullptr) return;
  // A subscripted name on the left of "=" may define a statement function, so the table gets the
  // reference together with the record's last position and the substring flag.
  if (held->IsSubscripted()) {
    Table()->AddVarRefOrStmtFct(held->TakeReference(), designator.last, held->IsNoSubstring());
  } else {
    Table()->AddVariableRef(held->TakeReference(), held->TakeComponents(), true);
  }
  delete held;
}

void StatementFunction(const FortranRecord& name) {
  Table()->AddStatementFunction(name.level, IdentOf(name), name.first, name.last);
}

void NameReference(const FortranRecord& name, bool write) {
  Table()->AddVariableRef(NewVariableRef(name), nullptr, write);
}

void SubroutineCall(const FortranRecord& name) { Table()->AddSubroutineRef(name.level, IdentOf(name), name.first, 0); }

void LabelReference(const FortranRecord& label) { Table()->AddLabelRef(label.level, IdentOf(label), label.first); }

// The number is entered as an identifier, so the reference is to the label with the same text.
void AlternateReturn(const FortranRecord& number) {
  std::string text = NumberText(number);
  Table()->AddLabelRef(number.level, EnterIdent(text.c_str(), text.size()), number.first);
}

// The first label makes and holds a new list; later labels append to the same held object through
// Peek, and each record passes its handle up. For example, (10, 20) gives one list holding 10 and
// then 20.
void LabelList(FortranRecord& lhs, const FortranRecord* list, const FortranRecord& label) {
  FortranLabelList::Label entry{label.level, IdentOf(label), label.first};
  intptr_t handle = list == nullptr ? 0 : list->handle;
  FortranLabelList* labels = fortran_values::PeekAs<FortranLabelList>(handle);
  if (labels == nullptr) {
    labels = new FortranLabelList;
    handle = Hold(labels);
  }
  labels->labels.push_back(entry);
  FortranRecord record = label;
  record.handle = handle;
  lhs = record;
}

void LabelListReferences(const FortranRecord& list) {
  FortranLabelList* labels = ReleaseAs<FortranLabelList>(list.handle);
  if (labels == nullptr) return;
  // Each label is referenced in list order, after which the list is deleted.
  for (const FortranLabelList::Label& label : labels->labels) Table()->AddLabelRef(label.level, label.ident, label.first);
  delete labels;
}

namespace {

// A value still carrying an identifier marks a literal from IntegerLiteral; ExpressionWithoutValue
// sets kNoIdent for composite expressions.
bool IsIntegerLiteral(const FortranRecord& expr) { return static_cast<Ident>(expr.value) != kNoIdent; }

// Word lists end with nullptr, which stops HasOneOf.
const char* const kErrWord[] = {"ERR", nullptr};
const char* const kEndWords[] = {"END", "EOR", nullptr};
const char* const kWrittenWords[] = {"IOSTAT", "IOMSG", "SIZE", "NEWUNIT", "IOLENGTH", nullptr};
const char* const kUnitWord[] = {"UNIT", nullptr};
const char* const kFileWord[] = {"FILE", nullptr};
const char* const kIdWord[] = {"ID", nullptr};

bool HasOneOf(const TokenAttribute& name, const char* const* words) {
  for (; *words != nullptr; ++words) {
    if (HasKeywordText(name, *words)) return true;
  }
  return false;
}

void ItemLabel(const FortranRecord& item) {
  // ERR=100 references label 100 only when the item is a bare integer literal.
  if (IsIntegerLiteral(item)) LabelReference(item);
}

// The item's value, a data reference, is written by the statement.
void ItemWritten(const FortranRecord& item, bool onlyCharacter = false) {
  if (IsDataReferenceOnly(item)) Table()->WriteLastDataReference(onlyCharacter);
}

}  // namespace

void LiteralLabelReference(const FortranRecord& expr) { ItemLabel(expr); }

// The specifier's name is matched against the lists in this order, and the first match decides the
// form, which is stored in handle. No name and no value means "*".
void IoItem(FortranRecord& lhs, const FortranRecord* name, const FortranRecord* value) {
  IoItemForm form = kIoPositional;
  if (name != nullptr) {
    form = HasOneOf(*name, kErrWord)        ? kIoErrSpecifier
           : HasOneOf(*name, kEndWords)     ? kIoEndSpecifier
           : HasOneOf(*name, kWrittenWords) ? kIoWrittenSpecifier
           : HasOneOf(*name, kUnitWord)     ? kIoUnitSpecifier
           : HasOneOf(*name, kFileWord)     ? kIoFileSpecifier
           : HasOneOf(*name, kIdWord)       ? kIoIdSpecifier
                                            : kIoOtherSpecifier;
  } else if (value == nullptr) {
    form = kIoStar;
  }
  // "*" (alone or after a name) names no label.
  FortranRecord record = value != nullptr ? *value : name != nullptr ? *name : FortranRecord{};
  // With no value (for "*" or NAME=*), the record is cleared of value and text, so ItemLabel never
  // takes the name as a label.
  if (value == nullptr) ExpressionWithoutValue(record);
  record.handle = form;
  lhs = record;
}

void ControlListItem(FortranRecord& lhs, const FortranRecord& item) {
  if (item.handle == kIoErrSpecifier) ItemLabel(item);
  if (item.handle == kIoWrittenSpecifier) ItemWritten(item);
  lhs = item;
}

void InquireListItem(FortranRecord& lhs, const FortranRecord& item) {
  if (item.handle == kIoErrSpecifier) ItemLabel(item);
  // INQUIRE also returns values through its other specifiers, so a data reference given to one of
  // them is marked written.
  if (item.handle == kIoWrittenSpecifier || item.handle == kIoOtherSpecifier) ItemWritten(item);
  lhs = item;
}

void TransferListItem(FortranRecord& lhs, const FortranRecord* list, const FortranRecord& item, bool write) {
  // The list record's handle counts the positional items so far. In READ(5, 100) X, the 5 makes
  // the count 1 (the unit), and 100 makes it 2 (the format, so label 100 is referenced).
  intptr_t positional = list == nullptr ? 0 : list->handle;
  switch (item.handle) {
    case kIoPositional:
    case kIoStar:
      ++positional;
      // For a write, a first positional item that is a data reference is marked written, character
      // only.
      if (positional == 1 && write) ItemWritten(item, true);
      // The second positional item is the format.
      if (positional == 2 && item.handle == kIoPositional) ItemLabel(item);
      break;
    case kIoErrSpecifier:
    case kIoEndSpecifier:
      ItemLabel(item);
      break;
    case kIoWrittenSpecifier:
    case kIoIdSpecifier:
      ItemWritten(item);
      break;
    case kIoUnitSpecifier:
      if (write) ItemWritten(item, true);
      break;
    default:
      break;
  }
  FortranRecord record = item;
  // The count replaces the form in handle, so the next item's call continues from it.
  record.handle = positional;
  lhs = record;
}
