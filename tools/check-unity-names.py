#!/usr/bin/env python3
"""Fails when two files of one test program, or of one library built with UNITY, define the
same file-local name.

The test programs and those libraries compile their files in batches, several files to one translation unit
(unity builds). A helper, constant, fixture or macro that two files of a program each define
for themselves then meets its namesake: at best the compiler stops on a redefinition, at
worst two helpers of one name and different parameters silently become overloads and a case
calls the other file's. So each name defined at namespace scope (anonymous namespace or
not, static or not), each macro and each test name belongs to one file of a program.

A `using namespace` at file scope, and a macro defined ahead of an include, reach the batch's
later files (or miss headers an earlier file already included); a file that needs either is
compiled on its own (SKIP_UNITY_BUILD_INCLUSION in the CMakeLists.txt beside it).

A test program's files also share the tests' own headers (tests/support/, a layer's folder):
a name such a header defines at namespace scope is defined once in each batch that one of its
includers joins, so a file of the program may not define it for itself while another file
includes that header (directly or through another of the tests' headers).

Operators and gtest's PrintTo are meant to be overloaded by type; they count as the same
only when their whole declaration is the same. A namespace alias may be written in several
files when it names the same namespace in each.

Usage: check-unity-names.py [SOURCE_DIR]
"""

import os
import pathlib
import posixpath
import re
import sys
from collections import defaultdict

from sourcescan import report, root_argument, strip_comments_and_strings

SUITE = re.compile(r"brisca_test_suite\(\s*(\w+)\s+DIRS\s+(.*?)\s+LINKS\b", re.S)
LIBRARY = re.compile(r"brisca_layer_library\(\s*(\w+)((?:\s+[A-Z]+)*?)\s+DIRS\s+(.*?)(?:\s+LINKS\b|\))",
                     re.S)
SKIPPED = re.compile(
    r"set_source_files_properties\(([^)]*?)\s+PROPERTIES\s+SKIP_UNITY_BUILD_INCLUSION\s+ON\)", re.S)
TOKEN = re.compile(r"[A-Za-z_]\w*|\d[\w'.]*|::|->|<<=?|>>=?|[<>=!]=|&&|\|\||\S")
RAW_STRING = re.compile(r'(?:u8|[uUL])?R"([^(\s]*)\((.*?)\)\1"', re.S)
TEST_MACROS = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P"}
KEYWORDS = {"const", "constexpr", "static", "inline", "volatile", "unsigned", "signed",
            "struct", "class", "enum", "union", "typename", "auto", "decltype", "noexcept",
            "alignas", "sizeof", "return", "consteval", "constinit", "thread_local", "mutable",
            "final", "override"}
BY_DECLARATION = {"PrintTo"}


def suites(root):
    """{target: [folder relative to root]} of the test programs and the libraries built with
    UNITY, and the set of files compiled on their own, from the CMakeLists.txt files."""
    programs, skipped = {}, set()
    listings = []
    for folder, subfolders, files in os.walk(root):
        here = pathlib.Path(folder).relative_to(root).as_posix()
        # Build folders and the checks' planted trees hold no targets of the program.
        subfolders[:] = [d for d in subfolders if not d.startswith((".", "build"))
                         and f"{here}/{d}" != "tests/tools"]
        if "CMakeLists.txt" in files:
            listings.append((here, pathlib.Path(folder) / "CMakeLists.txt"))
    for here, listing in sorted(listings):
        text = re.sub(r"#.*", "", listing.read_text(encoding="utf-8"))

        def folders(dirs):
            found = []
            for d in dirs.split():
                d = d.replace("${CMAKE_CURRENT_SOURCE_DIR}", here).replace(
                    "${PROJECT_SOURCE_DIR}", ".")
                found.append(pathlib.PurePosixPath(d).as_posix().lstrip("./") or ".")
            return found

        for name, dirs in SUITE.findall(text):
            programs[name] = folders(dirs)
        for name, flags, dirs in LIBRARY.findall(text):
            if "UNITY" in flags.split():
                programs[name] = folders(dirs)
        prefix = "" if here == "." else here + "/"
        for files in SKIPPED.findall(text):
            skipped.update(prefix + f for f in files.split())
    return programs, skipped


