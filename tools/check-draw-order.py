#!/usr/bin/env python3
"""Fails on two random draws that the language leaves unsequenced against each other.

C++ leaves open the order in which a call's arguments are evaluated, and the operands of
an arithmetic, bitwise or comparing operator: gcc takes a call's arguments right to left,
clang left to right. So f(uint8_t(rng()), uint8_t(rng())) hands f other values under each
compiler, a test's expected hash holds for one of them only, and an effect that draws twice
in one expression paints other pixels. Such draws go into named variables first.

A draw is a call of a random source: rng(...), random(), rand(), Rand15::Next() or
Rand15::SetState(...) (the program's shared sequence), a name the file declares as a
standard engine (std::mt19937 and its kin, also through auto x = std::mt19937(...)), a
lambda or function the file defines whose body draws or steps the sequence on a state of
its own (Rand15::kMultiplier), and any call handed a bare engine or drawing function
(dist(rng)). Refused: two arguments of one call that both draw (the arguments are one bag,
through plain parentheses, casts and operators), and two operands that both draw under one
arithmetic, bitwise or comparing operator. Sequenced, so passed: a braced list, separate
declarators, the comma operator, &&, ||, ?:, assignments, << and >>, a chain of calls, a
draw in the arguments of another draw, and a lambda's body, whose statements stand alone.
Comments, strings and unevaluated operands (sizeof, decltype) are not looked at.

Usage: check-draw-order.py [SOURCE_DIR]
"""

import re
import sys

from sourcescan import report, root_argument, source_files, strip_comments_and_strings

FOLDERS = ["image", "document", "shell", "dialogs", "movie", "platform", "app", "tests",
           "bench", "fuzz"]
SKIPPED = ("tests/tools/",)

SOURCES = {"rng", "random", "rand", "std::rand", "::rand", "Rand15::Next", "Rand15::SetState"}
# What a file must name to draw at all; the rest is not parsed.
MAY_DRAW = re.compile(r"\b(?:rng|random|rand|Rand15|mt19937|minstd_rand|default_random_engine"
                      r"|ranlux\w*|knuth_b)\b")
ENGINE_TYPE = r"std::(?:mt19937(?:_64)?|minstd_rand0?|default_random_engine|ranlux\w+|knuth_b)"
ENGINE_NAME = re.compile(ENGINE_TYPE)
ENGINE_DECLARATION = re.compile(ENGINE_TYPE + r"\s*[&*]*\s*(\w+)\s*[({;,=)]")
ENGINE_AUTO = re.compile(r"\b(\w+)\s*=\s*" + ENGINE_TYPE + r"\s*[({]")

