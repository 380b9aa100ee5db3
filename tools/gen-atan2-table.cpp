// Prints src/previewer/atan2_table.h: every constant that velmar::arctan2
// uses, derived with MPFR at 400 bits and rounded once to its final format.
//
//   cmake --build --preset linux --target gen-atan2-table
//   build/linux/tools/gen-atan2-table > src/previewer/atan2_table.h
//
// Tables:
//   kBase            B_k + S_k atan(i/128) for the four kinds k of the
//                    result (B = 0, pi, pi/2, pi/2; S = +1, -1, -1, +1) and
//                    i = 0..128, as double-doubles (hi = RN(v), lo = RN(v - hi));
//                    rows 0-3 for y >= 0, rows 4-7 the same negated for y < 0,
//                    indexed [i][row]: tier 1 knows the row long before i, so
//                    the row's part of the address is ready when i arrives.
//   kTier1Odd        RN(-1/3), RN(1/5), RN(-1/7), RN(1/9): the series
//                    atan t = t + t^3 sum (-1)^(k+1) t^2k / (2k + 3).
//   kTier2A3, A5     -1/3 and 1/5 as double-doubles, and kTier2Odd the next
//                    four coefficients, RN(-1/7) .. RN(1/13).
//   kAtanFix         round(atan(i/256) * 2^192), i = 0..256, as three words,
//                    most significant first.
//   kInvOddFix       round(2^191 / (2k + 1)), k = 0..10, for the accurate
//                    series atan(t) = t * sum (-1)^k t^2k / (2k + 1).
//   kPi*             RN(pi), RN(pi/2), RN(pi/4), RN(3pi/4), and
//                    round(pi * 2^190), round(pi/2 * 2^190) as three words.
//   kChartPoly       per breakpoint c = i/128, i = 0..128, the Taylor
//                    coefficients a_k of atan(c + w) - atan(c) = sum a_k w^k,
//                    exact rationals (in GMP) rounded once, RN to nearest even:
//                    [0] A1h = RN(a_1) with its low 27 significand bits
//                    cleared, [1] A1l = RN(a_1 - A1h), [2..9] RN(a_2..a_9),
//                    [10] RN(2 a_2), [11] RN(3 a_3); zeros are +0.
//                    proofs/chart_poly_table.py checks every entry.
#include <stdint.h>  // before mpfr.h, which then declares mpfr_get_uj
#include <stdio.h>
#include <string.h>

#include <gmp.h>
#include <mpfr.h>

