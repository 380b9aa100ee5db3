#include "chart.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "png_writer.h"
#include "velmar.h"

namespace velmar::cli {

int32_t chart_point(int32_t index, int32_t size, int32_t range) {
  // With width = 2 * range + 1 chart points, the nearest point to the
  // centre is floor((2 * index + 1) * width / (2 * size)) points from the
  // left edge; exact in 64-bit integers for every allowed size and range.
  const int64_t width = 2 * int64_t{range} + 1;
  const int64_t offset = (2 * int64_t{index} + 1) * width / (2 * int64_t{size});
  return static_cast<int32_t>(offset - range);
}

uint8_t display_level(double level) {
  const int32_t scaled = mcafunc2(nullptr, level);
  if (scaled < 0) return 0;
  if (scaled > 255) return 255;
  return static_cast<uint8_t>(scaled);
}

namespace {

// Reports progress on stderr, starting only once a render is slow enough
// for it to matter.
class Progress {
 public:
  explicit Progress(int32_t rows) : rows_(rows), start_(Clock::now()), last_(start_) {}

  void row_done(int32_t done) {
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) ||
        (now - last_ < std::chrono::milliseconds(250) && done != rows_)) {
      return;
    }
    last_ = now;
    shown_ = true;
    std::fprintf(stderr, "\rvelmar: chart: row %d of %d (%d%%)", done, rows_,
                 static_cast<int>(int64_t{done} * 100 / rows_));
    std::fflush(stderr);
  }

  ~Progress() {
    if (shown_) std::fputc('\n', stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  int32_t rows_;
  Clock::time_point start_, last_;
  bool shown_ = false;
};

}  // namespace

void render_chart(ChartExport chart, int32_t range, int32_t size,
                  const std::string &path) {
  std::vector<int32_t> xs(static_cast<size_t>(size));
  for (int32_t column = 0; column < size; ++column) {
    xs[static_cast<size_t>(column)] = chart_point(column, size, range);
  }
  std::vector<uint8_t> row(3 * static_cast<size_t>(size));
  PngWriter png(path, static_cast<uint32_t>(size), static_cast<uint32_t>(size));
  Progress progress(size);
  for (int32_t r = 0; r < size; ++r) {
    const int32_t y = -chart_point(r, size, range);
    uint8_t *pixel = row.data();
    for (const int32_t x : xs) {
      double levels[3];
      chart(x, y, levels);
      for (const double level : levels) *pixel++ = display_level(level);
    }
    png.write_row(row.data());
    progress.row_done(r + 1);
  }
  png.finish();
}

}  // namespace velmar::cli
