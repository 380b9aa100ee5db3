#!/usr/bin/env python3
"""Tier 3 of the arc tangent (atan2.cpp, tier3 and accurate_path): the
breakpoint it picks, and the two Newton steps of each path, in exact
rationals. Units are those of the fixed-point value in question.

Breakpoint. zh = RN(n RN(1/d)) is within (1 + u)^2 - 1 of z = n/d
(u = 2^-53, round to nearest), y = RN(256 zh + h) with h the double
nearest 0.4999, and i = trunc(y): so i/(1 + u) <= 256 zh + h <
(i + 1)/(1 - u). Checked for i = 0..256: |256 z - i| < DELTA; i <= 256;
i == 0 only with diff in 8..61 (z = (mn/md) 2^-diff, mn/md in (1/2, 2),
and diff <= 61 by tier3's own test), i >= 1 only with diff <= 10; and the
ranges assumed by tier3_start.gappa and tier3_start0.gappa hold.

approx(v) rounds a word of v to double, then adds each lower word after a
scaling by 2^64: at most three roundings, each relative error <= u on a sum
of terms of one sign, so approx(v) = |v| (1 + a), |a| <= (1 + u)^3 - 1;
a value below 2^53 (den = md) converts exactly.

newton_step(q0, num 2^k, den), q0 = Q + e with Q = num 2^k/den:
  res = num 2^k - den q0 = -den e mod 2^192 is the true residual when
    den |e| < 2^191 (checked);
  corr = trunc(RN(approx(res)/approx(den))) = -e (1 + r) + tau, |tau| < 1,
    |r| <= RHO = max((1 + a)(1 + u)/(1 - a') - 1, 1 - (1 - a)(1 - u)/(1 + a'))
    with a, a' the bounds of the two approx() calls; |corr| < 2^190 (checked,
    to_fixed's range);
  q1 = q0 + corr = Q + e r + tau:  |e1| < |e| RHO + 1.

Path i == 0: Q = (mn/md) 2^190; q0 = to_fixed(qh) + to_fixed(ql), each
truncated by below one unit, qh + ql within 2^-103 q (tier3_start0.gappa):
|e0| < 2^87 q + 2 <= 2^88 + 2; den = md < 2^53, converted exactly.
Path i >= 1: Q = t 2^192 = (a/b) 2^192, a = 256 mn - i md 2^diff,
b = 256 md 2^diff + i mn < 2^72; th + tl within 2^-99 c of t
(tier3_start.gappa): |e0| < 2^93 i/256 + 2.

Any other rounding mode (directed; rounded to nearest from the caller's
view too, but then the starts above serve): every operation on doubles
errs by under u = 2^-52 of its result, which the breakpoint and the Newton
steps above are checked with as well. The double-double starts are not
used there; instead (small_quotient_any_rounding, reduced_any_rounding):
Path i == 0: q0 = to_fixed(RD/RU(n1/d1), 128) within 2^129 u + 1 units of
  (mn/md) 2^128, one step there (num mn 2^128, exact below 2^192), the
  shift to units of 2^-190 (error times 2^62), three steps.
Path i >= 1: q0 = to_fixed(approx(a)/approx(b), 128) with a = 256 mn -
  i md 2^diff exact in integers: within |t| 2^128 RHO0 + 1 units, RHO0 the
  quotient's relative error; one step there (num a 2^128), the shift to
  units of 2^-192 (times 2^64), two steps.
Both end within the same E2_SMALL and E2_ATAN.

Proves the bounds below (E2_SMALL, E2_ATAN: |q - Q| after the steps),
used by tier3_sums.py.

The statements of atan2.cpp modelled here are listed in MODELLED; the
script fails when the code no longer has one of them.
"""
import sys
from fractions import Fraction as F

import sources

