// The library's decimal constants are the doubles nearest their exact
// values, and the sine factor is the correctly rounded sine of its angle.
#include <gtest/gtest.h>
#include <mpfr.h>

#include "arithmetic/arithmetic.h"
#include "bits.h"

namespace velmar::test {
namespace {

// Rounds the value that `compute` leaves in its argument (computed at
// 256 bits) to the nearest double.
template <typename F>
double nearest_double(F compute) {
  mpfr_t value;
  mpfr_init2(value, 256);
  compute(value);
  const double result = mpfr_get_d(value, MPFR_RNDN);
  mpfr_clear(value);
  return result;
}

TEST(Constants, NearestDoubles) {
  const double pi = nearest_double([](mpfr_t v) { mpfr_const_pi(v, MPFR_RNDN); });
  EXPECT_EQ(bits(pi), bits(velmar::kPi));

  const double degrees = nearest_double([](mpfr_t v) {
    mpfr_const_pi(v, MPFR_RNDN);
    mpfr_ui_div(v, 180, v, MPFR_RNDN);
  });
  EXPECT_EQ(bits(degrees), bits(velmar::kDegreesPerRadian));

  const double angle = nearest_double([](mpfr_t v) {
    mpfr_const_pi(v, MPFR_RNDN);
    mpfr_mul_ui(v, v, 128, MPFR_RNDN);
    mpfr_div_ui(v, v, 255, MPFR_RNDN);
  });
  EXPECT_EQ(bits(angle), bits(velmar::kSineAngle));
}

TEST(Constants, SineFactorIsTheRoundedSine) {
  mpfr_t value;
  mpfr_init2(value, 53);
  mpfr_set_d(value, velmar::kSineAngle, MPFR_RNDN);
  mpfr_sin(value, value, MPFR_RNDN);
  EXPECT_EQ(bits(mpfr_get_d(value, MPFR_RNDN)), bits(velmar::kSineFactor));
  mpfr_clear(value);
}

}  // namespace
}  // namespace velmar::test
