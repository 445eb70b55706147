/*
 * Builds the parser's semantic records (FortranRecord) for types, selectors, lists, attributes,
 * generic names, USE renames and IMPLICIT items, and hands finished declarations and program units
 * to the FSymbolTable singleton. A record's words change meaning with its kind: the handle holds a
 * text or an object from fortran_values, and value, first, last and text carry Idents, bit masks,
 * ranks or markers as each builder's comment says. Lists and dictionaries are built first
 * (StartList, then AppendTo or PrependTo; StartRenames, then AddRename). A later model call takes
 * the object back with ReleaseAs, or Drop discards it. Positions come from token attributes.
 */
#include "unit_actions.h"


#include "Dictionary.h"
#include "FIdent.h"
#include "FImplicitType.h"
#include "FSymbolTable.h"
#include "FVariable.h"
#include "OrdColl.h"
#include "fortran_token_layer.h"
#include "kit/idents.h"
#include "parse_values.h"

using fortran_values::Drop;
using fortran_values::Hold;
using fortran_values::Release;
using fortran_values::ReleaseAs;
using fortran_values::TextOf;

namespace {

// The longest text the kit passes on; longer texts are cut here, whole
// otherwise.
constexpr size_t kMaxText = 65535;

// Every model call goes through this one shared symbol table instance.
FSymbolTable* Table() { return FSymbolTable::Instance(); }

// The type's text as built here, such as "INTEGER(KIND=4)" or "CHARACTER*10", is what the box is
// made from.
FTypeBox BoxOf(const FortranRecord& type) { return FTypeBox::Of(TextOf(type.handle).c_str()); }

// A name token's value word holds its Ident.
Ident IdentOf(const TokenAttribute& name) { return static_cast<Ident>(name.value); }

FortranRecord Empty() { return FortranRecord{}; }

const std::string& TextOfRecord(const FortranRecord& record) { return TextOf(record.handle); }

}  // namespace

// The fixed-form scanner ends names at their last character but other
// tokens (keywords, punctuation, the end of the file) one after it; the
// model's extents end at the last character in both forms.
TokenAttribute KeywordExtent(const TokenAttribute& word) {
  TokenAttribute at = word;
  // Example: a fixed-form keyword scanned with first 10 and last 13 becomes 10..12. A token whose
  // last equals its first is left as it is, and free-form extents are never changed.
  if (!gFreeForm && at.last > at.first) at.last -= 1;
  return at;
}

// ---- texts -------------------------------------------------------------

intptr_t Text(std::string text) {
  // A 70000-character text keeps only its first 65535 characters.
  if (text.size() > kMaxText) text.resize(kMaxText);
  return fortran_values::NewText(std::move(text));
}

intptr_t TextOfName(const char* bytes, size_t length) {
  // The byte count is capped the same way, before the text is made.
  return fortran_values::TextOfBytes(bytes, length > kMaxText ? kMaxText : length);
}

// The integer constant's value word printed in decimal, so a length of 4 gives "4".
std::string NumberText(const TokenAttribute& number) { return std::to_string(static_cast<long>(number.value)); }

FortranRecord TypeKeyword(const FortranRecord& keyword, const char* text) { return TypeText(keyword, text); }

FortranRecord TypeText(const FortranRecord& first, std::string text) {
  // The keyword's level and extent stay; only the handle gets the new text.
  FortranRecord type = first;
  type.handle = Text(std::move(text));
  return type;
}

FortranRecord JoinTypeText(const FortranRecord& keyword, const FortranRecord& selector) {
  // No separator is put between the parts: "INTEGER" and "(KIND=4)" give "INTEGER(KIND=4)".
  return TypeText(keyword, TextOfRecord(keyword) + TextOfRecord(selector));
}

FortranRecord StarTypeText(const FortranRecord& keyword, const std::string& length) {
  // "CHARACTER" and "10" give "CHARACTER*10".
  return TypeText(keyword, TextOfRecord(keyword) + "*" + length);
}

