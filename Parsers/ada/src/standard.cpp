// The predefined package STANDARD.

#include "ada/standard.h"

#include <cstring>

#include "ada/scanner.h"
#include "kit/messages.h"
#include "langmodel/containers.h"
#include "langmodel/declarations.h"

// Filled by EnterFixedIdents when STANDARD is first built, and reset to empty by
// DeleteAdaStandard, so the next build enters its names again.
AdaFixedIdents gAdaIdents{};
AdaPredefined gAdaPredefined{};
// Built by the first BeginAdaParser and shared by every unit begun after it; null before that and
// after DeleteAdaStandard.
SymbolList* gAdaStandardList = nullptr;
// The unit begun last owns these two types through AdoptLiteralTypes; these pointers only let
// later actions such as FullType add compatible types to them.
ModelSymbol* gAdaNumericLitType = nullptr;
ModelSymbol* gAdaStringLitType = nullptr;

AdaCompilationUnit::AdaCompilationUnit() : ModelSymbol(kNoIdent, EmptyPosition(), nullptr) {}

AdaCompilationUnit::~AdaCompilationUnit() {
  delete numeric_;
  delete string_;
}

// Each text is kept as one record in a single string: a kind byte ('f' for a failure, 'm'
// otherwise), the text, then a NUL. Once the count exceeds kMaxMessageTexts, further texts are
// dropped.
void AdaCompilationUnit::AddMessage(const char* text, bool failure) {
  if (message_count_ > kMaxMessageTexts) return;
  ++message_count_;
  messages_ += failure ? 'f' : 'm';
  messages_.append(text);
  messages_ += '\0';
}

// Walks the records in order, stepping over the kind byte, the text and its NUL. For "fA\0mBC\0",
// at 0 it sends failure "A" and moves to 3, then sends message "BC" and moves to 7, which ends the
// loop.
void AdaCompilationUnit::ListMessages() const {
  for (size_t at = 0; at < messages_.size();) {
    const char* text = messages_.c_str() + at + 1;
    if (messages_[at] == 'f') {
      pi_add_failure_message(text);
    } else {
      pi_add_message(text);
    }
    at += 1 + std::strlen(text) + 1;
  }
}

// An old type is deleted only when it is not the one passed in again, so a repeated call with the
// same pointers keeps them alive.
void AdaCompilationUnit::AdoptLiteralTypes(ModelSymbol* numeric, ModelSymbol* string) {
  if (numeric != numeric_) delete numeric_;
  if (string != string_) delete string_;
  numeric_ = numeric;
  string_ = string;
}

