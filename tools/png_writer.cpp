#include "png_writer.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "errors.h"

namespace velmar::cli {

// libpng reports errors by longjmp to the setjmp of the call in progress.
// Each method below sets that point before calling libpng and keeps only
// trivially destructible locals, so the jump skips no destructor.
struct PngWriter::State {
  explicit State(const std::string &file_path) : path(file_path) {}

  std::string path;
  std::FILE *file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string message;  // libpng's last error

  ~State() { close(); }

  // Releases libpng's state and the file; safe to call more than once.
  void close() {
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    png = nullptr;
    info = nullptr;
    if (file != nullptr) std::fclose(file);
    file = nullptr;
  }

  // Throws Failure naming the file, after close().
  [[noreturn]] void fail(const char *what) {
    // errno explains a failed open or write; libpng's message anything else.
    std::string reason = errno != 0 ? std::strerror(errno) : message;
    if (reason.empty()) reason = "unknown error";
    close();
    throw Failure(std::string(what) + " '" + path + "': " + reason);
  }

  static void on_error(png_structp png, png_const_charp message) {
    static_cast<State *>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
  }
  static void on_warning(png_structp, png_const_charp) {}
};

PngWriter::PngWriter(const std::string &path, uint32_t width, uint32_t height)
    : state_(new State(path)) {
  State &s = *state_;
  errno = 0;
  s.file = std::fopen(path.c_str(), "wb");
  if (s.file == nullptr) s.fail("cannot open");
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, State::on_error, State::on_warning);
  if (s.png != nullptr) s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) s.fail("cannot start libpng for");
  if (setjmp(png_jmpbuf(s.png))) s.fail("cannot write");
  png_init_io(s.png, s.file);
  png_set_IHDR(s.png, s.info, width, height, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(s.png, s.info);
}

PngWriter::~PngWriter() = default;

void PngWriter::write_row(const uint8_t *rgb) {
  State &s = *state_;
  if (setjmp(png_jmpbuf(s.png))) s.fail("cannot write");
  errno = 0;
  png_write_row(s.png, rgb);
}

void PngWriter::finish() {
  State &s = *state_;
  if (setjmp(png_jmpbuf(s.png))) s.fail("cannot write");
  errno = 0;
  png_write_end(s.png, nullptr);
  std::FILE *file = s.file;
  s.file = nullptr;
  if (std::fclose(file) != 0) s.fail("cannot write");
}

}  // namespace velmar::cli