// ---- selectors -----------------------------------------------------------

// A selector item keeps its value's text in the handle ("*" for a star, which
// no expression's text is); a named item is its name's token, an unnamed one
// has no Ident.
FortranRecord ValueItem(const FortranRecord& expr) {
  // Starting from an empty record leaves the value word 0, which marks the item as unnamed.
  FortranRecord item = Empty();
  item.handle = Text(TextOfRecord(expr));
  return item;
}

FortranRecord StarItem(const FortranRecord& star) {
  FortranRecord item = star;
  // The value word is cleared so that Named is false for a bare star.
  item.value = 0;
  item.handle = Text("*");
  return item;
}

FortranRecord NamedItem(const FortranRecord& name, const FortranRecord& expr) {
  // The name's token is kept, so its nonzero Ident in the value word marks the item as named.
  FortranRecord item = name;
  item.handle = Text(TextOfRecord(expr));
  return item;
}

FortranRecord NamedStarItem(const FortranRecord& name) {
  FortranRecord item = name;
  item.handle = Text("*");
  return item;
}

namespace {

// Named and Star read back the two marks set by the item builders: a nonzero Ident, and a text of
// exactly "*".
bool Named(const FortranRecord& item) { return item.value != 0; }
bool Star(const FortranRecord& item) { return TextOfRecord(item) == "*"; }
bool NamedValue(const FortranRecord& item) { return Named(item) && !Star(item); }
bool NamedStar(const FortranRecord& item) { return Named(item) && Star(item); }

// The item as written: name=value or the value.
std::string ItemText(const FortranRecord& item) {
  // KIND=8 gives "KIND=8"; an unnamed 8 gives "8".
  return Named(item) ? NameText(item) + "=" + TextOfRecord(item) : TextOfRecord(item);
}

void ExpectWord(const FortranRecord& item, const char* word) {
  // A wrong keyword is only reported, and the caller still builds its selector.
  if (!HasKeywordText(item, word)) ReportAt(item, (std::string(word) + " expected").c_str());
}

FortranRecord Selector(std::string text) {
  FortranRecord selector = Empty();
  selector.handle = Text(std::move(text));
  return selector;
}

}  // namespace

// The item is put in parentheses as written, for example "(KIND=4)" or "(4)".
FortranRecord KindSelector(const FortranRecord& item) { return Selector("(" + ItemText(item) + ")"); }

FortranRecord CharacterSelector(const FortranRecord& item) {
  // A named star must be LEN and is written out as "(LEN=*)". An unnamed star falls through and
  // gives "(*)".
  if (NamedStar(item)) {
    ExpectWord(item, "LEN");
    return Selector("(LEN=*)");
  }
  // A named value under any other keyword is reported but kept as written.
  if (NamedValue(item) && !HasKeywordText(item, "LEN") && !HasKeywordText(item, "KIND")) {
    ReportAt(item, "LEN or KIND expected");
  }
  return Selector("(" + ItemText(item) + ")");
}

FortranRecord CharacterSelector(const FortranRecord& first, const FortranRecord& second) {
  const std::string& one = TextOfRecord(first);
  const std::string& two = TextOfRecord(second);
  // Two named values are put in LEN, KIND order: KIND=1, LEN=10 gives "(LEN=10,KIND=1)". If
  // neither order matches, the error is reported and the first item's value is taken as the
  // length.
  if (NamedValue(first) && NamedValue(second)) {
    bool kind_len = HasKeywordText(first, "KIND") && HasKeywordText(second, "LEN");
    bool len_kind = HasKeywordText(first, "LEN") && HasKeywordText(second, "KIND");
    if (!len_kind && !kind_len) ReportAt(first, "LEN, KIND or KIND, LEN expected");
    return Selector("(LEN=" + (kind_len ? two : one) + ",KIND=" + (kind_len ? one : two) + ")");
  }
  // KIND=k, LEN=* keeps KIND first: "(KIND=k,LEN=*)".
  if (NamedValue(first) && NamedStar(second)) {
    ExpectWord(first, "KIND");
    ExpectWord(second, "LEN");
    return Selector("(KIND=" + one + ",LEN=*)");
  }
  // In the remaining cases the first item is positional or LEN=*, and a named second item must be
  // KIND. For example, 10 and KIND=1 give "(10,KIND=1)", and 10 and 1 give "(10,1)".
  if (NamedStar(first)) ExpectWord(first, "LEN");
  if (Named(second)) ExpectWord(second, "KIND");
  std::string head = NamedStar(first) ? "LEN=*" : one;
  return Selector("(" + head + (Named(second) ? ",KIND=" : ",") + two + ")");
}