namespace {

void EnterFixedIdents() {
  AdaFixedIdents& i = gAdaIdents;
  i.numeric_lit = EnterIdent("_NumericLit_");
  i.string_lit = EnterIdent("_StringLit_");
  i.boolean = EnterIdent("BOOLEAN");
  i.true_ = EnterIdent("TRUE");
  i.false_ = EnterIdent("FALSE");
  i.integer = EnterIdent("INTEGER");
  i.natural = EnterIdent("NATURAL");
  i.positive = EnterIdent("POSITIVE");
  i.delta = EnterIdent("DELTA");
  i.digits = EnterIdent("DIGITS");
  i.character = EnterIdent("CHARACTER");
  i.string = EnterIdent("STRING");
  i.standard = EnterIdent("STANDARD");
  i.exception = EnterIdent("EXCEPTION");
  i.named_number = EnterIdent("_NamedNumber_");
  i.record = EnterIdent("_Record_");
  i.bool_type = EnterIdent("_BoolType_");
  i.enum_type = EnterIdent("_EnumType_");
  i.integer_type = EnterIdent("_IntegerType_");
  i.natural_type = EnterIdent("_NaturalType_");
  i.positive_type = EnterIdent("_PositiveType_");
  i.real_type = EnterIdent("_RealType_");
  i.char_type = EnterIdent("_CharType_");
  i.string_type = EnterIdent("_StringType_");
  i.array_type = EnterIdent("_ArrayType_");
  i.record_type = EnterIdent("_RecordType_");
  i.forward_decl = EnterIdent("_ForwardDecl_");
  i.procedure = EnterIdent("_Procedure_");
  i.function = EnterIdent("_Function_");
  i.private_type = EnterIdent("_PrivateType_");
  i.label = EnterIdent("label");
  i.exception_handler = EnterIdent("exception handler");
}

// A type of STANDARD has no source position and no flags.
ModelSymbol* NewType(Ident name, Ident type_code, ModelSymbol* base) {
  return new TypeSymbol(name, EmptyPosition(), 0, type_code, nullptr, base);
}

// BOOLEAN holds TRUE and FALSE as its literals, and all three also go on the list. NATURAL and
// POSITIVE take INTEGER as their base.
void BuildStandard() {
  EnterFixedIdents();
  const AdaFixedIdents& i = gAdaIdents;
  AdaPredefined& p = gAdaPredefined;
  gAdaStandardList = new SymbolList;
  EnumTypeSymbol* boolean = new EnumTypeSymbol(i.boolean, EmptyPosition(), 0, kNoIdent);
  p.boolean = boolean;
  p.true_ = new EnumLiteralSymbol(i.true_, EmptyPosition());
  p.false_ = new EnumLiteralSymbol(i.false_, EmptyPosition());
  boolean->AddLiteral(p.true_);
  boolean->AddLiteral(p.false_);
  p.integer = NewType(i.integer, i.integer_type, nullptr);
  p.delta = NewType(i.delta, i.real_type, nullptr);
  p.digits = NewType(i.digits, i.real_type, nullptr);
  p.natural = NewType(i.natural, i.natural_type, p.integer);
  p.positive = NewType(i.positive, i.positive_type, p.integer);
  p.string = NewType(i.string, i.string_type, nullptr);
  p.character = NewType(i.character, i.char_type, nullptr);
  // Every entry is hidden, and the list owns it (DeleteAll in DeleteAdaStandard).
  for (ModelSymbol* s : {p.boolean, p.false_, p.true_, p.integer, p.delta, p.digits, p.natural, p.positive, p.string,
                         p.character}) {
    s->AddSymbolFlags(kSymHidden);
    gAdaStandardList->Append(s);
  }
}

}  // namespace

// Every entry of STANDARD is declared in the unit. Each unit then gets its own literal types:
// numeric literals match INTEGER, DELTA, DIGITS, NATURAL and POSITIVE, and string literals match
// STRING.
void BeginAdaParser(AdaCompilationUnit* unit) {
  if (gAdaStandardList == nullptr) BuildStandard();
  for (int k = 0; k <= gAdaStandardList->LastIndex(); ++k) unit->Declare(gAdaStandardList->At(k));

  LiteralTypeSymbol* numeric = new LiteralTypeSymbol(gAdaIdents.numeric_lit);
  LiteralTypeSymbol* string = new LiteralTypeSymbol(gAdaIdents.string_lit);
  numeric->AddSymbolFlags(kSymHidden);
  string->AddSymbolFlags(kSymHidden);
  const AdaPredefined& p = gAdaPredefined;
  for (ModelSymbol* t : {p.integer, p.delta, p.digits, p.natural, p.positive}) numeric->AddCompatibleType(t);
  string->AddCompatibleType(p.string);
  unit->AdoptLiteralTypes(numeric, string);
  gAdaNumericLitType = numeric;
  gAdaStringLitType = string;

  // This resets the offset of the innermost open Ada file to 1 while keeping its columns; with no
  // file open it does nothing.
  BeginScanner();
}

// BOOLEAN is detached from its literals before the list deletes its members, so each literal is
// deleted only once.
void DeleteAdaStandard() {
  if (gAdaStandardList == nullptr) return;
  // TRUE and FALSE are on the list themselves: BOOLEAN must not delete them too.
  gAdaPredefined.boolean->SetLiterals(nullptr);
  gAdaStandardList->DeleteAll();
  delete gAdaStandardList;
  gAdaStandardList = nullptr;
  // Cleared so that a later BeginAdaParser builds STANDARD and its identifiers from scratch.
  gAdaPredefined = AdaPredefined{};
  gAdaIdents = AdaFixedIdents{};
}
