// Every result is defined by binary64 operations, each rounded once. A
// build that evaluates double expressions in a wider format (x87 extended
// precision: FLT_EVAL_METHOD 1 or 2, or -1 when it is indeterminate) would
// round twice and give other bits without any warning, so it stops here.
#pragma once

#include <float.h>

#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error \
    "velmar: double arithmetic must be plain binary64 (FLT_EVAL_METHOD 0); on 32-bit x86 build with -msse2 -mfpmath=sse"
#endif
#if defined(__i386__) && !defined(__SSE2_MATH__)
#error \
    "velmar: 32-bit x86 builds must do double arithmetic in SSE2, not x87: build with -msse2 -mfpmath=sse"
#endif
#if defined(__FAST_MATH__)
#error "velmar: fast-math reorders and contracts double operations; build without it"
#endif

// NOLINTNEXTLINE(misc-redundant-expression): the macros expand to the same literals
static_assert(DBL_MANT_DIG == 53 && DBL_MIN_EXP == -1021 && DBL_MAX_EXP == 1024,
              "velmar: double must be the IEEE-754 binary64 format");