// Three length forms: "(expr)", "(*)", and a bare number that StarTypeText puts after the "*".
FortranRecord ParenthesizedLength(const FortranRecord& expr) { return Selector("(" + TextOfRecord(expr) + ")"); }

FortranRecord StarLength() { return Selector("(*)"); }

FortranRecord NumberLength(const FortranRecord& number) { return Selector(NumberText(number)); }

// ---- lists -------------------------------------------------------------

FortranRecord StartList(intptr_t element) {
  // A zero element, or one that gives back no object, still yields an empty list; BoundDummies
  // relies on this with StartList(0).
  ET_OrdCollection* list = NewList();
  if (Object* object = Release(element)) AppendToList(list, object);
  FortranRecord record = Empty();
  record.handle = Hold(list);
  return record;
}

FortranRecord AppendTo(const FortranRecord& list, intptr_t element) {
  // The record is returned unchanged and the collection grows in place. If the handle holds no
  // collection, the element is discarded instead.
  auto* collection = fortran_values::PeekAs<ET_OrdCollection>(list.handle);
  if (collection == nullptr) {
    Drop(element);
  } else if (Object* object = Release(element)) {
    AppendToList(collection, object);
  }
  return list;
}

FortranRecord PrependTo(const FortranRecord& list, intptr_t element) {
  auto* collection = fortran_values::PeekAs<ET_OrdCollection>(list.handle);
  if (collection == nullptr) {
    Drop(element);
  } else if (Object* object = Release(element)) {
    // Same as AppendTo, but the element goes in front of the others.
    collection->AddFirst(object);
  }
  return list;
}

intptr_t NewVariable(const TokenAttribute& name, int rank) {
  // The variable gets the name's level, Ident and extent; the rank is set only when it is nonzero.
  auto* variable = new FVariable(name.level, IdentOf(name), name.first, name.last, 0, 0);
  if (rank != 0) variable->SetRank(rank);
  return Hold(variable);
}

intptr_t NewAlternateReturn(const TokenAttribute& star) {
  // An alternate-return star becomes a variable with no Ident, at the star's extent.
  return Hold(new FVariable(star.level, kNoIdent, star.first, star.last, 0, 0));
}

intptr_t NewArrayVariable(const TokenAttribute& name, const FortranRecord& array_spec) {
  // The spec's dimension count becomes the rank. TakeRank discards the spec's list of bound
  // variables.
  intptr_t variable = NewVariable(name);
  fortran_values::PeekAs<FVariable>(variable)->SetRank(TakeRank(array_spec));
  return variable;
}

// ---- array specs and attributes ------------------------------------------

FortranRecord ExpressionBound(const FortranParse& ctx) {
  // recent_code[0] is the last token read and recent_code[1] the one before it. In A(N, M), at the
  // comma these are N and "(", so the bound is the variable N. In A(N+1) the last token is not a
  // name, and no variable is made.
  FortranRecord bound = Empty();
  // The bound is a bare name when the name is the only token between the
  // separator before it and the one the parse looks at.
  bool separated = ctx.token == T_Comma || ctx.token == T_RParen;
  bool after_separator = ctx.recent_code[1] == T_LParen || ctx.recent_code[1] == T_Comma;
  if (separated && after_separator && ctx.recent_code[0] == T_name) bound.handle = NewVariable(ctx.recent[0]);
  return bound;
}

