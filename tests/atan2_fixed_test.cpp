// Tier 3's and the last step's integer arithmetic and rounding, unit by
// unit: the word operations against the compiler's 128-bit integers, the
// wide operations against GMP, the roundings and both rounding tests in
// every direction against MPFR.
#include <gmp.h>
#include <stdint.h>

#include <gtest/gtest.h>
#include <mpfr.h>

#include <string>

#include "atan2/dispatch.h"
#include "atan2_oracle.h"

namespace velmar::test {
namespace {

constexpr uint64_t kSeed = 0x71e25eedull;

// Tier 3's word arithmetic, built from 32-bit halves, against the same
// operations on the compiler's 128-bit integers, on random words and on the
// words where carries and halves meet.
__extension__ typedef unsigned __int128 Wide;

U192 reference_add(U192 a, U192 b) {
  U192 r;
  Wide c = 0;
  for (int k = 0; k < 3; ++k) {
    c += Wide{a.w[k]} + b.w[k];
    r.w[k] = static_cast<uint64_t>(c);
    c >>= 64;
  }
  return r;
}

// The full six-word product.
void reference_product(U192 a, U192 b, uint64_t (&r)[6]) {
  for (uint64_t& w : r) w = 0;
  for (int i = 0; i < 3; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < 3; ++j) {
      const Wide t = Wide{a.w[i]} * b.w[j] + r[i + j] + carry;
      r[i + j] = static_cast<uint64_t>(t);
      carry = static_cast<uint64_t>(t >> 64);
    }
    r[i + 3] = carry;
  }
}

bool same(U192 a, U192 b) { return a.w[0] == b.w[0] && a.w[1] == b.w[1] && a.w[2] == b.w[2]; }

std::string words(U192 a) {
  char buf[64];
  snprintf(buf, sizeof buf, "%016llx%016llx%016llx", (unsigned long long)a.w[2],
           (unsigned long long)a.w[1], (unsigned long long)a.w[0]);
  return buf;
}

TEST(Atan2Fixed, WordArithmetic) {
  constexpr uint64_t kEdges[] = {0,
                                 1,
                                 0xffffffffull,
                                 0x100000000ull,
                                 0x7fffffffffffffffull,
                                 0x8000000000000000ull,
                                 0xffffffff00000000ull,
                                 0xfffffffffffffffeull,
                                 0xffffffffffffffffull};
  constexpr int kEdgeCount = sizeof kEdges / sizeof kEdges[0];
  Random rng{kSeed + 2};
  auto word = [&](uint64_t pick) { return pick % 2 ? kEdges[(pick >> 1) % kEdgeCount] : rng(); };
  int bad = 0;
  for (int k = 0; k < 200000 && bad < 10; ++k) {
    U192 a, b;
    for (int j = 0; j < 3; ++j) a.w[j] = word(rng()), b.w[j] = word(rng());
    const U128 wide = mul_wide(a.w[0], b.w[0]);
    const Wide want_wide = Wide{a.w[0]} * b.w[0];
    uint64_t full[6];
    reference_product(a, b, full);
    const U192 high = {{full[3], full[4], full[5]}};
    const U192 b128 = {{b.w[0], b.w[1], 0}};
    uint64_t low[6];
    reference_product(a, b128, low);
    const U192 not_a = {{~a.w[0], ~a.w[1], ~a.w[2]}};
    const struct {
      const char* what;
      bool ok;
    } checks[] = {
        {"mul_wide", wide.lo == static_cast<uint64_t>(want_wide) &&
                         wide.hi == static_cast<uint64_t>(want_wide >> 64)},
        {"add", same(add(a, b), reference_add(a, b))},
        {"negate", same(negate(a), reference_add(not_a, {{1, 0, 0}}))},
        {"mul_low", same(mul_low(a, {b.w[0], b.w[1]}), {{low[0], low[1], low[2]}})},
        {"mul_high", same(mul_high(a, b), high)},
    };
    for (const auto& c : checks)
      if (!c.ok) {
        ++bad;
        ADD_FAILURE() << c.what << " of " << words(a) << " and " << words(b);
      }
  }
}

// The last step's wide arithmetic against GMP's integers at every width, on
// random words mixed with words where carries and halves meet, and its
// rounding against MPFR's, ties to even and one bit off a tie included.
using Words = ::velmar::Wide;  // the last step's numbers

struct Mpz {
  mpz_t z;
  Mpz() { mpz_init(z); }
  ~Mpz() { mpz_clear(z); }
  Mpz(const Words& a, int words) : Mpz() { mpz_import(z, words, -1, 8, 0, 0, a.w); }
};

// The directions of the library's rounding functions, and MPFR's names.
constexpr Direction kDirections[] = {kNearestEven, kTowardZero, kAwayFromZero};
constexpr mpfr_rnd_t kMpfrDirection[] = {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDA};

// v 2^e rounded in direction `dir`, for the words of v, by MPFR.
double rounded_scaled(const Words& v, int words, int e, Direction dir = kNearestEven) {
  const Mpz zv(v, words);
  mpfr_t f;
  mpfr_init2(f, 53);
  mpfr_set_z(f, zv.z, kMpfrDirection[dir]);
  mpfr_mul_2si(f, f, e, MPFR_RNDN);
  const double r = mpfr_get_d(f, MPFR_RNDN);
  mpfr_clear(f);
  return r;
}

bool equals(const Words& a, const Mpz& want, int words) {
  const Mpz got(a, words);
  return mpz_cmp(got.z, want.z) == 0;
}

TEST(Atan2Fixed, WideArithmetic) {
  constexpr uint64_t kEdges[] = {
      0, 1, 0xffffffffull, 0x100000000ull, 0x8000000000000000ull, 0xffffffffffffffffull};
  Random rng{kSeed + 3};
  int bad = 0;
  auto check = [&](bool ok, const char* what, int words) {
    if (!ok && ++bad <= 10) ADD_FAILURE() << what << " at " << words << " words";
  };
  for (int words = 4; words <= kLastStepWords; words *= 2) {
    const int bits = 64 * words;
    auto random_wide = [&](int top_clear) {
      Words a;
      for (int k = 0; k < words; ++k) {
        const uint64_t pick = rng();
        a.w[k] = pick % 3 ? rng() : kEdges[(pick >> 8) % (sizeof kEdges / sizeof kEdges[0])];
      }
      if (top_clear) a.w[words - 1] >>= top_clear;
      return a;
    };
    Mpz power;  // 2^bits
    mpz_setbit(power.z, bits);
    for (int iter = 0; iter < 400; ++iter) {
      const Words a = random_wide(0), b = random_wide(0);
      const Mpz za(a, words), zb(b, words);
      Mpz want;

      Words r = a;
      wide_add(r, b, words);
      mpz_add(want.z, za.z, zb.z);
      mpz_mod(want.z, want.z, power.z);
      check(equals(r, want, words), "wide_add", words);
      r = a;
      wide_sub(r, b, words);
      mpz_sub(want.z, za.z, zb.z);
      mpz_mod(want.z, want.z, power.z);
      check(equals(r, want, words), "wide_sub", words);
      check(wide_less(a, b, words) == (mpz_cmp(za.z, zb.z) < 0), "wide_less", words);

      const int s = static_cast<int>(rng() % static_cast<unsigned>(bits));
      r = a;
      wide_shift_right(r, s, words);
      mpz_fdiv_q_2exp(want.z, za.z, s);
      check(equals(r, want, words), "wide_shift_right", words);
      wide_shift_left(r, s, words);
      mpz_mul_2exp(want.z, want.z, s);
      check(equals(r, want, words), "wide_shift_left", words);

      wide_mul_high(a, b, r, words);
      mpz_mul(want.z, za.z, zb.z);
      mpz_fdiv_q_2exp(want.z, want.z, bits);
      check(equals(r, want, words), "wide_mul_high", words);

      const uint32_t q = 2 + static_cast<uint32_t>(rng() % 65534),
                     m = 1 + static_cast<uint32_t>(rng() % (q - 1));
      r = a;
      wide_mul_ratio(r, m, q, words);
      mpz_mul_ui(want.z, za.z, m);
      mpz_fdiv_q_ui(want.z, want.z, q);
      check(equals(r, want, words), "wide_mul_ratio", words);

      // floor(num 2^s / den) for den < 2^(bits - 2), num < 2 den.
      Words den = random_wide(2 + static_cast<int>(rng() % 62));
      if (wide_is_zero(den, words)) den.w[0] = 1;
      const Mpz zden(den, words);
      Mpz znum;
      mpz_mul_2exp(znum.z, zden.z, 1);
      mpz_fdiv_r(znum.z, za.z, znum.z);
      Words num;
      wide_zero(num, words);
      mpz_export(num.w, nullptr, -1, 8, 0, 0, znum.z);
      const int shift = static_cast<int>(rng() % static_cast<unsigned>(bits));
      wide_quotient(num, den, shift, r, words);
      mpz_mul_2exp(want.z, znum.z, shift);
      mpz_fdiv_q(want.z, want.z, zden.z);
      check(equals(r, want, words), "wide_quotient", words);

      // RN(v 2^e) for v >= 2^53: random, a tie, and one unit off a tie.
      for (int form = 0; form < 3; ++form) {
        Words v = random_wide(static_cast<int>(rng() % 64));
        if (form > 0) {
          const int low = static_cast<int>(rng() % static_cast<unsigned>(bits - 54));
          wide_zero(v, words);
          v.w[0] = (rng() >> 11) | (u64{1} << 52);
          wide_shift_left(v, 1, words);
          v.w[0] |= 1;
          wide_shift_left(v, low, words);
          if (form == 2) wide_add_small(v, rng() % 2 ? 1 : u64{0} - 1, words);
        }
        bool large = false;
        for (int k = 1; k < words; ++k) large = large || v.w[k] != 0;
        if (!large && v.w[0] < (u64{1} << 53)) continue;
        // A scale that keeps the result normal: v 2^e in [2^-500, 2^500).
        const Mpz zv(v, words);
        const int e =
            static_cast<int>(rng() % 1000) - 500 - static_cast<int>(mpz_sizeinbase(zv.z, 2));
        for (Direction dir : kDirections)
          check(same_double(wide_round(v, e, words, dir), rounded_scaled(v, words, e, dir)),
                "wide_round", words);
      }
    }
  }
}

// Both rounding tests, tier 3's round_certain and the last step's
// wide_round_certain, in each direction, on values built around the points
// where that direction's rounding changes: points halfway between two
// doubles for rounding to nearest, the doubles themselves toward and away
// from zero. Within err units of such a point a test must refuse, further
// off it must decide, and what it decides must be the value rounded by MPFR
// in that direction (round_fixed and wide_round are checked on every such
// value). The points: near a random double, near the largest significand
// (rounding up carries into the exponent) and near a power of two (where
// the ulp below is half the one above). No input of the arc tangent comes
// this close to such a point, so nothing else makes either test refuse.
TEST(Atan2Fixed, RoundingTestsRefuseNearBoundaries) {
  Random rng{kSeed + 4};
  int bad = 0, refused = 0, decided = 0;
  for (int words : {0, 4, 8, 16, 32}) {  // 0: tier 3's 192-bit values
    const int bits = words ? 64 * words : 192;
    for (int iter = 0; iter < 2000; ++iter) {
      const int form = iter % 3;
      const Direction dir = kDirections[(iter / 3) % 3];
      const u64 m = form == 0 ? kHidden | (rng() & kFrac) : form == 1 ? kHidden | kFrac : kHidden;
      // The boundary b 2^s. To nearest: (2m + 1) 2^s between m 2^(s+1) and
      // (m + 1) 2^(s+1), or (2^54 - 1) 2^s between 2^(54+s) and the double
      // below. Otherwise the double m 2^(s+1) (form 2: 2^(54+s)).
      const u64 b = dir == kNearestEven ? (form == 2 ? (u64{1} << 54) - 1 : 2 * m + 1)
                                        : (form == 2 ? u64{1} << 54 : 2 * m);
      const int s = 4 + static_cast<int>(rng() % static_cast<u64>(bits - 59));  // v < 2^(bits - 1)
      const u64 err = 1 + rng() % 8;
      const int e = static_cast<int>(rng() % 800) - 400 - s;  // a normal result
      const auto e_signed = static_cast<int64_t>(err);
      for (int64_t off = -e_signed - 2; off <= e_signed + 2; ++off) {
        Words v;
        wide_zero(v, kLastStepWords);
        v.w[0] = b;
        wide_shift_left(v, s, kLastStepWords);
        if (off >= 0)
          wide_add_small(v, static_cast<u64>(off), kLastStepWords);
        else
          wide_sub_small(v, static_cast<u64>(-off), kLastStepWords);
        const double want = rounded_scaled(v, words ? words : 3, e, dir);
        const U192 v192 = {{v.w[0], v.w[1], v.w[2]}};
        double r;
        bool ok;
        double rounded;
        if (words) {
          ok = wide_round_certain(v, e, err, words, dir, r);
          rounded = wide_round(v, e, words, dir);
        } else {
          ok = round_certain({v192, e, err}, dir, r);
          rounded = round_fixed(v192, e, dir);
        }
        // Where v - err and v + err lie on either side: to nearest, at a
        // distance below err (at err either may hold); toward zero, v + err
        // reaches the double and v - err does not; away from zero, v - err
        // reaches it and v + err does not.
        const bool must_refuse = dir == kNearestEven  ? off > -e_signed && off < e_signed
                                 : dir == kTowardZero ? off >= -e_signed && off < e_signed
                                                      : off > -e_signed && off <= e_signed;
        const bool must_decide =
            dir == kNearestEven ? off < -e_signed || off > e_signed : !must_refuse;
        const bool wrong = ok ? must_refuse || !same_double(r, want) : must_decide;
        if ((wrong || !same_double(rounded, want)) && ++bad <= 10)
          ADD_FAILURE() << (words ? "wide_round_certain" : "round_certain") << " at " << bits
                        << " bits, direction " << dir << ", boundary " << form << " 2^" << s
                        << " + " << off << ", err " << err << ": "
                        << (ok ? "decided " + hex(r) : std::string("refused")) << ", rounded "
                        << hex(rounded) << ", MPFR " << hex(want);
        refused += !ok;
        decided += ok;
      }
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(decided, 0);
}

}  // namespace
}  // namespace velmar::test
