// std::bit_cast and std::countl_zero from <bit>, which C++20 makes part of
// even a freestanding implementation. A toolchain with only the compiler's
// own headers (clang for the MSVC ABI has no C++ library here) gets the
// builtins that <bit> is built on instead: the same results, and that
// build runs the same tests.
#pragma once

#include <stdint.h>

#if __has_include(<bit>)
#include <bit>

namespace velmar {
using std::bit_cast;
using std::countl_zero;
}  // namespace velmar
#else
namespace velmar {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
constexpr int countl_zero(uint64_t v) noexcept { return v == 0 ? 64 : __builtin_clzll(v); }
}  // namespace velmar
#endif