def test_headers(root):
    """{path relative to root: path} of the tests' own headers (the planted trees left out)."""
    found = {}
    for folder, subfolders, files in os.walk(root / "tests"):
        here = pathlib.Path(folder).relative_to(root).as_posix()
        subfolders[:] = [d for d in subfolders if f"{here}/{d}" != "tests/tools"]
        found.update((f"{here}/{f}", pathlib.Path(folder) / f) for f in files if f.endswith(".h"))
    return found


def included_headers(relative, text, headers):
    """The tests' headers that a file (relative to the root) includes by quotes: beside it, in
    tests/support, from the root, or the one of that name in a test folder."""
    found = []
    for _, directive, rest in preprocessor(text):
        spelled = re.match(r'"([^"]+)"', rest) if directive == "include" else None
        if not spelled:
            continue
        name = spelled.group(1)
        beside = posixpath.normpath(posixpath.join(posixpath.dirname(relative), name))
        for candidate in (beside, f"tests/support/{name}", posixpath.normpath(name)):
            if candidate in headers:
                found.append(candidate)
                break
        else:
            # A folder of headers given to one program (the movie tests use the media ones').
            named = [h for h in headers if h.endswith("/" + name)]
            if len(named) == 1:
                found.append(named[0])
    return found


def preprocessor(text):
    """(line, directive, rest) of each preprocessor line, continuations joined."""
    found = []
    lines = text.split("\n")
    number = 0
    while number < len(lines):
        start = number
        line = lines[number]
        while line.endswith("\\") and number + 1 < len(lines):
            number += 1
            line = line[:-1] + lines[number]
        number += 1
        match = re.match(r"\s*#\s*(\w+)\s*(.*)", line)
        if match:
            found.append((start + 1, match.group(1), match.group(2)))
    return found


def tokens(code):
    """(line, token) of the code, preprocessor lines left out."""
    out = []
    for number, line in enumerate(code.split("\n"), 1):
        if re.match(r"\s*#", line):
            continue
        out.extend((number, t) for t in TOKEN.findall(line))
    return out


def skip_angles(words, i):
    """Index after the template argument list whose '<' is at i."""
    depth = 0
    while i < len(words):
        w = words[i]
        if w == "<":
            depth += 1
        elif w == ">":
            depth -= 1
        elif w == ">>":
            depth -= 2
        i += 1
        if depth <= 0:
            break
    return i


def outside_angles(words):
    """(index, word) of the words outside template argument lists."""
    depth = 0
    for j, w in enumerate(words):
        if w == "<":
            depth += 1
        elif w == ">" and depth:
            depth -= 1
        elif not depth and w != ">":
            yield j, w


