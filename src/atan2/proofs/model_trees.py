"""Operation trees of the C++ statements a Gappa script models and of the
script's own definitions, for check_statements.py.

Each C++ statement `const double x = EXPR, ...;` named on a script's
`# code:` lines becomes a tree in which every binary operation is rounded
(the code computes in doubles), xor_sign(v, sign) is v (a sign applied to
an exact value), high_part<k>(v) keeps 53 - k bits, a[j] is the table's
double and a margin `kTier...` the code's constant. The script's
definitions `x = EXPR;` become trees too: rnd(a op b) is a rounded
operation, a op b alone an exact one, rnd(x_) an input, hpNN(v) the high
part its @hpNN operator names. Double-doubles (DD) are pairs of trees:
two_prod(a, b) is {rnd(a * b), its exact error} (a * b - rnd(a * b) in a
script, rounded or not: that the error is a double is the script's goal,
Dekker's algorithm for it is not modelled); fast_two_sum and dd_mul are
what their bodies in double_double.h compute (check_statements.py checks
those bodies); `x.lo += e` is a rounded sum. For every name both define,
the trees must be equal: the same operations, in the same order and
grouping, on the same inputs and constants. An exact operation of the
script matches a rounded one of the code only where the script declares
it on an `# exact: EXPR -- LEMMA: PRECONDITION` line (the steps the
scripts write as exact without Gappa proving it): the lemma that makes it
exact (Sterbenz's in any rounding, Fast2Sum's low part only to nearest)
and where its precondition is proved, a term of the script's goal or a
Python proof. `# names: s.hi = s_hi; ...` maps the code's members
to the script's names (compared like names both define), and `# as: x =
EXPR` gives the code's x where the script names it otherwise (such as the
tests' final sums). A `kVariant == k...` choice takes the branch of the
script's variant (the chart's for tier1_chart_*).
"""
import pathlib
import re
from fractions import Fraction

import modes

DIR = pathlib.Path(__file__).resolve().parent

TOKEN = re.compile(r"\s*(0x[0-9a-fA-F.]+p[-+]?\d+|\d+b-?\d+|\d+\.\d*(?:[eE][-+]?\d+)?|\d+"
                   r"|[A-Za-z_][\w:]*(?:\.\w+)*|\?|:|==|[-+*/(),<>\[\]])")


def tokens(text):
    out, pos = [], 0
    text = text.strip()
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise ValueError(f"cannot read {text[pos:]!r}")
        out.append(m.group(1))
        pos = m.end()
    return out


def number(tok):
    if tok.startswith("0x"):
        return Fraction(float.fromhex(tok))
    m = re.fullmatch(r"(\d+)b(-?\d+)", tok)
    if m:
        return Fraction(int(m.group(1))) * Fraction(2)**int(m.group(2))
    return Fraction(tok)


class Parser:
    """Expressions over + - * /, unary minus, calls, indexing, template
    arguments (high_part<7>) and ?: with an == condition, into raw trees:
    ("num", v), ("name", s), ("call", f, targs, args), ("index", e, i),
    ("op", o, a, b), ("neg", a), ("if", lhs, rhs, a, b)."""

    def __init__(self, text):
        self.toks, self.k = tokens(text), 0

    def peek(self):
        return self.toks[self.k] if self.k < len(self.toks) else None

    def take(self, want=None):
        tok = self.peek()
        if want is not None and tok != want:
            raise ValueError(f"expected {want!r}, found {tok!r} in {' '.join(self.toks)}")
        self.k += 1
        return tok

    def whole(self):
        tree = self.ternary()
        if self.peek() is not None:
            raise ValueError(f"unread {self.toks[self.k:]}")
        return tree

    def ternary(self):
        left = self.sum()
        if self.peek() == "==":
            self.take()
            right = self.sum()
            self.take("?")
            a = self.ternary()
            self.take(":")
            b = self.ternary()
            return ("if", left, right, a, b)
        return left

    def sum(self):
        tree = self.product()
        while self.peek() in ("+", "-"):
            tree = ("op", self.take(), tree, self.product())
        return tree

    def product(self):
        tree = self.unary()
        while self.peek() in ("*", "/"):
            tree = ("op", self.take(), tree, self.unary())
        return tree

    def unary(self):
        if self.peek() == "-":
            self.take()
            return ("neg", self.unary())
        if self.peek() == "+":
            self.take()
            return self.unary()
        return self.postfix()

    def postfix(self):
        tok = self.take()
        if tok == "(":
            tree = self.ternary()
            self.take(")")
        elif re.match(r"\d|0x", tok):
            tree = ("num", number(tok))
        else:
            tree = ("name", tok)
            targs = []
            if self.peek() == "<" and tok == "high_part":
                self.take()
                targs.append(int(self.take()))
                self.take(">")
            if self.peek() == "(":
                self.take()
                args = []
                while self.peek() != ")":
                    args.append(self.ternary())
                    if self.peek() == ",":
                        self.take()
                self.take(")")
                tree = ("call", tok, tuple(targs), tuple(args))
        while self.peek() == "[":
            self.take()
            index = self.ternary()
            self.take("]")
            tree = ("index", tree, index)
        return tree


