// The library's sources as one translation unit, so that the compiler may
// inline the arc tangent into the chart exports: no call, and no saving of
// the chart's values across it. Each file still reads on its own.
#include "arithmetic/arithmetic.cpp"
#include "atan2/atan2.cpp"
#include "boundary/exports.cpp"