// A bound with no variable of its own.
FortranRecord OtherBound() { return Empty(); }

FortranRecord FirstBound(const FortranRecord& bound) {
  // The first word counts dimensions; it starts at 1 here. A list is made only when the bound
  // holds a variable.
  FortranRecord spec = bound.handle != 0 ? StartList(bound.handle) : Empty();
  spec.first = 1;
  return spec;
}

FortranRecord NextBound(const FortranRecord& spec, const FortranRecord& bound) {
  FortranRecord next = spec;
  // Example A(N, 3, M): FirstBound gives count 1 and list [N]; the 3 raises the count to 2 and
  // leaves the list alone; M gives count 3 and list [N, M].
  next.first += 1;
  if (bound.handle == 0) return next;
  // When a named bound comes after unnamed ones, as in A(3, N), its list is started here.
  if (next.handle == 0) {
    FortranRecord list = StartList(bound.handle);
    next.handle = list.handle;
    return next;
  }
  return AppendTo(next, bound.handle);
}

FortranRecord BoundDummies(const FortranRecord& array_spec) {
  // A function's dummy list is always a list, and it is empty when no bound named a variable.
  return array_spec.handle != 0 ? array_spec : StartList(0);
}

int TakeRank(const FortranRecord& array_spec) {
  // The bound list is discarded here, so the spec's handle must not be used after this call.
  Drop(array_spec.handle);
  return array_spec.first;
}

FortranRecord AttributeSet(uint32_t bits, int rank) {
  FortranRecord set = Empty();
  // Attribute bits go in the value word and the rank in the first word.
  set.value = static_cast<intptr_t>(bits);
  set.first = rank;
  return set;
}

FortranRecord JoinAttributes(const FortranRecord& set, const FortranRecord& more) {
  // Bits are ORed together and ranks added; only DIMENSION contributes a rank.
  return AttributeSet(static_cast<uint32_t>(set.value | more.value), set.first + more.first);
}

FortranRecord DimensionAttribute(const FortranRecord& array_spec) { return AttributeSet(0, TakeRank(array_spec)); }

FortranRecord Intent(const TokenAttribute& word) {
  CheckIntent(word);
  // IN gives 0x100 and OUT gives 0x200; any other accepted word gives 0x300, both bits together.
  if (IsKeyword(word, KW_IN)) return AttributeSet(0x100, 0);
  if (IsKeyword(word, KW_OUT)) return AttributeSet(0x200, 0);
  return AttributeSet(0x300, 0);
}

FortranRecord Intent(const TokenAttribute& first, const TokenAttribute& second) {
  CheckIntent(first, second);
  // Two intent words are checked and always give the combined bits 0x300.
  return AttributeSet(0x300, 0);
}

FortranRecord PointerComponentAttribute(const TokenAttribute& name) {
  // The name is checked against POINTER, and the pointer bit is set with no rank.
  CheckKeyword(name, KW_POINTER);
  return AttributeSet(cFVarPointer, 0);
}

FortranRecord DimensionComponentAttribute(const TokenAttribute& name, const FortranRecord& array_spec) {
  CheckKeyword(name, KW_DIMENSION);
  return DimensionAttribute(array_spec);
}

FortranRecord Declared(const FortranRecord& entities, const FortranRecord& attributes) {
  // The attribute set's bits and rank stay, and the entity list takes the handle; DeclareVariables
  // reads all three.
  FortranRecord rest = attributes;
  rest.handle = entities.handle;
  return rest;
}

FortranRecord Declared(const FortranRecord& entities) { return Declared(entities, AttributeSet(0, 0)); }

// ---- model calls ---------------------------------------------------------

void DeclareVariables(const FortranRecord& type, const FortranRecord& rest) {
  // The list is taken back from the record. With no list nothing is declared, and the type
  // record's first word is passed on last.
  ET_OrdCollection* list = ReleaseAs<ET_OrdCollection>(rest.handle);
  if (list == nullptr) return;
  Table()->DeclareVariables(BoxOf(type), static_cast<uint32_t>(rest.value), rest.first, list, type.first);
}

