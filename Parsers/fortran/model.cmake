# The Fortran symbol model: FSymbolTable and the F classes that the parser's
# semantic actions fill and that send a parsed file's records through the kit.
#
# An OBJECT library: every class registers itself from its file's static
# initialiser, which nothing else references, so no object file may be
# dropped by the linker. Link it directly into each program or test, together
# with quarn_foundation and quarn_foundation_report (objects of an OBJECT
# library reach only the targets that link it directly).
add_library(quarn_fortran_model OBJECT
  impl/body/FIdent.cpp
  impl/body/FSymbol.cpp
  impl/body/FUnit.cpp
  impl/body/FSymbolTable.cpp
  impl/body/FDataUnit.cpp
  impl/body/FVariable.cpp
  impl/body/FImplicitType.cpp
  impl/body/FProgramUnit.cpp
  impl/body/FProgUnitContProc.cpp
  impl/body/FSubroutine.cpp
  impl/body/FFunction.cpp
  impl/body/FInterFace.cpp
  impl/body/FStatementFunction.cpp
  impl/body/FLabel.cpp
  impl/body/FModule.cpp
  impl/body/FMainProgram.cpp
  impl/body/FBlockData.cpp
  impl/body/FCommonBlock.cpp
  impl/body/FDerivedTypeDef.cpp
  impl/body/FReference.cpp
  impl/body/FVariableRef.cpp
  impl/body/FDerTypeVarRef.cpp
  impl/body/FVarOrFuncRef.cpp
  impl/body/FUseSpecification.cpp
  impl/body/FLabelRef.cpp
  impl/body/FStmtFctRef.cpp
  impl/body/FDerTypeCompRef.cpp
  impl/body/FVarRefOrStmtFct.cpp
  impl/body/FSubroutineRef.cpp
  impl/body/FFunctionRef.cpp
  impl/body/FDerTypeFuncRef.cpp)
target_include_directories(quarn_fortran_model PUBLIC impl/public)
target_link_libraries(quarn_fortran_model PUBLIC quarn_kit quarn_foundation quarn_foundation_report quarn_potprefs)
