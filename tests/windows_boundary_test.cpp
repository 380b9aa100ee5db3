// velmar.dll as the Windows loader and a host see it: the export table by
// name and by ordinal, the image's own entry point, unloading, and the
// floating-point control state of the calling thread.
#include <gtest/gtest.h>
#include <windows.h>
#include <xmmintrin.h>

#include <string>

#include "digest.h"
#include "library.h"

namespace velmar::test {
namespace {

std::wstring wide(const std::string& text) { return {text.begin(), text.end()}; }

// Loads the library under test with the plain Windows calls, so that every
// lookup below goes through the loader's own export handling.
class Module {
 public:
  Module() : handle_(LoadLibraryW(wide(library_path()).c_str())) {}
  ~Module() {
    if (handle_ != nullptr) FreeLibrary(handle_);
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  HMODULE handle() const { return handle_; }
  FARPROC by_name(const char* name) const { return GetProcAddress(handle_, name); }
  FARPROC by_ordinal(WORD ordinal) const {
    return GetProcAddress(handle_, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(ordinal)));
  }
  void unload() {
    FreeLibrary(handle_);
    handle_ = nullptr;
  }

 private:
  HMODULE handle_;
};

TEST(Boundary, OrdinalsOneToSixAreTheNamedExports) {
  const Module module;
  ASSERT_NE(module.handle(), nullptr);
  const char* names[] = {"mcafunc1", "mcafunc2", "mcafunc3", "mcafunc4", "mcafunc5", "mcafunc6"};
  for (WORD ordinal = 1; ordinal <= 6; ++ordinal) {
    const FARPROC named = module.by_name(names[ordinal - 1]);
    EXPECT_NE(named, nullptr) << names[ordinal - 1];
    EXPECT_EQ(module.by_ordinal(ordinal), named) << "ordinal " << ordinal;
  }
  for (const WORD ordinal : {WORD{0}, WORD{7}, WORD{8}, WORD{0xffff}}) {
    EXPECT_EQ(module.by_ordinal(ordinal), nullptr) << "ordinal " << ordinal;
  }
}

using EntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

// The entry point as the image header names it, found in the loaded image.
EntryPoint entry_point_of(HMODULE module) {
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.AddressOfEntryPoint == 0) {
    return nullptr;
  }
  return reinterpret_cast<EntryPoint>(
      const_cast<unsigned char*>(base + nt->OptionalHeader.AddressOfEntryPoint));
}

TEST(Boundary, EntryPointAcceptsEveryNotification) {
  const Module module;
  ASSERT_NE(module.handle(), nullptr);
  const EntryPoint entry = entry_point_of(module.handle());
  ASSERT_NE(entry, nullptr);
  int reserved_target = 0;
  const DWORD reasons[] = {DLL_PROCESS_DETACH, DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH,
                           DLL_THREAD_DETACH};
  for (DWORD reason : reasons) {
    for (LPVOID reserved : {static_cast<LPVOID>(nullptr), static_cast<LPVOID>(&reserved_target)}) {
      EXPECT_EQ(entry(module.handle(), reason, reserved), TRUE)
          << "reason " << reason << " reserved " << reserved;
    }
  }
}

unsigned short x87_control_word() {
  unsigned short word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

void set_x87_control_word(unsigned short word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

struct ControlState {
  unsigned mxcsr;  // status flags (the low six bits) excluded
  unsigned short x87;
  bool operator==(const ControlState&) const = default;
};

constexpr unsigned kMxcsrFlags = 0x3f;

ControlState control_state() { return {_mm_getcsr() & ~kMxcsrFlags, x87_control_word()}; }

std::ostream& operator<<(std::ostream& out, const ControlState& state) {
  return out << std::hex << "MXCSR 0x" << state.mxcsr << " x87 0x" << state.x87 << std::dec;
}

// The usual start-up state, and one where rounding (upward for SSE, toward
// zero for x87), x87 precision, flush-to-zero and denormals-are-zero all
// differ from it.
const ControlState kStartStates[] = {
    {0x1f80, 0x037f},
    {0x1f80 | 0x4000 | 0x8000 | 0x0040, 0x027f | 0x0c00},
};

TEST(Boundary, UnloadsAndLeavesControlStateAlone) {
  const ControlState saved = control_state();
  for (const ControlState& start : kStartStates) {
    _mm_setcsr(start.mxcsr);
    set_x87_control_word(start.x87);
    uint64_t digests[2];
    for (uint64_t& digest : digests) {
      {
        const Library library(library_path());
        EXPECT_EQ(control_state(), start) << "after loading";
        digest = results_digest(library.exports());
        EXPECT_EQ(control_state(), start) << "after the calls";
      }
      EXPECT_EQ(control_state(), start) << "after unloading";
      EXPECT_FALSE(Library::loaded(library_path())) << "still loaded";
      EXPECT_EQ(GetModuleHandleW(L"velmar.dll"), nullptr) << "still loaded";
    }
    EXPECT_EQ(digests[1], digests[0]) << "loading again under " << start;
  }
  _mm_setcsr(saved.mxcsr);
  set_x87_control_word(saved.x87);
}

}  // namespace
}  // namespace velmar::test
