"""Operation trees of the C++ statements a Gappa script models and of the
script's own definitions, for check_statements.py.

Each C++ statement `const double x = EXPR, ...;` named on a script's
`# code:` lines becomes a tree in which every binary operation is rounded
(the code computes in doubles), xor_sign(v, sign) is v (a sign applied to
an exact value), high_part<k>(v) keeps 53 - k bits, a[j] is the table's
double and a margin `kTier...` the code's constant. The script's
definitions `x = EXPR;` become trees too: rnd(a op b) is a rounded
operation, a op b alone an exact one, rnd(x_) an input, hpNN(v) the high
part its @hpNN operator names. For every name both define, the trees must
be equal: the same operations, in the same order and grouping, on the same
inputs and constants. An exact operation of the script matches a rounded
one of the code only where the script declares it on an `# exact: EXPR`
line (the steps the scripts write as exact without proving it). A line
`# as: x = EXPR` gives the code's x where the script names it otherwise
(such as the test's final sums). A `kVariant == k...` choice takes the
branch of the script's variant (the chart's for tier1_chart_*).
"""
import re
from fractions import Fraction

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
            m = re.match(r"@(\w+) = float<(\w+), [^>]*>;", line)
            if m:
                bits = 53 if m.group(2) == "ieee_64" else int(m.group(2))
                if bits == 53:
                    self.rnd = m.group(1)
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
        self.exact = [self.tree(e) for e in re.findall(r"^# exact: (.*)$", text, re.M)]
        self.aliases = dict(re.findall(r"^# as: (\w+) = (.*)$", text, re.M))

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
            return ("op", raw[1], self.convert(raw[2]), self.convert(raw[3]), False)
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
    """The C++ statements a script names, as trees in the model's terms."""

    def __init__(self, statements, model, constants, arrays, table):
        self.model, self.constants, self.arrays, self.table = model, constants, arrays, table
        self.defs, self.order = {}, []
        for stmt in statements:
            m = re.fullmatch(r"const double (.*)", stmt)
            if not m:
                m = re.fullmatch(r"(\w+ = [^=].*)", stmt)
                if not m or re.match(r"(result|index) =", stmt):
                    continue
            for decl in split_top(m.group(1)):
                name, expr = decl.split("=", 1)
                self.defs[name.strip()] = Parser(expr).whole()
                self.order.append(name.strip())
        self.memo = {}

    def named(self, name):
        if name in self.model.inputs:
            return ("in", name)
        if name not in self.defs:
            # A constant of the code, or a value whose statement another
            # script names: this script takes the model's definition of it.
            if name in self.constants:
                return ("num", self.constants[name])
            return self.model.named(name)
        if name not in self.memo:
            self.memo[name] = self.convert(self.defs[name])
        return self.memo[name]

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
        if kind == "index" and raw[1][0] == "name" and raw[1][1] in self.arrays:
            values = self.table(self.arrays[raw[1][1]])
            return ("num", values[int(raw[2][1])])
        if kind == "call" and raw[1] == "xor_sign":
            return self.convert(raw[3][0])
        if kind == "call" and raw[1] == "high_part":
            return ("hp", 53 - raw[2][0], self.convert(raw[3][0]))
        return ("in", repr(raw))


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
    return f"the code computes {show(code)}, the model {show(model)}"


def problems(script, text, statements, variant, constants, arrays, table):
    """The names whose code and model trees differ, and how many were
    compared. constants: the code's margins by name; arrays: the code's
    pointers into the table (a = tab::kTier1Odd); table(name): its doubles."""
    model = Model(text, variant)
    code = Code(statements, model, constants, arrays, table)
    out, compared = [], 0
    for name in code.order:
        if name in model.aliases:
            want = model.tree(model.aliases[name])
        elif name in model.defs and name not in model.inputs:
            want = model.named(name)
        else:
            continue
        compared += 1
        found = mismatch(code.named(name), want, model.exact)
        if found:
            out.append(f"{script}: {name}: {found}")
    return out, compared
