#pragma once

// The declarations that open a region of their own, as the syntax's actions
// announce them at their first keyword.
enum AdaRegionKind : int {
  kAdaRegionNone = 0,
  kAdaRegionPackage,
  kAdaRegionPackageBody,
  kAdaRegionSubprogram,
  kAdaRegionTask,
  kAdaRegionProtected,
  kAdaRegionUnitBody,  // of a task or protected unit
  kAdaRegionEntry,
  kAdaRegionAccept,
  kAdaRegionStatements,  // the statements of a package or task body
  kAdaRegionGeneric,     // a generic formal part
  kAdaRegionLoop,        // anonymous regions of statements
  kAdaRegionBlock,
};
