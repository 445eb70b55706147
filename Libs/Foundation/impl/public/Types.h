#pragma once

#include "Class.h"

// Type descriptors of the built-in scalar types: class records with a size and
// a print function, entered in the class manager.
ET_Class* CharType();
ET_Class* ShortType();
ET_Class* IntType();
ET_Class* LongType();
ET_Class* FloatType();
ET_Class* DoubleType();
ET_Class* ByteType();
ET_Class* UShortType();
ET_Class* UIntType();
ET_Class* ULongType();
ET_Class* BoolType();
ET_Class* BoolByteType();
ET_Class* FlagsType();   // the one-byte "u_int" (flags words, "0x%x")
ET_Class* EnumType();

// Bit helpers on a 32-bit word; n is taken modulo 32.
unsigned SetBit(unsigned word, int n);
unsigned ClearBit(unsigned word, int n);
int TestBit(unsigned word, int n);