TOKEN = re.compile(r"""
    (?P<name>[A-Za-z_]\w*)
  | (?P<number>\.?\d(?:[eEpP][-+]|[\w.'])*)
  | (?P<text>""|'')
  | (?P<op>::|->\*|->|\.\.\.|\.\*|<=>|<<=|>>=|<<|>>|&&|\|\||\+\+|--|[-+*/%&|^!=<>]=
          |[-+*/%&|^~!=<>?:;,.(){}\[\]])
""", re.X)
PREPROCESSOR = re.compile(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", re.M)

# Binary operators: precedence, and whether C++17 sequences their operands.
BINARY = {",": (1, True), "||": (3, True), "&&": (4, True), "|": (5, False), "^": (6, False),
          "&": (7, False), "==": (8, False), "!=": (8, False), "<": (9, False), ">": (9, False),
          "<=": (9, False), ">=": (9, False), "<=>": (10, False), "<<": (11, True),
          ">>": (11, True), "+": (12, False), "-": (12, False), "*": (13, False),
          "/": (13, False), "%": (13, False), ".*": (14, False), "->*": (14, False)}
ASSIGNMENTS = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="}
ASSIGNMENT = 2
LITERAL = "\"'.0123456789"
PREFIX = {"-", "+", "!", "~", "*", "&", "++", "--", "&&"}
UNEVALUATED = {"sizeof", "alignof", "decltype", "noexcept", "typeid", "alignas", "static_assert"}
HEADED = {"if", "while", "for", "switch", "catch"}
# After these a call is a call, not a declaration's first value.
BEFORE_EXPRESSION = {"return", "throw", "else", "do", "case", "co_return", "co_yield",
                     "co_await", "delete", "goto"}
NOT_FUNCTIONS = HEADED | UNEVALUATED | BEFORE_EXPRESSION | {"operator", "new"}
FUNCTION_SPECIFIERS = {"const", "noexcept", "override", "final", "mutable", "volatile", "&",
                       "&&"}
BUILTIN_TYPES = {"int", "unsigned", "signed", "char", "short", "long", "float", "double", "bool"}
TEMPLATES = {"template", "vector", "array", "span", "unique_ptr", "shared_ptr", "make_unique",
             "make_shared", "numeric_limits", "function", "pair", "tuple", "optional", "clamp",
             "min", "max", "get"}
# What follows a lambda's captures; anything else makes [...] a structured binding.
LAMBDA_STARTS = {"(", "{", "<", "mutable", "constexpr", "consteval", "noexcept", "->", "static"}
TEMPLATE_INSIDE = {"::", ",", "*", "&", "<", ">", ">>", "...", "-", "+", "(", "["}
TEMPLATE_STOPS = {";", "{", "}", "&&", "||", "=", "?", ")", "]"}


class Node:
    def __init__(self, kind, line, children=(), **fields):
        self.kind, self.line, self.children = kind, line, list(children)
        self.__dict__.update(fields)


class Parser:
    """A forgiving parse of C++ code into the expressions that matter here: calls, operators,
    braces and lambdas. Declarations and statements come out as runs of expressions."""

    def __init__(self, code):
        self.tokens = []
        line, at = 1, 0
        for match in TOKEN.finditer(code):
            line += code.count("\n", at, match.start())
            at = match.start()
            self.tokens.append((match.lastgroup, match.group(), line))
        self.match = {}
        stack = []
        for i, (kind, text, _) in enumerate(self.tokens):
            if text in "([{" and kind == "op":
                stack.append(i)
            elif text in ")]}" and kind == "op" and stack:
                self.match[stack.pop()] = i
        self.bodies = {}
        self.lambdas = {}
        self.pos = 0

    def text(self, i):
        return self.tokens[i][1] if i < len(self.tokens) else ""

    def line(self, i):
        return self.tokens[min(i, len(self.tokens) - 1)][2] if self.tokens else 1

    def close(self, i):
        return self.match.get(i, len(self.tokens))

    def statements(self, end):
        """The statements up to end, each a run of expressions; a declaration's name after
        its type is marked so that its first value is no call."""
        out = []
        previous = None
        while self.pos < end:
            if self.text(self.pos) in (";", ":", ",", ")", "]", "}", "?", "..."):
                self.pos += 1
                previous = None
                continue
            start = self.pos
            node = self.expression(end, 1, declared=self.declares(previous))
            if self.pos == start:
                self.pos += 1
                continue
            out.append(node)
            previous = node
        return out

    @staticmethod
    def declares(previous):
        return (previous is not None and previous.kind == "leaf" and previous.name
                and previous.name not in BEFORE_EXPRESSION and previous.name[0] not in LITERAL)

    def expression(self, end, least, declared=False):
        left = self.unary(end, declared)
        while self.pos < end and left is not None:
            op = self.text(self.pos)
            if self.tokens[self.pos][0] != "op":
                break
            if op == "?" and least <= ASSIGNMENT:
                self.pos += 1
                middle = self.expression(end, 1)
                if self.text(self.pos) == ":":
                    self.pos += 1
                right = self.expression(end, ASSIGNMENT)
                left = Node("sequenced", left.line, [n for n in (left, middle, right) if n])
            elif op in ASSIGNMENTS and least <= ASSIGNMENT:
                self.pos += 1
                right = self.expression(end, ASSIGNMENT)
                if right is not None and right.kind == "lambda" and left.kind == "leaf":
                    self.lambdas.setdefault(left.name.split("::")[-1], []).append(right)
                left = Node("sequenced", left.line, [n for n in (left, right) if n])
            elif op in BINARY and BINARY[op][0] >= least:
                precedence, sequenced = BINARY[op]
                self.pos += 1
                right = self.expression(end, precedence + 1)
                if right is None:
                    break
                left = Node("sequenced" if sequenced else "operator", left.line, [left, right],
                            op=op)
            else:
                break
        return left

    def unary(self, end, declared=False):
        if self.pos >= end:
            return None
        kind, text, line = self.tokens[self.pos]
        if kind == "op" and text in PREFIX:
            self.pos += 1
            operand = self.unary(end)
            return Node("wrap", line, [operand] if operand else [], op=text)
        node = self.primary(end, declared)
        return None if node is None else self.postfix(node, end)

    def primary(self, end, declared):
        kind, text, line = self.tokens[self.pos]
        if text == "(" and kind == "op":
            close = self.close(self.pos)
            inner = self.inside(self.pos + 1, close, lambda stop: self.expression(stop, 1))
            self.pos = close + 1
            after = self.tokens[self.pos][0] if self.pos < end else ""
            if inner is not None and inner.kind == "leaf" and after in ("name", "number", "text"):
                operand = self.unary(end)
                return Node("wrap", line, [operand] if operand else [], op="cast")
            return Node("wrap", line, [inner] if inner else [], op="()")
        if text == "{" and kind == "op":
            return self.braces(line)
        if text == "[" and kind == "op":
            if self.text(self.pos + 1) == "[":
                self.pos = self.close(self.pos) + 1
                return self.unary(end, declared) if self.pos < end else None
            return self.lambda_(end, line)
        if kind == "name":
            if text in UNEVALUATED:
                self.pos += 1
                if self.text(self.pos) == "...":
                    self.pos += 1
                if self.text(self.pos) == "(":
                    self.pos = self.close(self.pos) + 1
                    return Node("unevaluated", line)
                self.unary(end)
                return Node("unevaluated", line)
            if text in HEADED:
                self.pos += 1
                if self.text(self.pos) == "constexpr":
                    self.pos += 1
                if self.text(self.pos) != "(":
                    return Node("leaf", line, name=text, declared=False, typed=False)
                close = self.close(self.pos)
                header = self.inside(self.pos + 1, close, self.statements)
                self.pos = close + 1
                return Node("headed", line, header, stop=True)
            return self.name(end, declared)
        if kind in ("number", "text"):
            self.pos += 1
            return Node("leaf", line, name=text, declared=False, typed=False)
        if text == "::":
            return self.name(end, declared)
        return None

    def inside(self, start, stop, parse):
        saved = self.pos
        self.pos = start
        result = parse(stop)
        self.pos = saved
        return result

    def name(self, end, declared):
        line = self.line(self.pos)
        parts = []
        typed = False
        while self.pos < end:
            text = self.text(self.pos)
            if text == "::":
                parts.append(text)
                self.pos += 1
                continue
            if self.tokens[self.pos][0] != "name" or (parts and parts[-1] != "::"):
                break
            self.pos += 1
            if text == "operator":
                text += self.operator_symbol(end)
            elif text == "template" and self.text(self.pos) != "<":
                continue
            parts.append(text)
            if self.text(self.pos) == "<" and self.template_arguments(text, parts, end):
                typed = True
        name = "".join(parts)
        base = name.split("::")[-1]
        typed = (typed and base.endswith("_cast")) or base in BUILTIN_TYPES or base.endswith("_t")
        return Node("leaf", line, name=name, declared=declared, typed=typed)

    def operator_symbol(self, end):
        text = self.text(self.pos)
        if text in ("(", "[") and self.pos + 1 < end:
            self.pos += 2
            return text + self.text(self.pos - 1)
        if self.tokens[self.pos][0] == "op" or text in ("new", "delete"):
            self.pos += 1
            return text
        return ""

    def template_arguments(self, name, parts, end):
        """Steps over the template's arguments after name when <...> reads as them."""
        depth, i = 0, self.pos
        while i < end:
            text = self.text(i)
            if text == "<":
                depth += 1
            elif text in (">", ">>"):
                depth -= 1 if text == ">" else 2
                if depth <= 0:
                    break
            elif text in ("(", "["):
                i = self.close(i)
            elif text in TEMPLATE_STOPS or (self.tokens[i][0] == "op"
                                            and text not in TEMPLATE_INSIDE):
                return False
            i += 1
        if i >= end:
            return False
        after = self.text(i + 1)
        likely = (name in TEMPLATES or name[0].isupper() or name.endswith("_cast")
                  or len(parts) > 1 or after in ("(", "::", "{")
                  or (i + 1 < end and self.tokens[i + 1][0] == "name"))
        if likely:
            self.pos = i + 1
        return likely

    def braces(self, line):
        close = self.close(self.pos)
        start = self.pos
        elements = self.inside(self.pos + 1, close, self.statements)
        self.pos = close + 1
        node = Node("braces", line, elements, span=(start, close))
        self.bodies[start] = node
        return node

    def lambda_(self, end, line):
        self.pos = self.close(self.pos) + 1
        if self.text(self.pos) not in LAMBDA_STARTS:
            return Node("leaf", line, name="[]", declared=False, typed=False)
        if self.text(self.pos) == "<":
            self.template_arguments("template", [], end)
        if self.text(self.pos) == "(":
            self.pos = self.close(self.pos) + 1
        while self.pos < end and self.text(self.pos) not in ("{", ";", ",", ")"):
            self.pos = self.close(self.pos) + 1 if self.text(self.pos) == "(" else self.pos + 1
        if self.text(self.pos) != "{" or self.pos >= end:
            return Node("lambda", line, [])
        body = self.braces(line)
        return Node("lambda", line, body.children, span=body.span)

    def postfix(self, node, end):
        while self.pos < end and getattr(node, "stop", False) is False:
            text = self.text(self.pos)
            if self.tokens[self.pos][0] != "op":
                break
            if text == "(":
                close = self.close(self.pos)
                args = self.inside(self.pos + 1, close, self.arguments)
                self.pos = close + 1
                node = Node("call", node.line, args, callee=node)
            elif text == "{" and node.kind in ("leaf", "call", "member"):
                if node.kind == "leaf" and node.name in BEFORE_EXPRESSION:
                    break
                node = Node("sequenced", node.line, [node, self.braces(node.line)])
            elif text == "[":
                close = self.close(self.pos)
                index = self.inside(self.pos + 1, close, lambda stop: self.expression(stop, 1))
                self.pos = close + 1
                node = Node("sequenced", node.line, [n for n in (node, index) if n])
            elif text in (".", "->"):
                self.pos += 1
                if self.text(self.pos) in ("template", "~"):
                    self.pos += 1
                member = self.text(self.pos)
                if self.pos < end and self.tokens[self.pos][0] == "name":
                    self.pos += 1
                node = Node("member", node.line, [node], name=member)
            elif text in ("++", "--"):
                self.pos += 1
                node = Node("wrap", node.line, [node], op=text)
            else:
                break
        return node

    def arguments(self, end):
        """A call's arguments; an argument spelled as several expressions (a parameter's
        type and name) is one run."""
        args, run = [], []
        while self.pos < end:
            text = self.text(self.pos)
            if text == ",":
                self.pos += 1
                args.append(run)
                run = []
                continue
            start = self.pos
            node = self.expression(end, ASSIGNMENT, declared=bool(run))
            if self.pos == start:
                self.pos += 1
                continue
            run.append(node)
        if run or args:
            args.append(run)
        return [run[0] if len(run) == 1 else Node("run", run[0].line if run else 0, run)
                for run in args]


def function_bodies(parser):
    """name -> the bodies of the functions the file defines by that name."""
    tokens = parser.tokens
    found = {}
    for i in range(1, len(tokens)):
        if tokens[i][1] != "(" or tokens[i - 1][0] != "name" or tokens[i - 1][1] in NOT_FUNCTIONS:
            continue
        j = parser.close(i) + 1
        while j < len(tokens) and tokens[j][1] in FUNCTION_SPECIFIERS | {"->"}:
            if tokens[j][1] == "->":
                while j + 1 < len(tokens) and tokens[j + 1][1] not in ("{", ";"):
                    j += 1
            elif tokens[j][1] == "noexcept" and j + 1 < len(tokens) and tokens[j + 1][1] == "(":
                j = parser.close(j + 1)
            j += 1
        if j < len(tokens) and tokens[j][1] == "{" and j in parser.bodies:
            found.setdefault(tokens[i - 1][1], []).append(parser.bodies[j])
    return found


def spelled(node):
    """A short spelling of a call: its callee's names, a bare argument, ... for the rest."""
    if node.kind == "leaf":
        return node.name
    if node.kind == "member":
        held = spelled(node.children[0])
        return (held + "." if held.isidentifier() else "") + node.name
    if node.kind == "call":
        args = ["..." if arg.kind != "leaf" else arg.name for arg in node.children]
        return f"{spelled(node.callee)}({', '.join(args)})"
    return "[...]{...}" if node.kind == "lambda" else "(...)"


class Draws:
    """What draws in one file: its sources, its engines and the functions that draw."""

    def __init__(self, code, parser):
        self.engines = set(ENGINE_DECLARATION.findall(code)) | set(ENGINE_AUTO.findall(code))
        self.handed = self.engines | {"rng"}
        self.functions = set()
        defined = function_bodies(parser)
        for name, lambdas in parser.lambdas.items():
            defined.setdefault(name, []).extend(lambdas)
        changed = True
        while changed:
            changed = False
            for name, bodies in defined.items():
                if name not in self.functions and any(self.within(b, True) or self.steps(parser, b)
                                                      for b in bodies):
                    self.functions.add(name)
                    self.handed.add(name)
                    changed = True

    @staticmethod
    def steps(parser, body):
        """Whether the body steps the program's sequence on a state of its own."""
        first, last = getattr(body, "span", (0, 0))
        return any(parser.text(i) == "kMultiplier" for i in range(first, last))

    def drawn(self, call):
        """The draw's spelling when the call draws, else None."""
        callee = call.callee
        while callee.kind == "wrap" and callee.op in ("()", "*") and callee.children:
            callee = callee.children[0]
        if callee.kind == "leaf" and (callee.declared or ENGINE_NAME.fullmatch(callee.name)):
            return None
        said = spelled(call)
        if callee.kind == "leaf":
            base = callee.name.split("::")[-1]
            if (callee.name in SOURCES or callee.name in self.engines
                    or (callee.name == base and base in self.functions)):
                return said
        if callee.kind == "member" and callee.name in self.engines | self.functions | {"rng"}:
            return said
        if callee.kind == "lambda" and (any(self.within(s, True) for s in callee.children)):
            return said
        for arg in call.children:
            while arg.kind == "wrap" and arg.op in ("()", "&", "*") and arg.children:
                arg = arg.children[0]
            if arg.kind == "leaf" and arg.name in self.handed:
                return said
        return None

    def within(self, node, lambdas=False):
        """The draws node makes, in order; a lambda's body only when lambdas says so."""
        found = []
        self._collect(node, lambdas, found)
        return found

    def _collect(self, node, lambdas, found):
        if node.kind == "lambda" and not lambdas:
            return
        if node.kind == "call":
            self._collect(node.callee, lambdas, found)
        for child in node.children:
            self._collect(child, lambdas, found)
        if node.kind == "call":
            name = self.drawn(node)
            if name:
                found.append((node.line, name))


def transparent(node):
    if node.kind in ("wrap", "operator"):
        return True
    return (node.kind == "call" and node.callee.kind == "leaf" and node.callee.typed
            and len(node.children) == 1)


def bag(nodes):
    """The items that nodes leave unsequenced against each other: plain parentheses, casts,
    prefix operators and the unsequenced binary ones are seen through."""
    items = []
    for node in nodes:
        if transparent(node):
            items.extend(bag(node.children))
        else:
            items.append(node)
    return items


def operators(node):
    if not transparent(node):
        return []
    own = [node.op] if node.kind == "operator" else []
    return own + [op for child in node.children for op in operators(child)]


class Checker:
    def __init__(self, relative, draws):
        self.relative, self.draws, self.faults = relative, draws, []

    def judge(self, items, line, where):
        drawing = [d for item in items for d in [self.draws.within(item)] if d]
        if len(drawing) < 2:
            return
        names = [name for d in drawing for _, name in d]
        listed = ", ".join(names[:-1]) + " and " + names[-1]
        fault = (f"{self.relative}:{line}: {listed} drawn in {where}, in an order each compiler "
                 f"picks for itself; draw them into named variables first")
        if fault not in self.faults:
            self.faults.append(fault)

    def visit(self, node):
        if node.kind == "call" and not transparent(node):
            self.visit(node.callee)
            items = bag(node.children)
            callee = node.callee
            name = callee.name if callee.kind in ("leaf", "member") else "a call"
            self.judge(items, node.line, f"the arguments of {name}")
            for item in items:
                self.visit(item)
        elif transparent(node):
            items = bag([node])
            ops = list(dict.fromkeys(operators(node)))
            self.judge(items, node.line, "one expression (" + " ".join(ops) + ")")
            for item in items:
                self.visit(item)
        else:
            for child in node.children:
                self.visit(child)


def faults_in(relative, text):
    code = PREPROCESSOR.sub(lambda m: "\n" * m.group().count("\n"),
                            strip_comments_and_strings(text))
    if not MAY_DRAW.search(code):
        return []
    parser = Parser(code)
    statements = parser.statements(len(parser.tokens))
    checker = Checker(relative, Draws(code, parser))
    for statement in statements:
        checker.visit(statement)
    return checker.faults


def main():
    sys.setrecursionlimit(20000)
    root = root_argument()
    faults = []
    for relative, path in source_files(root, FOLDERS, skipped=SKIPPED):
        faults += faults_in(relative, path.read_text(encoding="utf-8", errors="replace"))
    return report("check-draw-order", faults, "unsequenced random draws")


if __name__ == "__main__":
    sys.exit(main())
