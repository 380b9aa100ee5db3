// The chart as a picture: chart points to pixels, pixels to colours, rows
// rendered by a pool of threads and written to a PNG file or standard
// output.
#pragma once

#include <stdint.h>

#include <string>

namespace velmar::cli {

// The library export that gives a chart point's three levels.
using ChartExport = void (*)(int32_t x, int32_t y, double* levels);

inline constexpr int32_t kDefaultChartRange = 255;
inline constexpr int32_t kDefaultChartSize = 511;
inline constexpr int32_t kMaxChartSize = 32768;
inline constexpr int32_t kMaxJobs = 256;

// The chart point shown by pixel `index` of `size` along one axis, for
// chart points -range..range: the pixel's centre lies at chart coordinate
// -range - 0.5 + (index + 0.5) * (2 * range + 1) / size, and the pixel shows
// the nearest chart point. There are no ties: a centre halfway between two
// points would need (2 * index + 1) * (2 * range + 1), an odd number, to be
// a multiple of 2 * size. Columns use it as x; rows, counted from the top,
// show y = -chart_point(row, ...).
int32_t chart_point(int32_t index, int32_t size, int32_t range);

// One channel level as a display byte: mcafunc2's value clamped to 0..255.
uint8_t display_level(double level);

// How a render shows its progress on standard error.
enum class ChartProgress {
  kNone,      // never (--quiet)
  kTerminal,  // on a terminal, once a render takes over a second
  kAlways,    // from the start, on a terminal or, a line each, elsewhere
};

struct ChartSettings {
  ChartExport chart;
  std::string export_name = "mcafunc1";  // for the picture's text
  int32_t range = kDefaultChartRange;
  int32_t size = kDefaultChartSize;
  int32_t jobs = 1;  // threads computing rows
  ChartProgress progress = ChartProgress::kTerminal;
  std::string out;  // the file, or "-" for standard output
};

// Renders the chart as a size x size PNG. A file is written beside the
// target and renamed over it when complete; on an error or an interrupt
// it is removed and the target is left as it was. Throws Failure,
// Interrupted, or OutputClosed when standard output's reader has gone.
void write_chart(const ChartSettings& settings);

}  // namespace velmar::cli