void DeclareComponents(const FortranRecord& type, const FortranRecord& attributes, const FortranRecord& components) {
  ET_OrdCollection* list = ReleaseAs<ET_OrdCollection>(components.handle);
  if (list == nullptr) return;
  // The argument order differs from DeclareVariables: the rank comes before the bits here.
  Table()->DeclareComponents(BoxOf(type), attributes.first, static_cast<uint32_t>(attributes.value), list);
}

void BeginMainProgram(const TokenAttribute& name) {
  // Each Begin call passes the level, the Ident and the extent of the unit's name.
  Table()->BeginMainProgram(name.level, IdentOf(name), name.first, name.last);
}

void BeginImplicitMainProgram(const TokenAttribute& statement_end) {
  // A main program with no PROGRAM statement is placed at the first statement's end token.
  Table()->BeginImplicitMainProgram(statement_end.level, statement_end.first);
}

void BeginModule(const TokenAttribute& name) { Table()->BeginModule(name.level, IdentOf(name), name.first, name.last); }

void BeginBlockData(const TokenAttribute& name) {
  Table()->BeginBlockData(name.level, IdentOf(name), name.first, name.last);
}

void BeginUnnamedBlockData(const TokenAttribute& data) {
  // An unnamed BLOCK DATA has no Ident, and both ends of its extent are the DATA keyword's last
  // position.
  Table()->BeginBlockData(data.level, kNoIdent, data.last, data.last);
}

void BeginSubroutine(const TokenAttribute& name, const FortranRecord& dummies) {
  // The dummy list is taken from the record and given to the table.
  Table()->BeginSubroutine(name.level, IdentOf(name), ReleaseAs<ET_OrdCollection>(dummies.handle), name.first,
                           name.last);
}

void EntryDummies(const FortranRecord& dummies) {
  Table()->AddEntryDummies(ReleaseAs<ET_OrdCollection>(dummies.handle));
}

// The record of a function's name: the name's token, its dummy list in the
// handle and the result name's Ident in the text word.
FortranRecord FunctionRest(const TokenAttribute& name, const FortranRecord& dummies, const FortranRecord& result) {
  FortranRecord rest = Empty();
  static_cast<TokenAttribute&>(rest) = name;
  rest.handle = dummies.handle;
  // The text field carries the result name's Ident, not a string; BeginFunction reads it back with
  // a cast.
  rest.text = reinterpret_cast<const char*>(result.value);
  return rest;
}

namespace {

// The text word of a TypedNameWithList record that holds a declared array.
const char kDeclaredArray[] = "declared array";

}  // namespace

FortranRecord TypedNameWithList(FortranParse& ctx, TokenAttribute* name, const FortranRecord& array_spec,
                                const FortranRecord& result) {
  // Only where a unit begins: after CONTAINS or in an interface block the
  // statement stays a FUNCTION statement that lacks its keyword.
  TokenAttribute probe = *name;
  // The copy keeps SplitFunctionPrefix from changing the name here. A type followed by name(list)
  // is read as an array declaration only at a unit's start, with no RECURSIVE, no RESULT and no
  // FUNCTION glued to the name's front.
  bool unit_start = Table()->ActParsingUnit() == nullptr;
  if (unit_start && !ctx.recursive && result.value == kNoIdent && !SplitFunctionPrefix(&probe)) {
    FortranRecord declared = StartList(NewArrayVariable(*name, array_spec));
    // The marker is compared by address in BeginFunction, not by its characters.
    declared.text = kDeclaredArray;
    return declared;
  }
  FunctionNameAfterType(ctx, name);
  return FunctionRest(*name, BoundDummies(array_spec), result);
}