U = F(1, 2**53)
U_ANY = F(1, 2**52)     # any rounding mode, results in the normal range
H = F(0.4999)           # the double nearest 0.4999, as the code writes it
DELTA = F(50011, 100000)  # |256 z - i| < DELTA
MN_MD_LO = F(2**52, 2**53 - 1)  # mn/md for mn, md in [2^52, 2^53)
MN_MD_HI = F(2**53 - 1, 2**52)
APPROX = (1 + U)**3 - 1  # approx() of a value of up to three words
# The double-double starts, relative: qh + ql within START_SMALL of q
# (tier3_start0.gappa), th + tl within START_ATAN c of t (tier3_start.gappa);
# check_links.py reads both scripts' goals against these.
START_SMALL = F(1, 2**103)
START_ATAN = F(1, 2**99)
E2_SMALL = F(10001, 10000)  # the claims: |q - Q| after the two steps
E2_ATAN = F(101, 100)

# The statements of atan2.cpp this script models; a proof that no longer
# matches the code fails.
MODELLED = [
    "if (diff > 61) {",
    "else if (diff <= 61)",
    "static_cast<int>(zh * 256.0 + 0.4999)",
    "const double zh = scaled(mn, -diff) * (1.0 / scaled(md, 0));",
    "const U192 num128 = {{0, 0, mn}};",
    "U192 q = to_fixed(scaled(mn, 0) / scaled(md, 0), 128);",
    "q = shift_left(newton_step(q, num128, {md, 0}), 62);",
    "return newton_step(newton_step(newton_step(q, num, {md, 0}), num, {md, 0}), num, {md, 0});",
    "const U128 imd = mul_wide(md << diff, static_cast<u64>(i));",
    "const U192 a = sub({{mn << 8, 0, 0}}, {{imd.lo, imd.hi, 0}});",
    "const U192 a128 = {{0, 0, a.w[0]}}, b192 = {{b.lo, b.hi, 0}}, zero = {{0, 0, 0}};",
    "U192 tf = to_fixed(approx(a) / approx(b192), 128);",
    "tf = shift_left(newton_step(tf, a128, b), 64);",
    "return newton_step(newton_step(tf, zero, b), zero, b);",
    "r = r * 0x1p64 + (hi * 0x1p32 + lo);",
    "return add(q0, to_fixed(approx(res) / approx(den192), 0));",
    "const U192 num = {{0, 0, (mn & 3) << 62}};",
    "q = add(to_fixed(qh, 190), to_fixed(ql, 190));",
    "q = newton_step(newton_step(q, num, {md, 0}), num, {md, 0});",
    "tf = add(to_fixed(t.hi, 192), to_fixed(t.lo, 192));",
    "tf = newton_step(newton_step(tf, zero, b), zero, b);",
]


def missing_statements(statements):
    """the statements not found in the code, spacing aside."""
    code = " ".join(sources.atan2_sources().split())
    return [x for x in statements if " ".join(x.split()) not in code]


class Checks:
    def __init__(self):
        self.failed = []

    def claim(self, text, ok):
        if not ok:
            self.failed.append(text)
        return ok

    def finish(self, proved):
        return finish(self.failed, proved)


def finish(failed, proved):
    """Prints each failed claim, or else each proved line; the exit status."""
    for f in failed:
        print("FAILED:", f)
    if failed:
        return 1
    for line in proved:
        print("proved:", line)
    return 0


def breakpoint_bounds(U=U):
    """max |256 z - i| over i >= 1, the bound on 256 z for i == 0, max i."""
    ez = (1 + U)**2 - 1
    worst = F(0)
    for i in range(1, 257):
        upper = ((i + 1) / (1 - U) - H) / (1 - ez) - i
        lower = (i / (1 + U) - H) / (1 + ez) - i
        worst = max(worst, abs(upper), abs(lower))
    z0 = (1 / (1 - U) - H) / (1 - ez)  # 256 z below this when i == 0
    top = (256 * (1 + ez) + H) * (1 + U)  # y for z <= 1
    return worst, z0, top


def diffs_reaching(z_lo, z_hi):
    """The diff in 0..61 for which some z = (mn/md) 2^-diff lies in (z_lo, z_hi)."""
    return [diff for diff in range(62)
            if MN_MD_LO / 2**diff < z_hi and MN_MD_HI / 2**diff > z_lo]


