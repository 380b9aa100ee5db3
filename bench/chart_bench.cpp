// The tool's chart render (compute, filter, compress, write) of a
// 4000 x 4000 chart with one thread and with one per processor. Wall time
// is what counts: run with --benchmark_filter or as it is, and compare the
// two lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <thread>

#include "chart.h"
#include "velmar.h"

namespace {

void BM_ChartRender(benchmark::State& state) {
  velmar::cli::ChartSettings settings;
  settings.chart = mcafunc1;
  settings.size = 4000;
  settings.jobs = static_cast<int32_t>(state.range(0));
  settings.progress = velmar::cli::ChartProgress::kNone;
  settings.out = (std::string(P_tmpdir) + "/velmar-chart-bench.png");
  for (auto _ : state) velmar::cli::write_chart(settings);
  std::remove(settings.out.c_str());
  state.counters["jobs"] = static_cast<double>(settings.jobs);
}

void jobs(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1);
  const unsigned processors = std::thread::hardware_concurrency();
  if (processors > 1) benchmark->Arg(processors);
}

BENCHMARK(BM_ChartRender)->Apply(jobs)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
