// Double-double arithmetic: exact products and sums of two doubles.
#pragma once

#include "atan2/common.h"

namespace velmar {
namespace {

struct DD {
  double hi, lo;
};

// a*b = hi + lo exactly (Dekker), splitting each factor into 26 + 26 bits
// with Veltkamp's constant 2^27 + 1. Needs no overflow or underflow in the
// partial products, which every caller's scaling guarantees.
inline DD two_prod(double a, double b) {
  constexpr double kSplit = 134217729.0;
  const double ca = kSplit * a, cb = kSplit * b;
  const double ah = ca - (ca - a), al = a - ah;
  const double bh = cb - (cb - b), bl = b - bh;
  const double p = a * b;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// a + b = hi + lo exactly when a == 0 or exponent(a) >= exponent(b).
inline DD fast_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a + b = hi + lo exactly, no precondition (Knuth).
inline DD two_sum(double a, double b) {
  const double s = a + b, bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// (a.hi + a.lo)(b.hi + b.lo) to about 2^-102 relative: the exact product of
// the high parts and both cross terms.
inline DD dd_mul(DD a, DD b) {
  const DD p = two_prod(a.hi, b.hi);
  return {p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi)};
}

}  // namespace
}  // namespace velmar
