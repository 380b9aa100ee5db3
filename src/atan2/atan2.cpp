// Correctly rounded atan2 for binary64, in three tiers.
//
// Outline (all work on |y|, |x|; the sign of y is put back at the end):
//  1. With n = min(|y|,|x|), d = max(|y|,|x|) and z = n/d in [0, 1]:
//       |x| >= |y|, x > 0:  atan(z)        |y| > |x|, x > 0:  pi/2 - atan(z)
//       |x| >= |y|, x < 0:  pi - atan(z)   |y| > |x|, x < 0:  pi/2 + atan(z)
//     written B + S atan(z) with the kind k = (x < 0) + 2 (|y| > |x|).
//     One unsigned test sends every pair with n or d outside [2^-128, 2^128)
//     (zeros, subnormals, infinities, NaNs, huge or tiny magnitudes) to the
//     rare path, step 6.
//  2. Reduction (tier1.h; reduction in tier2.h): c = i/128 nearest to q = RN(n/d) and
//       atan z = atan c + atan t,  t = (z - c)/(1 + c z) = (n - c d)/(d + c n);
//     th = RN((q - c)/(1 + c q)) by one division, and t - th from the
//     residual of th's high half against the exact numerator and the
//     double-double denominator.
//  3. Tier 1 (tier1.h): t + th^3 P(th^2), P of degree 3 in double, added to
//     B + S atan(c) from a table (double-double). Relative error below
//     2^-66.1; a rounding test with margin 1.5 2^-66 keeps the result.
//     The chart's variant: P of degree 2, margin 1.03125 2^-65.
//  4. Tier 2 (tier2.h): the series to t^13 with double-double arithmetic where
//     it matters; relative error below 2^-100, rounding test with
//     1.5 2^-100, both proved by Gappa.
//  5. Tier 3 (tier3.h, fixed192.h): atan(c') + atan(t') in 192-bit fixed point, error
//     below 3 or 4 units of its last bit (about 2^-181 relative), proved in
//     exact rationals; a rounding test with those margins, and where it
//     refuses, the last step (last_step.h, wide.h): Euler's series at 256
//     to 2048 bits.
//  6. Rare path (dispatch.h): C Annex F values for zeros and infinities; a NaN argument
//     quieted (y if y is a NaN, else x); quotients below 2^-61 in closed
//     form (closed_form.h); other pairs scaled by a power of two into the window of step 1.
//  7. Directed rounding: a caller rounding downward, upward or toward zero
//     (told by two sums at the start, dispatch.h) takes the rare path for
//     every pair. Pairs scaled into the window go to tier 1's directed
//     variant: the same steps, each rounded in the caller's mode, with a
//     breakpoint found in integers and a wider margin, proved in each mode;
//     its rounding test, like tier 1's, leaves the final rounding to the
//     caller's mode. Where it refuses, tier 3 with Newton starts proved under
//     any rounding and the last step, whose rounding tests and final
//     rounding are integer operations in the direction the mode gives the
//     result's magnitude; the closed form and the constants round that way
//     too.
//
// Every constant comes from table/gen_atan2_table.cpp (MPFR). The library is
// built with -ffp-contract=off: every product and sum below is one IEEE
// operation, and exact products split their factors instead of using a fused
// multiply-add, so that every target runs the same operations.
#include "atan2/atan2.h"

#include "atan2/dispatch.h"

namespace velmar {

double arctan2(double y, double x) { return atan2_body(y, x); }

bool arctan2_tier1(double n, double d, double quotient, unsigned y_negative, unsigned x_negative,
                   unsigned y_larger, double& result) {
  return tier1_given_quotient(n, d, quotient, y_negative, x_negative, y_larger, result);
}

}  // namespace velmar
