#include "chart.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "errors.h"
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

// Computes the chart's rows on `jobs` threads, ahead of the writer but at
// most a fixed number of rows ahead, so memory stays bounded whatever the
// size; the writer takes them in order.
class RowPool {
 public:
  RowPool(const ChartSettings &settings)
      : chart_(settings.chart),
        size_(settings.size),
        range_(settings.range),
        slots_(2 * static_cast<size_t>(settings.jobs) + 2),
        pixels_(slots_ * 3 * static_cast<size_t>(settings.size)),
        ready_(slots_, -1) {
    for (int32_t column = 0; column < size_; ++column) {
      xs_.push_back(chart_point(column, size_, range_));
    }
    for (int32_t i = 0; i < settings.jobs; ++i) threads_.emplace_back([this] { work(); });
  }

  ~RowPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    space_.notify_all();
    for (std::thread &thread : threads_) thread.join();
  }

  // Row `row`'s pixels, once computed; the rows before it are released.
  // Rows must be asked for in order.
  const uint8_t *row(int32_t row) {
    std::unique_lock<std::mutex> lock(mutex_);
    released_ = row;
    space_.notify_all();
    const size_t slot = static_cast<size_t>(row) % slots_;
    done_.wait(lock, [&] { return ready_[slot] == row; });
    return slot_pixels(slot);
  }

 private:
  uint8_t *slot_pixels(size_t slot) { return pixels_.data() + slot * 3 * static_cast<size_t>(size_); }

  void work() {
    for (;;) {
      int32_t row;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        space_.wait(lock, [&] {
          return stopping_ || next_ == size_ || next_ < released_ + static_cast<int32_t>(slots_);
        });
        if (stopping_ || next_ == size_) return;
        row = next_++;
      }
      const size_t slot = static_cast<size_t>(row) % slots_;
      uint8_t *pixel = slot_pixels(slot);
      const int32_t y = -chart_point(row, size_, range_);
      for (const int32_t x : xs_) {
        double levels[3];
        chart_(x, y, levels);
        for (const double level : levels) *pixel++ = display_level(level);
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ready_[slot] = row;
      }
      done_.notify_all();
    }
  }

  const ChartExport chart_;
  const int32_t size_, range_;
  const size_t slots_;
  std::vector<int32_t> xs_;
  std::vector<uint8_t> pixels_;
  std::mutex mutex_;
  std::condition_variable space_, done_;
  std::vector<int32_t> ready_;  // per slot, the row it holds (-1: none yet)
  int32_t next_ = 0;            // the next row to compute
  int32_t released_ = 0;        // rows before it are written
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Reports progress on stderr, if asked to, starting only once a render is
// slow enough for it to matter.
class Progress {
 public:
  Progress(int32_t rows, bool shown) : rows_(rows), enabled_(shown), start_(Clock::now()), last_(start_) {}

  void row_done(int32_t done) {
    if (!enabled_) return;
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
  bool enabled_;
  Clock::time_point start_, last_;
  bool shown_ = false;
};

void render(const ChartSettings &settings, std::FILE *file, const std::string &name) {
  const auto size = static_cast<uint32_t>(settings.size);
  PngWriter png(file, name, size, size);
  RowPool rows(settings);
  Progress progress(settings.size, settings.progress && standard_error_is_terminal());
  for (int32_t r = 0; r < settings.size; ++r) {
    png.write_row(rows.row(r));
    if (interrupt_status() != 0) throw Interrupted("interrupted", interrupt_status());
    progress.row_done(r + 1);
  }
  png.finish();
  if (interrupt_status() != 0) throw Interrupted("interrupted", interrupt_status());
}

}  // namespace

void write_chart(const ChartSettings &settings) {
  InterruptCatcher interrupts;
  if (settings.out == "-") {
    set_binary_standard_output();
    render(settings, stdout, kStandardOutput);
    return;
  }
  OutputFile file(settings.out);
  try {
    render(settings, file.stream(), settings.out);
  } catch (const Interrupted &interrupted) {
    throw Interrupted("interrupted; '" + settings.out + "' not written", interrupted.status());
  }
  file.commit();
}

}  // namespace velmar::cli