def split_top(text, sep=","):
    """text split at `sep` outside brackets."""
    parts, depth, cur = [], 0, ""
    for ch in text:
        depth += {"(": 1, "[": 1, "{": 1, ")": -1, "]": -1, "}": -1}.get(ch, 0)
        if ch == sep and depth == 0:
            parts.append(cur)
            cur = ""
        else:
            cur += ch
    return parts + [cur]


def product_error(tree):
    """("err*", a, b) if tree is a * b - rnd(a * b), the error of a product
    (two_prod's low part), else None."""
    if tree[0] == "op" and tree[1] == "-" and tree[2][0] == tree[3][0] == "op":
        exact, rounded = tree[2], tree[3]
        if exact[1] == rounded[1] == "*" and not exact[4] and rounded[4] and \
                exact[2:4] == rounded[2:4]:
            return ("err*", exact[2], exact[3])
    return None


def negated(tree):
    """-tree, a constant folded (a negative coefficient is one double)."""
    return ("num", -tree[1]) if tree[0] == "num" else ("neg", tree)


class Model:
    """A Gappa script's definitions and declarations."""

    def __init__(self, text, variant):
        self.variant = variant
        head = text.split("\n{", 1)[0]
        self.defs, self.inputs, self.hp = {}, set(), {}
        self.rnd = None
        for line in head.splitlines():
            m = re.match(r"@(\w+) = float<(\w+), ([^>]*)>;", line)
            if m:
                bits = 53 if m.group(2) == "ieee_64" else int(m.group(2))
                if bits == 53:
                    self.rnd = m.group(1)
                    self.rnd_mode = "every" if modes.every_mode(text) else m.group(3).strip()
                else:
                    self.hp[m.group(1)] = bits
                continue
            if line.startswith("#"):
                continue
            for stmt in line.split(";"):
                m = re.fullmatch(r"\s*(\w+) = (.+?)\s*", stmt)
                if m:
                    self.defs[m.group(1)] = m.group(2)
                    if re.fullmatch(r"\w+\(\s*" + m.group(1) + r"_\s*\)", m.group(2)):
                        self.inputs.add(m.group(1))
        self.memo = {}
        self.exact_lines = re.findall(r"^# exact: (.*?)(?: -- (.*))?$", text, re.M)
        self.exact = [self.tree(e) for e, _ in self.exact_lines]
        self.goal = " ".join(re.search(r"^\{(.*?)\}\s*$", text, re.S | re.M).group(1).split())
        self.aliases = dict(re.findall(r"^# as: (\w+) = (.*)$", text, re.M))
        self.names = {}
        for line in re.findall(r"^# names: (.*)$", text, re.M):
            for pair in line.split(";"):
                code_name, model_name = (x.strip() for x in pair.split("="))
                self.names[code_name] = model_name

    def named(self, name):
        if name in self.inputs or name not in self.defs:
            return ("in", name)
        if name not in self.memo:
            self.memo[name] = self.tree(self.defs[name])
        return self.memo[name]

    def tree(self, text):
        return self.convert(Parser(text).whole())

    def convert(self, raw):
        kind = raw[0]
        if kind == "num":
            return raw
        if kind == "name":
            return self.named(raw[1])
        if kind == "neg":
            return negated(self.convert(raw[1]))
        if kind == "op":
            tree = ("op", raw[1], self.convert(raw[2]), self.convert(raw[3]), False)
            return product_error(tree) or tree
        if kind == "call":
            f, arg = raw[1], self.convert(raw[3][0])
            if f == self.rnd:
                if arg[0] == "op":
                    return arg[:4] + (True,)
                return arg  # rnd(x_), an input: named() gives it
            if f in self.hp:
                return ("hp", self.hp[f], arg)
        raise ValueError(f"no tree for {raw}")


