#pragma once

// The forms of type definition that the syntax's actions tell the parser's
// context apart (see TypeDefinition in parse_context.h). Generic formal types
// share the forms of ordinary ones; the box forms occur in formal parts only.

#include <cstdint>

enum AdaTypeForm : int {
  kAdaTypeEnumeration = 1,
  kAdaTypeDiscreteBox,   // "(" "<>" ")"
  kAdaTypeInteger,       // "RANGE" or "MOD" with bounds
  kAdaTypeIntegerBox,    // "RANGE" "<>" or "MOD" "<>"
  kAdaTypeReal,          // "DIGITS" or "DELTA" with bounds
  kAdaTypeRealBox,       // "DIGITS" "<>", "DELTA" "<>"
  kAdaTypeArray,         // the mark is the component subtype
  kAdaTypeAccess,        // to the mark's subtype
  kAdaTypeAccessProcedure,
  kAdaTypeAccessFunction,
  kAdaTypeRecord,        // a record definition, null record or extension
  kAdaTypePrivate,       // private, limited private, tagged private
  kAdaTypeDerived,       // "NEW" the mark, also a private extension
};

// Record flags of the object option "CONSTANT".
constexpr uint32_t kAdaObjectConstant = 0x8;
// Record flags of a parameter with a default expression: a call may leave
// it out.
constexpr uint32_t kAdaDefaultOption = 0x400;