namespace {

constexpr mpfr_prec_t kWork = 400;

// round(v * 2^shift) (v >= 0, result < 2^192) as three 64-bit words, most
// significant first.
struct Words {
  uint64_t w[3];
};

Words to_words(const mpfr_t v, int shift) {
  Words out;
  mpfr_t s, q;
  mpfr_inits2(kWork, s, q, (mpfr_ptr)0);
  mpfr_mul_2si(s, v, shift, MPFR_RNDN);
  mpfr_rint(s, s, MPFR_RNDN);
  for (int k = 2; k >= 0; --k) {  // peel off the least significant word
    mpfr_div_2si(q, s, 64, MPFR_RNDN);
    mpfr_floor(q, q);
    mpfr_mul_2si(q, q, 64, MPFR_RNDN);
    mpfr_sub(s, s, q, MPFR_RNDN);
    out.w[k] = mpfr_get_uj(s, MPFR_RNDN);
    mpfr_div_2si(s, q, 64, MPFR_RNDN);
  }
  mpfr_clears(s, q, (mpfr_ptr)0);
  return out;
}

// hi = RN(v), lo = RN(v - hi).
void to_dd(const mpfr_t v, double* hi, double* lo) {
  mpfr_t r;
  mpfr_init2(r, kWork);
  *hi = mpfr_get_d(v, MPFR_RNDN);
  mpfr_sub_d(r, v, *hi, MPFR_RNDN);
  *lo = mpfr_get_d(r, MPFR_RNDN);
  mpfr_clear(r);
}

void print_words(const Words& w) {
  printf("{0x%016llxull, 0x%016llxull, 0x%016llxull}", (unsigned long long)w.w[0],
         (unsigned long long)w.w[1], (unsigned long long)w.w[2]);
}

// RN(q), the double nearest the rational q, ties to even (one rounding).
double round_rational(const mpq_t q) {
  mpfr_t r;
  mpfr_init2(r, 53);
  mpfr_set_q(r, q, MPFR_RNDN);
  const double d = mpfr_get_d(r, MPFR_RNDN);  // exact: r has 53 bits
  mpfr_clear(r);
  return d;
}

// v with the low `bits` bits of its significand cleared.
double clear_low_bits(double v, int bits) {
  uint64_t u;
  memcpy(&u, &v, sizeof u);
  u &= ~((uint64_t{1} << bits) - 1);
  memcpy(&v, &u, sizeof v);
  return v;
}

constexpr int kChartDegree = 9;

// a[1..9], the exact Taylor coefficients of atan(c + w) - atan(c) at
// c = i/128. With b_m the w^m coefficient of the derivative
// 1/(1 + (c + w)^2), multiplying out (1 + c^2 + 2c w + w^2) sum b_m w^m = 1
// gives b_0 = 1/(1 + c^2), b_1 = -2c b_0/(1 + c^2) and
// b_m = -(2c b_(m-1) + b_(m-2))/(1 + c^2); integrating, a_(m+1) = b_m/(m+1).
void chart_coefficients(int i, mpq_t a[kChartDegree + 1]) {
  mpq_t c, two_c, inv, b[kChartDegree], t;
  mpq_inits(c, two_c, inv, t, (mpq_ptr)0);
  for (mpq_t& bm : b) mpq_init(bm);
  mpq_set_ui(c, i, 128);
  mpq_canonicalize(c);
  mpq_add(two_c, c, c);
  mpq_mul(inv, c, c);
  mpq_set_ui(t, 1, 1);
  mpq_add(inv, inv, t);
  mpq_inv(inv, inv);  // 1/(1 + c^2)
  for (int m = 0; m < kChartDegree; ++m) {
    if (m == 0) {
      mpq_set(b[0], inv);
    } else {
      mpq_mul(t, two_c, b[m - 1]);
      if (m >= 2) mpq_add(t, t, b[m - 2]);
      mpq_mul(t, t, inv);
      mpq_neg(b[m], t);
    }
    mpq_set_ui(t, 1, m + 1);
    mpq_mul(a[m + 1], b[m], t);
  }
  for (mpq_t& bm : b) mpq_clear(bm);
  mpq_clears(c, two_c, inv, t, (mpq_ptr)0);
}

void print_chart_poly() {
  mpq_t a[kChartDegree + 1], r;
  for (mpq_t& ak : a) mpq_init(ak);
  mpq_init(r);
  printf("\ninline constexpr double kChartPoly[129][12] = {\n");
  for (int i = 0; i <= 128; ++i) {
    chart_coefficients(i, a);
    double row[12];
    row[0] = clear_low_bits(round_rational(a[1]), 27);
    mpq_set_d(r, row[0]);
    mpq_sub(r, a[1], r);
    row[1] = round_rational(r);
    for (int k = 2; k <= kChartDegree; ++k) row[k] = round_rational(a[k]);
    mpq_add(r, a[2], a[2]);
    row[10] = round_rational(r);
    mpq_set_ui(r, 3, 1);
    mpq_mul(r, r, a[3]);
    row[11] = round_rational(r);
    printf("    {");
    for (int j = 0; j < 12; ++j) printf("%a%s", row[j], j < 11 ? ", " : "},\n");
  }
  printf("};\n");
  for (mpq_t& ak : a) mpq_clear(ak);
  mpq_clear(r);
}

}  // namespace

// (-1)^(k+1) / (2k + 3), the coefficient of t^(2k+3) in atan t.
void odd_coefficient(mpfr_t v, int k) {
  mpfr_set_si(v, k % 2 ? 1 : -1, MPFR_RNDN);
  mpfr_div_ui(v, v, 2 * k + 3, MPFR_RNDN);
}

void print_dd_row(const mpfr_t v) {
  double h, l;
  to_dd(v, &h, &l);
  printf("{%a, %a}", h, l);
}

