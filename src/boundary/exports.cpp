// The exported C interface. Each export is a thin wrapper around its
// computation; float results are rounded once from the final double.
#include "velmar.h"

#include "arithmetic/arithmetic.h"

extern "C" {

void mcafunc1(int32_t x, int32_t y, double* levels) { velmar::chart_levels(x, y, 0.2, 2, levels); }

int32_t mcafunc2(const void*, double level) { return velmar::level_to_scale(level); }

float mcafunc3(int32_t setting) {
  return static_cast<float>(velmar::setting_factor(setting, 0.01));
}

float mcafunc4(int32_t setting) {
  return static_cast<float>(velmar::setting_factor(setting, 0.02));
}

float mcafunc5(int32_t value) { return static_cast<float>(velmar::pi_quotient(value)); }

void mcafunc6(int32_t x, int32_t y, double* levels) { velmar::chart_levels(x, y, 0.1, 1, levels); }

}  // extern "C"
