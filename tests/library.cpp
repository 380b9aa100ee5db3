/*
 * Opens a shared library through the platform's loader and fills a table of function pointers from
 * its export names. Four small wrappers hide the difference between Windows and dlopen systems,
 * and the Library class is written on top of them. A failed load or a missing export ends the
 * process with status 2, so a constructed Library has a handle and a full table.
 */
#include "library.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace velmar::test {

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "velmar tests: %s\n", what.c_str());
  std::exit(2);
}

#if defined(_WIN32)
void* open_library(const std::string& path) {
  std::wstring wide(path.begin(), path.end());
  return reinterpret_cast<void*>(LoadLibraryW(wide.c_str()));
}
void close_library(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
void* find_symbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
bool is_loaded(const std::string& path) {
  std::wstring wide(path.begin(), path.end());
  return GetModuleHandleW(wide.c_str()) != nullptr;
}
#else
// RTLD_NOW resolves all undefined functions here, so a missing dependency fails the load and not a
// later call.
void* open_library(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void close_library(void* handle) { dlclose(handle); }
void* find_symbol(void* handle, const char* name) { return dlsym(handle, name); }
bool is_loaded(const std::string& path) {
  // RTLD_NOLOAD loads nothing, but a handle it returns counts as one more reference, which must be
  // closed or the library would stay loaded.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}
#endif

// F is deduced from the slot, so the address takes the type declared in Exports; nothing checks it
// against the function's real signature.
template <typename F>
void bind(const Library& library, const char* name, F& slot) {
  void* address = library.symbol(name);
  if (address == nullptr) fail(std::string("missing export ") + name);
  slot = reinterpret_cast<F>(address);
}

}  // namespace

Library::Library(const std::string& path) : handle_(open_library(path)) {
  if (handle_ == nullptr) fail("cannot load " + path);
  bind(*this, "mcafunc1", exports_.mcafunc1);
  bind(*this, "mcafunc2", exports_.mcafunc2);
  bind(*this, "mcafunc3", exports_.mcafunc3);
  bind(*this, "mcafunc4", exports_.mcafunc4);
  bind(*this, "mcafunc5", exports_.mcafunc5);
  bind(*this, "mcafunc6", exports_.mcafunc6);
}

// Pointers copied from exports() or symbol() must not be called after this.
Library::~Library() { close_library(handle_); }

void* Library::symbol(const char* name) const { return find_symbol(handle_, name); }

bool Library::loaded(const std::string& path) { return is_loaded(path); }

std::string library_path() {
  const char* configured = std::getenv("VELMAR_LIBRARY");
  // An empty variable counts as unset.
  return configured != nullptr && *configured != '\0' ? configured : VELMAR_LIBRARY_PATH;
}

const Exports& exports() {
  static const Library library(library_path());
  return library.exports();
}

}  // namespace velmar::test