int main() {
  mpfr_t a, pi, c;
  mpfr_inits2(kWork, a, pi, c, (mpfr_ptr)0);
  mpfr_const_pi(pi, MPFR_RNDN);

  printf("// Generated by tools/gen-atan2-table.cpp (MPFR); do not edit.\n");
  printf("// See the generator for each table's meaning and rounding.\n");
  printf("#pragma once\n\n#include <stdint.h>\n\nnamespace velmar::atan2_table {\n\n");

  printf("inline constexpr double kBase[129][8][2] = {\n");
  for (int i = 0; i <= 128; ++i) {
    printf("    {\n");
    for (int row = 0; row < 8; ++row) {
      const int kind = row & 3;
      mpfr_set_ui_2exp(c, i, -7, MPFR_RNDN);
      mpfr_atan(a, c, MPFR_RNDN);
      if (kind == 1 || kind == 2) mpfr_neg(a, a, MPFR_RNDN);
      if (kind == 1) mpfr_add(a, a, pi, MPFR_RNDN);
      if (kind >= 2) {
        mpfr_div_2ui(c, pi, 1, MPFR_RNDN);
        mpfr_add(a, a, c, MPFR_RNDN);
      }
      if (row >= 4) mpfr_neg(a, a, MPFR_RNDN);
      printf("        ");
      print_dd_row(a);
      printf(",\n");
    }
    printf("    },\n");
  }
  printf("};\n\n");
  printf("inline constexpr double kTier1Odd[4] = {");
  for (int k = 0; k < 4; ++k) {
    odd_coefficient(a, k);
    printf("%a%s", mpfr_get_d(a, MPFR_RNDN), k < 3 ? ", " : "};\n");
  }
  odd_coefficient(a, 0);
  printf("inline constexpr double kTier2A3[2] = ");
  print_dd_row(a);
  odd_coefficient(a, 1);
  printf(";\ninline constexpr double kTier2A5[2] = ");
  print_dd_row(a);
  printf(";\ninline constexpr double kTier2Odd[4] = {");
  for (int k = 2; k < 6; ++k) {
    odd_coefficient(a, k);
    printf("%a%s", mpfr_get_d(a, MPFR_RNDN), k < 5 ? ", " : "};\n");
  }

  printf("\ninline constexpr uint64_t kAtanFix[257][3] = {\n");
  for (int i = 0; i <= 256; ++i) {
    mpfr_set_ui_2exp(c, i, -8, MPFR_RNDN);
    mpfr_atan(a, c, MPFR_RNDN);
    printf("    ");
    print_words(to_words(a, 192));
    printf(",\n");
  }
  printf("};\n\ninline constexpr uint64_t kInvOddFix[11][3] = {\n");
  for (int k = 0; k < 11; ++k) {
    mpfr_set_ui(a, 1, MPFR_RNDN);
    mpfr_div_ui(a, a, 2 * k + 1, MPFR_RNDN);
    printf("    ");
    print_words(to_words(a, 191));
    printf(",\n");
  }
  printf("};\n");

  printf("\ninline constexpr double kPi = %a;\n", mpfr_get_d(pi, MPFR_RNDN));
  mpfr_div_2si(a, pi, 1, MPFR_RNDN);
  printf("inline constexpr double kPi2 = %a;\n", mpfr_get_d(a, MPFR_RNDN));
  mpfr_div_2si(a, pi, 2, MPFR_RNDN);
  printf("inline constexpr double kPi4 = %a;\n", mpfr_get_d(a, MPFR_RNDN));
  mpfr_mul_ui(a, a, 3, MPFR_RNDN);
  printf("inline constexpr double kPi34 = %a;\n", mpfr_get_d(a, MPFR_RNDN));

  printf("inline constexpr uint64_t kPiFix[3] = ");
  print_words(to_words(pi, 190));
  printf(";\ninline constexpr uint64_t kPi2Fix[3] = ");
  print_words(to_words(pi, 189));
  printf(";\n");

  print_chart_poly();

  printf("\n}  // namespace velmar::atan2_table\n");
  mpfr_clears(a, pi, c, (mpfr_ptr)0);
  return 0;
}