def quotient_error(approx_num, approx_den, U):
    """The relative error of RD/RU/RN(approx(x)/approx(y)) against x/y."""
    return max((1 + approx_num) * (1 + U) / (1 - approx_den) - 1,
               1 - (1 - approx_num) * (1 - U) / (1 + approx_den))


def newton(e, den_max, approx_den, U=U):
    """|e1| after one step from |e0| < e; the residual's bound."""
    rho = quotient_error((1 + U)**3 - 1, approx_den, U)
    return e * rho + 1, den_max * e, e * (1 + rho) + 1


def small_path(checks):
    """i == 0: |e2| and the two residual bounds."""
    # q < 2 in units of 2^-190, each to_fixed truncation below one unit.
    e0 = START_SMALL * 2 * 2**190 + 2
    # den |e0| < md START_SMALL q 2^190 + 2 md = START_SMALL 2^190 mn + 2 md
    r0 = START_SMALL * 2**190 * (2**53 - 1) + 2 * (2**53 - 1)
    e1, _, corr0 = newton(e0, 2**53, 0)
    e2, r1, corr1 = newton(e1, 2**53 - 1, 0)
    checks.claim("i == 0: residuals below 2^141 and 2^92 (exact mod 2^192)",
                 r0 < 2**141 and r1 < 2**92)
    checks.claim("i == 0: corrections within to_fixed's range", max(corr0, corr1) < 2**190)
    checks.claim(f"i == 0: |q - Q| < {float(E2_SMALL)} after two steps", e2 < E2_SMALL)
    return e1, e2


def atan_path(checks, i):
    """i >= 1: |e2| for breakpoint i and the residual bounds."""
    b_max = 256 * (2**53 - 1) * 2**10 + i * (2**53 - 1)
    e0 = START_ATAN * F(i, 256) * 2**192 + 2
    e1, r0, corr0 = newton(e0, b_max, APPROX)
    e2, r1, corr1 = newton(e1, b_max, APPROX)
    checks.claim(f"i = {i}: b below 2^72", b_max < 2**72)
    checks.claim(f"i = {i}: residuals below 2^165 and 2^115 (exact mod 2^192)",
                 r0 < 2**165 and r1 < 2**115)
    checks.claim(f"i = {i}: corrections within to_fixed's range", max(corr0, corr1) < 2**190)
    checks.claim(f"i = {i}: |t 2^192 - tf| < {float(E2_ATAN)}", e2 < E2_ATAN)
    return e1, e2


def any_rounding_paths(checks):
    """The starts of small_quotient_any_rounding and reduced_any_rounding
    under any rounding; the worst |e| after the last step of each."""
    approx_any = (1 + U_ANY)**3 - 1
    # i == 0: Q' = (mn/md) 2^128 < 2^129.
    e = 2**129 * U_ANY + 1
    checks.claim("any rounding, i == 0: the start within to_fixed's range", 2**129 < 2**191)
    residuals = [(2**53 - 1) * e]
    e, _, corr = newton(e, 2**53, 0, U_ANY)
    corrs = [corr]
    e = e * 2**62
    for _ in range(3):
        residuals.append((2**53 - 1) * e)
        e, _, corr = newton(e, 2**53, 0, U_ANY)
        corrs.append(corr)
    checks.claim("any rounding, i == 0: residuals below 2^191 (exact mod 2^192)",
                 max(residuals) < 2**191)
    checks.claim("any rounding, i == 0: corrections within to_fixed's range", max(corrs) < 2**190)
    checks.claim(f"any rounding, i == 0: |q - Q| < {float(E2_SMALL)}", e < E2_SMALL)
    small = e
    worst = F(0)
    for i in range(1, 257):
        b_max = 256 * (2**53 - 1) * 2**10 + i * (2**53 - 1)
        t_max = DELTA / 256 * 2**128  # |t| 2^128 = |a/b| 2^128
        e = t_max * quotient_error(approx_any, approx_any, U_ANY) + 1
        ok = t_max + e < 2**191 and (2**53 - 1) * 2**10 * i < 2**72 and 256 * 2**53 < 2**72
        residuals = [b_max * e]
        e, _, corr = newton(e, b_max, approx_any, U_ANY)
        corrs = [corr]
        e = e * 2**64
        for _ in range(2):
            residuals.append(b_max * e)
            e, _, corr = newton(e, b_max, approx_any, U_ANY)
            corrs.append(corr)
        checks.claim(f"any rounding, i = {i}: a, i md 2^diff below 2^72 and the start in range", ok)
        checks.claim(f"any rounding, i = {i}: residuals below 2^191", max(residuals) < 2**191)
        checks.claim(f"any rounding, i = {i}: corrections within to_fixed's range",
                     max(corrs) < 2**190)
        checks.claim(f"any rounding, i = {i}: |t 2^192 - tf| < {float(E2_ATAN)}", e < E2_ATAN)
        worst = max(worst, e)
    return small, worst


