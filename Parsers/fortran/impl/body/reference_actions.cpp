// The actions of expressions, designators and executable statements.

#include "reference_actions.h"

#include "kit/idents.h"
#include "parse_values.h"

using fortran_values::NewText;
using fortran_values::TextOf;

namespace {

// Texts are joined whole; only the kit cuts them, at its own limit, when a
// record takes them.
intptr_t Text(std::string text) { return text.empty() ? 0 : NewText(std::move(text)); }

std::string DecimalText(const FortranRecord& number) { return std::to_string(static_cast<long>(number.value)); }

}  // namespace

void ExpressionWithoutValue(FortranRecord& lhs, intptr_t text) {
  lhs.first = 0;
  lhs.last = 0;
  lhs.level = 1;
  lhs.value = kNoIdent;
  lhs.text = nullptr;
  lhs.handle = text;
}

void IntegerLiteral(FortranRecord& lhs, const FortranRecord& number) {
  std::string text = DecimalText(number);
  FortranRecord record = number;
  record.value = EnterIdent(text.c_str(), text.size());
  record.text = nullptr;
  record.handle = NewText(std::move(text));
  lhs = record;
}

void IntegerLiteralWithKind(FortranRecord& lhs, const FortranRecord& number, const FortranRecord& kind) {
  intptr_t text = NewText(DecimalText(number) + "_" + TextOf(kind.handle));
  lhs = number;
  ExpressionWithoutValue(lhs, text);
}

void KindText(FortranRecord& lhs, const FortranRecord& kind, bool number) {
  intptr_t text = Text(number ? DecimalText(kind) : NameText(kind));
  lhs = kind;
  lhs.handle = text;
}

void PrefixedExpression(FortranRecord& lhs, const char* op, const FortranRecord& operand) {
  intptr_t text = NewText(op + TextOf(operand.handle));
  lhs = operand;
  ExpressionWithoutValue(lhs, text);
}

void JoinedExpression(FortranRecord& lhs, const FortranRecord& left, const char* op, const FortranRecord& right) {
  intptr_t text = NewText(TextOf(left.handle) + op + TextOf(right.handle));
  lhs = left;
  ExpressionWithoutValue(lhs, text);
}

void ParenthesisedExpression(FortranRecord& lhs, const FortranRecord& inner) {
  intptr_t text = NewText("(" + TextOf(inner.handle) + ")");
  lhs = inner;
  ExpressionWithoutValue(lhs, text);
}

void DataReference(FortranRecord& lhs, const FortranRecord& name, DataReferenceForm form,
                   const FortranRecord* component) {
  std::string text = NameText(name);
  switch (form) {
    case kPlainName:
      break;
    case kCalled:
      text += "()";
      break;
    case kCalledSubstring:
      text += "()()";
      break;
    case kCalledComponent:
      text += "()%" + NameText(*component);
      break;
    case kComponent:
      text += "%" + NameText(*component);
      break;
  }
  FortranRecord record = name;
  record.text = nullptr;
  record.handle = Text(std::move(text));
  lhs = record;
}

void DataReferenceExpression(FortranRecord& lhs, const FortranRecord& reference) {
  intptr_t text = reference.handle;
  lhs = reference;
  ExpressionWithoutValue(lhs, text);
}