class Code:
    """The C++ statements a script names, evaluated in order into trees in
    the model's terms: a double is a tree, a DD a pair ("dd", hi, lo)."""

    def __init__(self, statements, model, constants, arrays, table):
        self.model, self.constants, self.arrays, self.table = model, constants, arrays, table
        self.env, self.order = {}, []
        for stmt in statements:
            m = re.fullmatch(r"(\w+)\.(hi|lo) \+= (.*)", stmt)
            if m:
                old = self.value(m.group(1))
                part = self.convert(Parser(m.group(3)).whole())
                added = ("op", "+", old[1 if m.group(2) == "hi" else 2], part, True)
                self.env[m.group(1)] = ("dd", added, old[2]) if m.group(2) == "hi" else \
                    ("dd", old[1], added)
                continue
            m = re.fullmatch(r"(?:const )?(?:double|DD) (.*)", stmt)
            if not m or re.match(r"(result|index) =", stmt):
                continue
            for decl in split_top(m.group(1)):
                name, expr = (x.strip() for x in decl.split("=", 1))
                if expr.startswith("{"):
                    hi, lo = split_top(expr.strip("{}"))
                    value = ("dd", self.convert(Parser(hi).whole()),
                             self.convert(Parser(lo).whole()))
                else:
                    value = self.convert(Parser(expr).whole())
                self.env[name] = value
                self.order.append(name)

    def value(self, path):
        """The tree of a name or member path (s.hi) of the code."""
        root, _, field = path.partition(".")
        if root in self.env:
            value = self.env[root]
            for f in field.split(".") if field else []:
                value = value[1 if f == "hi" else 2]
            return value
        if path in self.model.names:
            return self.model.named(self.model.names[path])
        if path + ".hi" in self.model.names:
            return ("dd", self.model.named(self.model.names[path + ".hi"]),
                    self.model.named(self.model.names[path + ".lo"]))
        if path in self.constants:
            return ("num", self.constants[path])
        # A value whose statement another script names: this script takes
        # the model's definition of it.
        return self.model.named(path)

    def named(self, name):
        if name in self.model.inputs:
            return ("in", name)
        return self.value(name)

    def convert(self, raw):
        kind = raw[0]
        if kind == "num":
            return raw
        if kind == "name":
            return self.named(raw[1])
        if kind == "neg":
            return negated(self.convert(raw[1]))
        if kind == "op":
            return ("op", raw[1], self.convert(raw[2]), self.convert(raw[3]), True)
        if kind == "if":
            lhs, rhs = raw[1], raw[2]
            if lhs != ("name", "kVariant") or rhs[0] != "name":
                raise ValueError(f"cannot choose {raw}")
            return self.convert(raw[3] if rhs[1] == self.model.variant else raw[4])
        if kind == "index" and raw[1][0] == "name":
            name, index = raw[1][1], raw[2]
            if f"{name}[{index[1]}]" in self.model.names:
                return self.model.named(self.model.names[f"{name}[{index[1]}]"])
            array = self.arrays.get(name) or (name[5:] if name.startswith("tab::") else None)
            if array and index[0] == "num":
                return ("num", self.table(array)[int(index[1])])
        if kind == "index":
            return ("in", text(raw))
        if kind == "call":
            f, args = raw[1], raw[3]
            if f in ("xor_sign", "flip_sign"):
                return self.convert(args[0])
            if f == "high_part":
                return ("hp", 53 - raw[2][0], self.convert(args[0]))
            key = f"{f}({', '.join(text(a) for a in args)})"
            if key + ".hi" in self.model.names:
                return ("dd", self.model.named(self.model.names[key + ".hi"]),
                        self.model.named(self.model.names[key + ".lo"]))
            a, b = (self.convert(x) for x in args)
            if f == "two_prod":
                return two_prod(a, b)
            if f == "fast_two_sum":
                s = ("op", "+", a, b, True)
                return ("dd", s, ("op", "-", b, ("op", "-", s, a, True), True))
            if f == "dd_mul":
                p = two_prod(a[1], b[1])
                cross = ("op", "+", ("op", "*", a[1], b[2], True),
                         ("op", "*", a[2], b[1], True), True)
                return ("dd", p[1], ("op", "+", p[2], cross, True))
        raise ValueError(f"no tree for {text(raw)}")


def two_prod(a, b):
    """Dekker's product as the pair it computes: the rounded product and
    its exact error, which the scripts write as rnd(a * b - p)."""
    return ("dd", ("op", "*", a, b, True), ("err*", a, b))


