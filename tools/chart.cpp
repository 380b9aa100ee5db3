#include "chart.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "errors.h"
#include "numbers.h"
#include "png_writer.h"
#include "system.h"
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

// Computes and encodes the chart in bands of rows on `jobs` threads, ahead
// of the writer but at most a fixed number of bands ahead, so that memory
// stays bounded whatever the size; the writer takes the bands in order.
// The bands depend on the size only, so the picture is the same for any
// number of threads.
class BandPool {
 public:
  explicit BandPool(const ChartSettings& settings)
      : chart_(settings.chart),
        size_(settings.size),
        range_(settings.range),
        // About a quarter of a megabyte of pixels per band: enough to
        // compress well, few enough rows to share out evenly.
        band_rows_(std::max<int32_t>(1, (1 << 18) / (3 * settings.size))),
        bands_((settings.size + band_rows_ - 1) / band_rows_),
        slots_(2 * settings.jobs + 2),
        encoded_(static_cast<size_t>(slots_)),
        ready_(static_cast<size_t>(slots_), -1) {
    for (int32_t column = 0; column < size_; ++column) {
      xs_.push_back(chart_point(column, size_, range_));
    }
    for (int32_t i = 0; i < settings.jobs; ++i) threads_.emplace_back([this] { work(); });
  }

  ~BandPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    space_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  int32_t bands() const { return bands_; }
  int32_t rows_through(int32_t band) const { return std::min(size_, (band + 1) * band_rows_); }

  // Band `band`, once encoded; the bands before it are released. Bands
  // must be asked for in order.
  const PngBand& band(int32_t band) {
    std::unique_lock<std::mutex> lock(mutex_);
    released_ = band;
    space_.notify_all();
    const auto slot = static_cast<size_t>(band % slots_);
    done_.wait(lock, [&] { return ready_[slot] == band || failure_; });
    if (ready_[slot] != band) throw *failure_;
    return encoded_[slot];
  }

 private:
  void work() {
    try {
      PngBandEncoder encoder;
      std::vector<uint8_t> pixels;
      for (;;) {
        int32_t band;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          space_.wait(lock,
                      [&] { return stopping_ || next_ == bands_ || next_ < released_ + slots_; });
          if (stopping_ || next_ == bands_) return;
          band = next_++;
        }
        // The row above the band too, which the filters refer to.
        const int32_t first = band * band_rows_, end = rows_through(band);
        const int32_t from = std::max(0, first - 1);
        pixels.resize(3 * xs_.size() * static_cast<size_t>(end - from));
        uint8_t* pixel = pixels.data();
        for (int32_t row = from; row < end; ++row) {
          const int32_t y = -chart_point(row, size_, range_);
          for (const int32_t x : xs_) {
            double levels[3];
            chart_(x, y, levels);
            for (const double level : levels) *pixel++ = display_level(level);
          }
        }
        const auto slot = static_cast<size_t>(band % slots_);
        const size_t stride = 3 * xs_.size();
        encoder.encode(first > 0 ? pixels.data() : nullptr,
                       pixels.data() + (first > 0 ? stride : 0), static_cast<uint32_t>(size_),
                       static_cast<uint32_t>(end - first), band + 1 == bands_, encoded_[slot]);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          ready_[slot] = band;
        }
        done_.notify_all();
      }
    } catch (const std::exception& error) {
      // Out of memory: the writer reports it.
      std::lock_guard<std::mutex> lock(mutex_);
      failure_ = std::runtime_error(error.what());
      done_.notify_all();
    }
  }

  const ChartExport chart_;
  const int32_t size_, range_, band_rows_, bands_, slots_;
  std::vector<int32_t> xs_;
  std::vector<PngBand> encoded_;  // per slot
  std::mutex mutex_;
  std::condition_variable space_, done_;
  std::vector<int32_t> ready_;  // per slot, the band it holds (-1: none yet)
  int32_t next_ = 0;            // the next band to encode
  int32_t released_ = 0;        // bands before it are written
  bool stopping_ = false;
  std::optional<std::runtime_error> failure_;
  std::vector<std::thread> threads_;
};

// Reports progress on stderr, if asked to: on a terminal one line
// rewritten, starting only once a render is slow enough for it to matter
// unless asked always; elsewhere a line for each report.
class Progress {
 public:
  Progress(int32_t rows, ChartProgress mode)
      : rows_(rows),
        terminal_(standard_error_is_terminal()),
        enabled_(mode == ChartProgress::kAlways || (mode == ChartProgress::kTerminal && terminal_)),
        delay_(mode == ChartProgress::kAlways ? Clock::duration::zero() : std::chrono::seconds(1)),
        start_(Clock::now()) {}

  void row_done(int32_t done) {
    if (!enabled_) return;
    const auto now = Clock::now();
    if (now - start_ < delay_ ||
        (shown_ && now - last_ < std::chrono::milliseconds(250) && done != rows_)) {
      return;
    }
    last_ = now;
    shown_ = true;
    std::fprintf(stderr, "%svelmar: chart: row %d of %d (%d%%)%s", terminal_ ? "\r" : "", done,
                 rows_, static_cast<int>(int64_t{done} * 100 / rows_), terminal_ ? "" : "\n");
    std::fflush(stderr);
  }

  ~Progress() {
    if (shown_ && terminal_) std::fputc('\n', stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  int32_t rows_;
  bool terminal_, enabled_;
  Clock::duration delay_;
  Clock::time_point start_, last_;
  bool shown_ = false;
};

void render(const ChartSettings& settings, std::FILE* file, const std::string& name) {
  const auto size = static_cast<uint32_t>(settings.size);
  // What the picture shows, for viewers and for the record.
  const std::vector<PngText> texts = {{"Software", "velmar " VELMAR_VERSION},
                                      {"Export", settings.export_name},
                                      {"Range", std::to_string(settings.range)},
                                      {"Size", std::to_string(settings.size)}};
  PngWriter png(file, name, size, size, texts);
  BandPool bands(settings);
  Progress progress(settings.size, settings.progress);
  for (int32_t band = 0; band < bands.bands(); ++band) {
    png.write_band(bands.band(band));
    if (interrupt_status() != 0) throw Interrupted("interrupted", interrupt_status());
    progress.row_done(bands.rows_through(band));
  }
  png.finish();
  if (interrupt_status() != 0) throw Interrupted("interrupted", interrupt_status());
}

}  // namespace

void write_chart(const ChartSettings& settings) {
  InterruptCatcher interrupts;
  if (settings.out == "-") {
    set_binary_standard_output();
    render(settings, stdout, kStandardOutput);
    return;
  }
  OutputFile file(settings.out);
  try {
    render(settings, file.stream(), settings.out);
  } catch (const Interrupted& interrupted) {
    throw Interrupted("interrupted; " + in_quotes(settings.out) + " not written",
                      interrupted.status());
  }
  file.commit();
}

}  // namespace velmar::cli