def declared_name(words, braced):
    """The name a namespace-scope declaration defines, or None when it defines nothing of
    its own (a forward declaration, a using-declaration, a definition of a member declared
    elsewhere)."""
    i = 0
    while i < len(words):
        if words[i] == "template" and i + 1 < len(words) and words[i + 1] == "<":
            i = skip_angles(words, i + 1)
        elif words[i] == "[" and i + 1 < len(words) and words[i + 1] == "[":
            while i < len(words) and not (words[i] == "]" and words[i - 1] == "]"):
                i += 1
            i += 1
        else:
            break
    words = words[i:]
    if not words or words[0] in ("extern", "static_assert", "friend"):
        return None
    if words[0] in TEST_MACROS and len(words) >= 5 and words[1] == "(":
        return f"test {words[2]}.{words[4]}"
    if words[0] == "INSTANTIATE_TEST_SUITE_P" and len(words) >= 5:
        return f"test instantiation {words[2]}.{words[4]}"
    if re.fullmatch(r"[A-Z][A-Z0-9_]+", words[0]) and len(words) > 1 and words[1] == "(":
        return "macro use " + " ".join(words)
    if words[0] == "using":
        if len(words) > 2 and words[2] == "=":
            return words[1]
        return None
    if words[0] == "typedef":
        return words[-1]
    if words[0] in ("class", "struct", "union", "enum"):
        j = 1
        if words[0] == "enum" and j < len(words) and words[j] in ("class", "struct"):
            j += 1
        while j < len(words) and words[j] in ("alignas", "[", "]"):
            j += 1
        if j < len(words) and re.fullmatch(r"[A-Za-z_]\w*", words[j]):
            if braced or "=" in words or (j + 1 < len(words) and words[j + 1] != ";"):
                return words[j]
        return None
    for j, w in outside_angles(words):
        if w == "operator":
            return "declaration " + " ".join(words)
        elif w == "(":
            name = words[j - 1] if j else None
            if not name or not re.fullmatch(r"[A-Za-z_]\w*", name) or name in KEYWORDS:
                return None
            if j >= 2 and words[j - 2] in ("::", "~"):
                return None  # a member of a class defined elsewhere
            if not braced and not initialised_in_parentheses(words[j:]):
                return None  # a declaration of a function defined elsewhere
            if name in BY_DECLARATION:
                return "declaration " + " ".join(words)
            return name
        elif w in ("=", "{", "[", ";"):
            name = words[j - 1] if j else None
            if name and re.fullmatch(r"[A-Za-z_]\w*", name) and name not in KEYWORDS:
                if j >= 2 and words[j - 2] == "::":
                    return None
                return name
            return None
    return None


def initialised_in_parentheses(words):
    """Whether '( ... ) ;' gives a variable its value (constexpr QPoint kAt(1, 2);) rather
    than a function its parameters: values are literals, parameters never are, and a
    parameter's default comes after an '='."""
    inside = words[1:words.index(")")] if ")" in words else words[1:]
    if "=" in inside:
        return False
    return any(w[0].isdigit() or w in ('""', "''", "true", "false", "nullptr") for w in inside)


def function_header(words):
    """Whether the words before a '{' start a function's body: a parameter list comes before
    any '=' (a default argument's '=' comes after it)."""
    if not words or words[0] in ("class", "struct", "union", "enum", "namespace"):
        return False
    for _, w in outside_angles(words):
        if w == "(":
            return True
        elif w == "=":
            return False
    return False


def definitions(text):
    """(line, name, alike) of each name the file defines at namespace scope, where alike is
    the text that may repeat in another file (a namespace alias's) or None; (line, what) of
    each construct that reaches later files of a batch."""
    text = RAW_STRING.sub('""', text)
    code = strip_comments_and_strings(text)
    names, leaks = [], []
    first_include = None
    for line, directive, rest in preprocessor(code):
        if directive == "include" and first_include is None:
            first_include = line
        elif directive == "define":
            macro = re.match(r"\w+", rest).group(0)
            names.append((line, "macro " + macro, None))
            if first_include is None or line < first_include:
                leaks.append((line, f"macro {macro} defined ahead of an include"))

    # scopes: True for a namespace, False for anything else
    scopes = []
    statement = []
    pending_namespace = False
    alias = False
    body_of = None  # the statement whose braces are open, while inside them
    body_depth = 0
    for line, word in tokens(code):
        in_namespace_scope = all(scopes)
        if body_of is not None:
            if word == "{":
                body_depth += 1
            elif word == "}":
                body_depth -= 1
                if body_depth == 0:
                    body_of = None
            continue
        if not in_namespace_scope:
            # Only reached through a brace opened outside a statement; keep the depth.
            if word == "{":
                scopes.append(False)
            elif word == "}":
                scopes.pop()
            continue
        if not statement and word == "namespace":
            pending_namespace = True
            statement.append((line, word))
            continue
        if pending_namespace:
            if word == "{":
                scopes.append(True)
                statement = []
                pending_namespace = False
            elif word == "=":
                # An alias names the same namespace wherever it is written alike.
                pending_namespace = False
                statement.append((line, word))
                alias = True
            elif word == ";":
                pending_namespace = False
                statement = []
            else:
                statement.append((line, word))
            continue
        if word == "}":
            if scopes:
                scopes.pop()
            statement = []
            continue
        if word == ";":
            words = [w for _, w in statement]
            if alias:
                alias = False
                names.append((statement[0][0], words[1], " ".join(words[1:])))
            elif words[:2] == ["using", "namespace"]:
                leaks.append((statement[0][0], "using namespace " + "".join(words[2:])))
            elif words:
                name = declared_name(words + [";"], False)
                if name:
                    names.append((statement[0][0], name, None))
            statement = []
            continue
        if word == "{":
            words = [w for _, w in statement]
            if words:
                name = declared_name(words + ["{"], True)
                if name:
                    names.append((statement[0][0], name, None))
            body_of = statement
            body_depth = 1
            # A function's body ends its statement; a class or an initialiser goes on to ';'.
            if function_header(words):
                statement = []
            continue
        statement.append((line, word))
    return names, leaks


