/* velmar: chart points and integer settings to colour levels and factors.
 *
 * Every function is a pure computation in IEEE-754 double precision with a
 * fixed order of operations; results are bit-identical on every supported
 * platform and compiler. Nothing is validated, clamped or reported: every
 * integer and every double is a valid argument. No function keeps state,
 * allocates, locks or touches the floating-point environment, so all may be
 * called from any number of threads at once.
 *
 * The results stated below are those under the default rounding mode,
 * round to nearest. Under another rounding mode set by the caller (upward,
 * downward or toward zero), every operation rounds in that mode instead, the
 * chart functions' arc tangent included, which is then the exact arc tangent
 * rounded in that mode: the results are then not the stated values, but they
 * are still the same bits on every supported platform and compiler for the
 * same mode.
 */
#ifndef VELMAR_H
#define VELMAR_H

#include <stdint.h>

/* The library's version, for checks at compile time:
 * #if VELMAR_VERSION_NUMBER >= 10100 for version 1.1.0 or later. */
#define VELMAR_VERSION_MAJOR 1
#define VELMAR_VERSION_MINOR 0
#define VELMAR_VERSION_PATCH 0
#define VELMAR_VERSION_NUMBER \
  (VELMAR_VERSION_MAJOR * 10000 + VELMAR_VERSION_MINOR * 100 + VELMAR_VERSION_PATCH)
#define VELMAR_VERSION_STRING "1.0.0"

/* Defined before including this header, VELMAR_API replaces the attribute
 * of every declaration: -DVELMAR_API= gives plain C declarations, as
 * binding generators and C parsers read them. */
/* clang-format off */
#ifndef VELMAR_API
#  if defined(_WIN32)
#    if defined(VELMAR_BUILDING)
/* The DLL's export table, ordinals included, comes from velmar.def alone. */
#      define VELMAR_API
#    else
#      define VELMAR_API __declspec(dllimport)
#    endif
#  else
#    define VELMAR_API __attribute__((visibility("default")))
#  endif
#endif
/* clang-format on */

#ifdef __cplusplus
extern "C" {
#endif

/* Chart point (x, y) to a channel triple centred on 0.5, vertical weight 0.2.
 * Writes levels[0], levels[1], levels[2] and never reads them; levels must
 * address three writable doubles (a null pointer is not checked). */
VELMAR_API void mcafunc1(int32_t x, int32_t y, double* levels);

/* Channel level to the 8-bit scale (0.0 -> 0, 0.5 -> 128, 1.0 -> 255), not
 * clamped; NaN, infinities and results beyond 32 bits give INT32_MIN.
 * The first parameter only holds an argument position and is never read. */
VELMAR_API int32_t mcafunc2(const void* unused, double level);

/* Setting factor with step 0.01: 1 + 0.01*s for s >= 0, 1 / (1 - 0.01*s)
 * for s < 0, rounded once to float. */
VELMAR_API float mcafunc3(int32_t setting);

/* Setting factor with step 0.02, otherwise as mcafunc3. */
VELMAR_API float mcafunc4(int32_t setting);

/* Pi quotient: (value / 60) / pi, rounded once to float. */
VELMAR_API float mcafunc5(int32_t value);

/* As mcafunc1 with vertical weight 0.1. */
VELMAR_API void mcafunc6(int32_t x, int32_t y, double* levels);

#ifdef __cplusplus
}
#endif

#endif