def text(raw):
    """A raw tree written out again, as the code spells a call's arguments."""
    kind = raw[0]
    if kind == "name":
        return raw[1]
    if kind == "num":
        return str(raw[1])
    if kind == "call":
        return f"{raw[1]}({', '.join(text(a) for a in raw[3])})"
    if kind == "op":
        return f"{text(raw[2])} {raw[1]} {text(raw[3])}"
    if kind == "index":
        return f"{text(raw[1])}[{text(raw[2])}]"
    return repr(raw)


def show(tree):
    kind = tree[0]
    if kind == "in":
        return tree[1]
    if kind == "num":
        return str(tree[1]) if tree[1].denominator == 1 else float(tree[1]).hex()
    if kind == "neg":
        return f"-{show(tree[1])}"
    if kind == "hp":
        return f"hp{tree[1]}({show(tree[2])})"
    if kind == "err*":
        return f"({show(tree[1])} * {show(tree[2])} - rnd({show(tree[1])} * {show(tree[2])}))"
    if kind == "dd":
        return f"{{{show(tree[1])}, {show(tree[2])}}}"
    text = f"{show(tree[2])} {tree[1]} {show(tree[3])}"
    return f"rnd({text})" if tree[4] else f"({text})"


def mismatch(code, model, exact):
    """None if the model's tree computes what the code's does; otherwise the
    first differing pair of subtrees, as text."""
    if code == model:
        return None
    if code[0] == "op" and model[0] == "op" and code[1] == model[1]:
        if code[4] != model[4] and model not in exact:
            return f"{show(model)} is exact in the model, rounded in the code ({show(code)})"
        for c, m in ((code[2], model[2]), (code[3], model[3])):
            found = mismatch(c, m, exact)
            if found:
                return found
        return None
    if code[0] == model[0] == "neg" or (code[0] == model[0] == "hp" and code[1] == model[1]):
        return mismatch(code[-1], model[-1], exact)
    if code[0] == model[0] == "err*":
        return mismatch(code[1], model[1], exact) or mismatch(code[2], model[2], exact)
    return f"the code computes {show(code)}, the model {show(model)}"


# The lemmas that make a step written as exact exact, and the rounding they
# need: `# exact: EXPR -- LEMMA: PRECONDITION`, the precondition a term of
# the script's own goal (a proved conclusion or a sourced hypothesis) or a
# Python proof that checks it.
LEMMAS = {"Sterbenz": "any", "Fast2Sum": "ne"}


def exact_problems(model):
    """The `# exact:` lines without a lemma or whose precondition is not
    where they say, and those whose lemma needs a rounding the script does
    not use."""
    out = []
    for expression, reason in model.exact_lines:
        m = re.fullmatch(r"(\w+): (.+)", reason or "")
        if not m or m.group(1) not in LEMMAS:
            out.append((expression, f"no lemma of {sorted(LEMMAS)} and precondition given"))
            continue
        lemma, where = m.groups()
        if LEMMAS[lemma] != "any" and LEMMAS[lemma] != model.rnd_mode:
            out.append((expression, f"{lemma} needs rounding {LEMMAS[lemma]}"))
        if where.endswith(".py"):
            if not (DIR / where).exists():
                out.append((expression, f"no proof {where}"))
        elif " ".join(where.split()) not in model.goal:
            out.append((expression, f"the goal has no term {where}"))
    return out


def problems(script, script_text, statements, variant, constants, arrays, table):
    """The names whose code and model trees differ, and how many were
    compared. constants: the code's margins by name; arrays: the code's
    pointers into the table (a = tab::kTier1Odd); table(name): its doubles."""
    model = Model(script_text, variant)
    code = Code(statements, model, constants, arrays, table)
    pairs = []
    for name in code.order:
        if name in model.aliases:
            pairs.append((name, code.named(name), model.tree(model.aliases[name])))
        elif name in model.defs and name not in model.inputs and code.env[name][0] != "dd":
            pairs.append((name, code.named(name), model.named(name)))
    for code_name, model_name in model.names.items():
        if code_name.partition(".")[0] in code.env:
            pairs.append((code_name, code.value(code_name), model.named(model_name)))
    out = [f"{script}: exact {e}: {why}" for e, why in exact_problems(model)]
    for name, have, want in pairs:
        found = mismatch(have, want, model.exact)
        if found:
            out.append(f"{script}: {name}: {found}")
    return out, len(pairs)