void BeginFunction(const FortranRecord& rest, const FortranRecord* type) {
  // A declared array is declared with the type if there is one; otherwise its list is discarded.
  if (rest.text == kDeclaredArray) {
    if (type != nullptr)
      DeclareVariables(*type, Declared(rest));
    else
      Drop(rest.handle);
    return;
  }
  // The Ident comes back out of the text field, and 0 is passed as kNoIdent.
  Ident result = static_cast<Ident>(reinterpret_cast<intptr_t>(rest.text));
  Table()->BeginFunction(rest.level, IdentOf(rest), type != nullptr ? BoxOf(*type) : FTypeBox(),
                         ReleaseAs<ET_OrdCollection>(rest.handle), result != 0 ? result : kNoIdent, rest.first,
                         rest.last);
}

FortranRecord ResultName(const TokenAttribute* inner) {
  FortranRecord result = Empty();
  // With no RESULT clause the value word is kNoIdent.
  result.value = inner != nullptr ? inner->value : kNoIdent;
  return result;
}

void EndMainProgram(const TokenAttribute& last_word) { Table()->EndMainProgram(last_word.last); }
void EndModule(const TokenAttribute& last_word) { Table()->EndModule(last_word.last); }
void EndBlockData(const TokenAttribute& last_word) { Table()->EndBlockData(last_word.last); }
void EndSubroutine(const TokenAttribute& last_word) { Table()->EndSubroutine(last_word.last); }
void EndFunction(const TokenAttribute& last_word) { Table()->EndFunction(last_word.last); }

void BeginInterface(const TokenAttribute& keyword_or_name, bool named) {
  const TokenAttribute& at = keyword_or_name;
  // An unnamed interface gets kNoIdent and the keyword's extent.
  Table()->BeginInterface(at.level, named ? IdentOf(at) : kNoIdent, at.first, at.last);
}

void EndInterface(const TokenAttribute& keyword) { Table()->EndInterface(keyword.last); }

void BeginDerivedType(const TokenAttribute& name, bool is_private) {
  Table()->BeginDerivedTypeDef(name.level, IdentOf(name), name.first, name.last, is_private);
}

FortranRecord AccessWord(bool is_private) {
  FortranRecord access = Empty();
  // A value of 1 marks PRIVATE and 0 marks PUBLIC.
  access.value = is_private ? 1 : 0;
  return access;
}

void EndDerivedType(const TokenAttribute& last_word) { Table()->EndDerivedTypeDef(last_word.last); }

void SetDefaultAccess(const TokenAttribute& keyword, bool is_private) {
  Table()->SetDefaultAccess(keyword.level, keyword.first, is_private);
}

void DeclareAccess(const TokenAttribute& keyword, bool is_private, const FortranRecord& names) {
  ET_OrdCollection* list = ReleaseAs<ET_OrdCollection>(names.handle);
  if (list == nullptr) return;
  Table()->DeclareAccess(keyword.level, keyword.first, is_private, list);
}

void CheckGluedProcedure(const TokenAttribute& name) {
  static const char kProcedure[] = "PROCEDURE";
  const size_t length = sizeof kProcedure - 1;
  std::string text = NameText(name);
  // This is accepted only in fixed form, where blanks are ignored, so that a name such as
  // PROCEDUREFOO begins with the keyword followed by more characters. In free form the error is
  // always reported.
  bool glued = !gFreeForm && text.size() > length && EqualsIgnoringCase(text.data(), length, kProcedure);
  if (!glued) ReportAt(name, "PROCEDURE expected");
}

// ---- generic names -------------------------------------------------------

FortranRecord OperatorText(const FortranRecord& token, const char* text) {
  FortranRecord op = token;
  // The operator's token keeps its position, and the handle takes the given text.
  op.handle = Text(text);
  return op;
}

FortranRecord DefinedOperatorText(const FortranRecord& token) {
  FortranRecord op = token;
  // A defined operator's text is its name's text.
  op.handle = Text(NameText(token));
  return op;
}