def main():
    checks = Checks()
    for x in missing_statements(MODELLED):
        checks.claim(f"the code no longer has: {x}", False)
    for rounding, u in (("to nearest", U), ("any rounding", U_ANY)):
        w, z, t = breakpoint_bounds(u)
        checks.claim(f"{rounding}: |256 z - i| < 0.50011 for i >= 1", w < DELTA)
        checks.claim(f"{rounding}: 256 z < 0.50011 for i == 0", z < DELTA)
        checks.claim(f"{rounding}: i <= 256", t < 257)
        checks.claim(f"{rounding}: i == 0 only for diff in 8..61",
                     diffs_reaching(0, z / 256) == list(range(8, 62)))
    worst, z0, top = breakpoint_bounds(U_ANY)
    small = diffs_reaching(0, z0 / 256)
    checks.claim("i == 0 only for diff in 8..61", small == list(range(8, 62)))
    wide = diffs_reaching((1 - DELTA) / 256, 1 + F(1, 2**40))
    checks.claim("i >= 1 only for diff in 0..10", wide == list(range(0, 11)))
    # tier3_start.gappa: c in [2^-8, 1], |z - c| <= 0.0019547, z in [0.0019, 1.002];
    # tier3_start0.gappa: n1 = mn/2^52 and d1 = md/2^52 in [1, 2].
    # to_fixed's range, |v 2^k| < 2^191 (the top bit clear): qh = RN(n1/d1)
    # <= 2 - 2^-52, a double at least n1/d1, and ql is below 2^-51; th + tl
    # is within 2^-99 of t, |t| < DELTA/256.
    checks.claim("the starts within to_fixed's range",
                 MN_MD_HI <= 2 - F(1, 2**52) and (DELTA / 256 + F(1, 2**98)) * 2**192 < 2**191)
    checks.claim("tier3_start.gappa's ranges hold",
                 DELTA / 256 <= F(19547, 10**7) and (1 - DELTA) / 256 >= F(19, 10**4))
    s1, s2 = small_path(checks)
    worst1 = worst2 = F(0)
    for i in range(1, 257):
        e1, e2 = atan_path(checks, i)
        worst1, worst2 = max(worst1, e1), max(worst2, e2)
    any_small, any_atan = any_rounding_paths(checks)
    return checks.finish([
        f"|256 z - i| < {float(worst):.6f} (i >= 1), 256 z < {float(z0):.6f} (i == 0),"
        " under any rounding",
        f"any rounding: |q - Q| below {float(any_small):.6f} (i == 0),"
        f" |tf - t 2^192| below {float(any_atan):.6f} (i >= 1)",
        f"i == 0: |q - Q| below {float(s1):.4g} units after one step, {float(s2):.6f} after two",
        f"i >= 1: |tf - t 2^192| below {float(worst1):.4g} after one step, {float(worst2):.6f} after two",
    ])


if __name__ == "__main__":
    sys.exit(main())
