// The chart steps of mcafunc1 and mcafunc6 written out one IEEE double
// operation at a time, with the arc tangent as a parameter: MPFR's correctly
// rounded one makes the tests' reference (chart_reference.h), the system
// atan2 the benchmarks' hand port. Code including this is built with
// -ffp-contract=off like the library, so each line is the same sequence of
// roundings wherever it is compiled.
#pragma once

#include <stdint.h>

#include <cmath>

namespace velmar::test {

// Vertical weights of mcafunc1 and mcafunc6; the horizontal one is 0.1 in
// both.
constexpr double kWeight1 = 0.2;
constexpr double kWeight6 = 0.1;

// A chart coordinate in chart units: 255 of them make `weight`.
inline double chart_scaled(int32_t coordinate, double weight) {
  return (static_cast<double>(coordinate) * weight) / 255.0;
}

struct Triple {
  double c[3];
};

// The chart steps at (x, y) with vertical weight w; arc_tangent(v, u) takes
// the place of atan2, and *angle receives the chart angle t. The sectors are
// tested in order by their upper bounds alone: after the fold t is at least
// 0 (the arc tangent lies in [-pi, pi]), and a t below a sector's upper
// bound has failed the previous one, so it meets the lower bound. A t of
// 360 or more, or NaN, would take sector 5; the caller tells such an angle
// from *angle.
template <typename ArcTangent>
inline Triple chart_steps(int32_t x, int32_t y, double w, ArcTangent arc_tangent, double* angle) {
  const double u = chart_scaled(x, 0.1);
  const double v = chart_scaled(y, w);
  const double r = std::sqrt(v * v + u * u);
  double t = arc_tangent(v, u) * 57.29577951308232;
  if (t < 0.0) t = t + 360.0;
  *angle = t;
  const double hi = r + 0.5, lo = 0.5 - r, d = r * 2.0;
  if (t < 60.0) return {{hi - ((d * t) / 60.0), hi, lo}};
  if (t < 120.0) return {{lo, hi, (((t - 60.0) * d) / 60.0) + lo}};
  if (t < 180.0) return {{lo, hi - (((t - 120.0) * d) / 60.0), hi}};
  if (t < 240.0) return {{(((t - 180.0) * d) / 60.0) + lo, lo, hi}};
  if (t < 300.0) return {{hi, lo, hi - (((t - 240.0) * d) / 60.0)}};
  return {{hi, (((t - 300.0) * d) / 60.0) + lo, lo}};
}

}  // namespace velmar::test