namespace {

FortranRecord Generic(const FortranRecord& keyword, const std::string& upper, const std::string& inner,
                      const TokenAttribute& close) {
  std::string word = upper;
  // The conversion subtracts 'A' from each character, so it relies on the words being all
  // capitals, as "OPERATOR" and "ASSIGNMENT" are. In case mode 1, OPERATOR with + becomes
  // "operator(+)".
  if (gDialect.case_mode == 1) {
    for (char& c : word) c = static_cast<char>(c - 'A' + 'a');
  }
  std::string text = word + "(" + inner + ")";
  if (text.size() > kMaxText) text.resize(kMaxText);
  FortranRecord generic = keyword;
  // The whole generic spelling becomes one Ident. Its extent runs to the closing parenthesis, and
  // it has no handle.
  generic.value = EnterIdent(text.c_str(), text.size());
  generic.last = close.last;
  generic.handle = 0;
  return generic;
}

}  // namespace

FortranRecord GenericOperator(const FortranRecord& keyword, const std::string& op, const TokenAttribute& close) {
  CheckKeyword(keyword, KW_OPERATOR);
  return Generic(keyword, "OPERATOR", op, close);
}

FortranRecord GenericAssignment(const FortranRecord& keyword, const TokenAttribute& close) {
  CheckKeyword(keyword, KW_ASSIGNMENT);
  return Generic(keyword, "ASSIGNMENT", "=", close);
}

// The generic name is wrapped as an FIdent at the keyword's level.
intptr_t NewGenericIdent(const FortranRecord& generic) { return Hold(new FIdent(generic.level, IdentOf(generic))); }

// ---- USE -----------------------------------------------------------------

// A pair's record: the local name's Ident and level in the value and level
// words, the module's name's in the first and last words.
FortranRecord RenamePair(const TokenAttribute& local, const TokenAttribute& used) {
  FortranRecord pair = Empty();
  pair.value = local.value;
  pair.level = local.level;
  // The used name's Ident is narrowed into the 32-bit first word.
  pair.first = static_cast<int32_t>(used.value);
  pair.last = used.level;
  return pair;
}

namespace {

void PutPair(ET_Dictionary* dictionary, const FortranRecord& pair) {
  // The dictionary maps the local name to the used name, each as an FIdent with its own level.
  DictionaryPut(dictionary, new FIdent(pair.level, static_cast<Ident>(pair.value)),
                new FIdent(pair.last, static_cast<Ident>(pair.first)));
}

}  // namespace

FortranRecord StartRenames(const FortranRecord& pair) {
  ET_Dictionary* dictionary = NewDictionary();
  PutPair(dictionary, pair);
  FortranRecord record = Empty();
  record.handle = Hold(dictionary);
  return record;
}

FortranRecord AddRename(const FortranRecord& dictionary, const FortranRecord& pair) {
  // If no dictionary is held, the pair is not added.
  if (auto* held = fortran_values::PeekAs<ET_Dictionary>(dictionary.handle)) PutPair(held, pair);
  return dictionary;
}

void AddUse(const TokenAttribute& module, bool only, const FortranRecord* renames) {
  // Without renames no dictionary is passed; ONLY is passed as a flag either way.
  ET_Dictionary* dictionary = renames != nullptr ? ReleaseAs<ET_Dictionary>(renames->handle) : nullptr;
  Table()->AddUseSpecification(module.level, IdentOf(module), module.first, only, dictionary);
}

// ---- specification statements ------------------------------------------

void DeclareAttribute(const TokenAttribute& name, uint32_t bits, int rank) {
  Table()->DeclareAttribute(name.level, IdentOf(name), name.first, name.last, bits, rank);
}

void DeclareAttributeList(const FortranRecord& names, uint32_t bits) {
  ET_OrdCollection* list = ReleaseAs<ET_OrdCollection>(names.handle);
  // Without a list no attribute is declared.
  if (list != nullptr) Table()->DeclareAttributeList(list, bits);
}

void DropList(const FortranRecord& list) { Drop(list.handle); }