def header_names(headers):
    """{header: {name: (line, alike)}} of the names each test header defines, and {header: the
    test headers it includes, directly or through another}."""
    texts = {h: path.read_text(encoding="utf-8") for h, path in headers.items()}
    names = {}
    for header, text in texts.items():
        names[header] = {}
        for line, name, alike in definitions(text)[0]:
            names[header].setdefault(name, (line, alike))
    direct = {h: included_headers(h, text, headers) for h, text in texts.items()}
    reached = {}
    for header in headers:
        seen, todo = set(), list(direct[header])
        while todo:
            h = todo.pop()
            if h not in seen:
                seen.add(h)
                todo.extend(direct[h])
        reached[header] = seen
    return names, reached


def main():
    root = root_argument()
    programs, skipped = suites(root)
    headers = test_headers(root)
    names_of_header, reached = header_names(headers)
    faults = []
    for program, folders in sorted(programs.items()):
        owners = defaultdict(list)
        includers = defaultdict(list)  # {header: [file of the program that includes it]}
        for folder in folders:
            for path in sorted((root / folder).glob("*.cpp")):
                relative = path.relative_to(root).as_posix()
                text = path.read_text(encoding="utf-8")
                for header in included_headers(relative, text, headers):
                    for h in {header} | reached[header]:
                        if relative not in includers[h]:
                            includers[h].append(relative)
                names, leaks = definitions(text)
                seen = set()
                for line, name, alike in names:
                    if name not in seen:
                        seen.add(name)
                        owners[name].append((relative, line, alike))
                if relative not in skipped:
                    faults.extend(f"{relative}:{line}: {what} reaches the other files of its "
                                  f"batch in {program}" for line, what in leaks)
        for name, places in sorted(owners.items()):
            alike = {place[2] for place in places}
            if len(places) > 1 and (None in alike or len(alike) > 1):
                first = f"{places[0][0]}:{places[0][1]}"
                faults.extend(f"{relative}:{line}: {name} is defined in {first} too, "
                              f"both in {program}" for relative, line, _ in places[1:])
        # A header's names meet a file's own wherever another file of the program brings it in.
        shared = []
        for header, files in sorted(includers.items()):
            for name, (header_line, header_alike) in names_of_header[header].items():
                for relative, line, alike in owners.get(name, []):
                    others = [f for f in files if f != relative]
                    if others and (alike is None or alike != header_alike):
                        shared.append((relative, line, f"{relative}:{line}: {name} is defined in "
                                       f"{header}:{header_line} too, which {others[0]} "
                                       f"includes, both in {program}"))
        faults.extend(fault for _, _, fault in sorted(shared))
    return report("check-unity-names", faults, "file-local names that meet in a batch")


if __name__ == "__main__":
    sys.exit(main())
