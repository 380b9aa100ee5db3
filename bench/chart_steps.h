// What the chart benchmarks share: the chart steps written out with the
// system arc tangent, the baseline the chart exports are measured against,
// and the loop that runs a chart computation over a set of points.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

inline void chart_steps(int32_t x, int32_t y, double w, double *out) {
  const double u = (static_cast<double>(x) * 0.1) / 255.0;
  const double v = (static_cast<double>(y) * w) / 255.0;
  const double r = std::sqrt(v * v + u * u);
  double t = std::atan2(v, u) * 57.29577951308232;
  if (t < 0.0) t = t + 360.0;
  const double hi = r + 0.5, lo = 0.5 - r, d = r * 2.0;
  if (t < 60.0) {
    out[0] = hi - ((d * t) / 60.0); out[1] = hi; out[2] = lo;
  } else if (t < 120.0) {
    out[0] = lo; out[1] = hi; out[2] = (((t - 60.0) * d) / 60.0) + lo;
  } else if (t < 180.0) {
    out[0] = lo; out[1] = hi - (((t - 120.0) * d) / 60.0); out[2] = hi;
  } else if (t < 240.0) {
    out[0] = (((t - 180.0) * d) / 60.0) + lo; out[1] = lo; out[2] = hi;
  } else if (t < 300.0) {
    out[0] = hi; out[1] = lo; out[2] = hi - (((t - 240.0) * d) / 60.0);
  } else {
    out[0] = hi; out[1] = (((t - 300.0) * d) / 60.0) + lo; out[2] = lo;
  }
}

// Runs chart(x, y, levels) over the points (xs[i], ys[i]) in turn.
template <typename Chart>
void run_chart(benchmark::State &state, const std::vector<int32_t> &xs,
               const std::vector<int32_t> &ys, Chart chart) {
  double levels[3];
  size_t i = 0;
  for (auto _ : state) {
    chart(xs[i], ys[i], levels);
    benchmark::DoNotOptimize(levels);
    benchmark::ClobberMemory();
    i = i + 1 == xs.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