void BeginBlankCommon(const TokenAttribute& first, const TokenAttribute& last) {
  // A blank common block has no Ident and spans from the first token to the last.
  Table()->BeginCommonBlock(first.level, kNoIdent, first.first, last.last);
}

void BeginCommonBlock(const TokenAttribute& name) {
  Table()->BeginCommonBlock(name.level, IdentOf(name), name.first, name.last);
}

void AddCommonVariable(const TokenAttribute& name, int rank) {
  // The 0 goes in the same place as in NewVariable's call; the rank follows it.
  Table()->AddCommonVariable(name.level, IdentOf(name), name.first, name.last, 0, rank);
}

void EndCommonBlock(const TokenAttribute& last_object) { Table()->EndCommonBlock(last_object.last); }

// ---- IMPLICIT --------------------------------------------------------------

// An item's record: its text in the handle, the letters it stands for (a
// mask of FImplicitType) in the value word.
namespace {

FortranRecord LetterItem(std::string text, char first, char last) {
  // The item's text is kept, and the value word holds the FImplicitType mask of the letters from
  // first to last.
  FortranRecord item = ImplicitItem(std::move(text));
  FImplicitType letters;
  letters.AddLetters(first, last);
  item.value = static_cast<intptr_t>(letters.GetMask());
  return item;
}

// Empty text gives '\0' rather than reading past the end.
char FirstLetter(const std::string& text) { return text.empty() ? '\0' : text[0]; }

}  // namespace

FortranRecord ImplicitLetter(const TokenAttribute& name) {
  std::string text = NameText(name);
  // Only the name's first character counts: "A" stands for A through A.
  char letter = FirstLetter(text);
  return LetterItem(std::move(text), letter, letter);
}

FortranRecord ImplicitRange(const TokenAttribute& first, const TokenAttribute& last) {
  std::string one = NameText(first);
  std::string two = NameText(last);
  // "A" and "H" give the text "A-H" and the letters A through H.
  return LetterItem(one + "-" + two, FirstLetter(one), FirstLetter(two));
}

FortranRecord ImplicitItem(std::string text) {
  FortranRecord item = Empty();
  item.handle = Text(std::move(text));
  return item;
}

FortranRecord JoinImplicitItems(const FortranRecord& items, const FortranRecord& item) {
  // "A-H" and "O-Z" give "A-H,O-Z", with their masks ORed.
  FortranRecord joined = ImplicitItem(TextOfRecord(items) + "," + TextOfRecord(item));
  joined.value = items.value | item.value;
  return joined;
}

void ImplicitNone(const TokenAttribute& keyword) {
  Table()->AddImplicitRule(keyword.level, FSymbolTable::ImplicitNone());
}

namespace {

void AddRule(const FortranRecord& first_word, const std::string& type_name, const FortranRecord& letters) {
  // The rule starts with an empty type box and 0, then takes the letter mask and the type's name
  // as text.
  auto* rule = new FImplicitType(FTypeBox(), 0);
  rule->AddMask(static_cast<uint32_t>(letters.value));
  rule->SetTypeName(type_name.c_str());
  Table()->AddImplicitRule(first_word.level, rule);
}

}  // namespace

void ImplicitRule(const FortranRecord& type, const FortranRecord& letters) {
  AddRule(type, TextOfRecord(type), letters);
}

void ImplicitRule(const FortranRecord& keyword, const FortranRecord& selector, const FortranRecord& letters) {
  // TYPE ( name ): the type's name alone.
  const std::string& word = TextOfRecord(keyword);
  const std::string& inner = TextOfRecord(selector);
  // An empty keyword text (TYPE) leaves the type's name alone; otherwise the selector's text goes
  // in parentheses after the keyword.
  AddRule(keyword, word.empty() ? inner : word + "(" + inner + ")", letters);
}

// ---- labels ----------------------------------------------------------------

void AddLabel(const FortranRecord& label) {
  // The label record's value word is passed as its Ident, with its level and extent.
  Table()->AddLabel(label.level, static_cast<Ident>(label.value), label.first, label.last);
}
