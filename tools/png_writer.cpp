#include "png_writer.h"

#include <csetjmp>

#include <png.h>

#include "system.h"

namespace velmar::cli {

// libpng reports errors by longjmp to the setjmp of the call in progress.
// Each method below sets that point before calling libpng and keeps only
// trivially destructible locals, so the jump skips no destructor.
struct PngWriter::State {
  State(std::FILE *output, const std::string &output_name) : file(output), name(output_name) {}

  std::FILE *file;
  std::string name;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string message;  // libpng's last error

  ~State() {
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  }

  // A failed write explains itself through errno; libpng's message
  // explains anything else.
  [[noreturn]] void fail() { throw_write_error(name, message.empty() ? "libpng error" : message); }

  static void on_error(png_structp png, png_const_charp message) {
    static_cast<State *>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
  }
  static void on_warning(png_structp, png_const_charp) {}
};

PngWriter::PngWriter(std::FILE *file, const std::string &name, uint32_t width, uint32_t height)
    : state_(new State(file, name)) {
  State &s = *state_;
  clear_last_error();
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, State::on_error, State::on_warning);
  if (s.png != nullptr) s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) s.fail();
  if (setjmp(png_jmpbuf(s.png))) s.fail();
  png_init_io(s.png, s.file);
  png_set_IHDR(s.png, s.info, width, height, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(s.png, s.info);
}

PngWriter::~PngWriter() = default;

void PngWriter::write_row(const uint8_t *rgb) {
  State &s = *state_;
  if (setjmp(png_jmpbuf(s.png))) s.fail();
  clear_last_error();
  png_write_row(s.png, rgb);
}

void PngWriter::finish() {
  State &s = *state_;
  if (setjmp(png_jmpbuf(s.png))) s.fail();
  clear_last_error();
  png_write_end(s.png, nullptr);
  if (std::fflush(s.file) != 0 || std::ferror(s.file)) s.fail();
}

}  // namespace velmar::cli
