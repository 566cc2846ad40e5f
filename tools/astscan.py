"""What the call checks of tools/ share: each rule is a set of clang-query matchers run over
the translation units of a build (its compile_commands.json), so that an alias, a using
declaration, a qualified name, a pointer to a function or a macro names the same thing the
plain call does.

Parsing a unit costs seconds, preprocessing it a fraction of one, so every unit is first
preprocessed once (macros expanded, token pastes made) and parsed only when its expanded
text could hold a match: a name the rule looks for stands in the lines of a file the rule
checks (a reference to a function is made of its name where it is written), or, for a type
an alias may rename, in any of our files. The units of the rules run together share both.

Sources that no unit of the build compiles (the benchmarks and fuzz targets of a build
without them) are parsed with the include folders and definitions of the build's units and
the folders of the tests' headers.
A unit clang cannot parse is a fault: a check that read nothing would pass by saying
nothing.
"""

import concurrent.futures
import dataclasses
import json
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

from sourcescan import source_files

# What stands in a unity unit (CMake's batches): one include of a source per line.
UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)
LINE_MARKER = re.compile(r'^# \d+ "((?:[^"\\]|\\.)*)"', re.M)
MATCH = re.compile(r'^(.*?):(\d+):(\d+): note: "([^"]+)" binds here$', re.M)
# clang's errors in the unit, and clang-query's in a matcher (line:column: text).
ERROR = re.compile(r"^(?:.*?:\d+:\d+: (?:fatal )?error: .*|\d+:\d+: .*)$", re.M)
# The options of a compile command that name its output or its compiler's own extras.
DROPPED_ALONE = {"-c"}
DROPPED_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
DROPPED_PREFIXES = ("-Wno-subobject-linkage", "-MD", "-MMD", "-fdiagnostics-color")


def uses_of_function(bound, name):
    """(bound, matcher) for each way a use of the global function name is written: a plain,
    qualified or address-taken reference, a call in a template by a name its arguments
    decide, and a using declaration."""
    function = f'functionDecl(hasName("::{name}"))'
    yield bound, f"declRefExpr(to({function}))"
    yield bound, ("unresolvedLookupExpr(hasAnyDeclaration(namedDecl("
                  f"hasUnderlyingDecl({function}))))")
    yield bound, f"usingDecl(hasAnyUsingShadowDecl(hasTargetDecl({function})))"


@dataclasses.dataclass
class Rule:
    """One call rule: the files it checks (folders, less skipped), the matchers, each bound
    to a name that message() turns into a fault, and the names the prefilter looks for."""
    tool: str
    summary: str
    folders: tuple
    matchers: tuple  # (bound name, clang-query matcher)
    message: object  # (bound name, relative path) -> text after "path:line: "
    names: tuple = ()  # functions: named where the match is written
    anywhere: tuple = ()  # types: may be renamed by an alias in any of our files
    skipped: tuple = ()

    def checks(self, relative):
        return (relative.startswith(tuple(f + "/" for f in self.folders))
                and not any(relative == s or relative.startswith(s) for s in self.skipped))


@dataclasses.dataclass(frozen=True)
class Fault:
    relative: str
    line: int
    column: int
    bound: str
    text: str


@dataclasses.dataclass
class Unit:
    file: str
    directory: str
    arguments: list
    sources: list  # the sources it compiles: itself, or a batch's members


def clang_tool(name):
    for candidate in (name, name + "-14"):
        found = shutil.which(candidate)
        if found:
            return found
    sys.exit(f"{name} is missing; tools/install-deps.sh installs it")


def compile_arguments(command):
    """The options of a compile command without the compiler, the source and the outputs."""
    words = shlex.split(command)[1:]
    kept, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word in DROPPED_WITH_VALUE:
            skip = True
        elif word in DROPPED_ALONE or word.startswith(DROPPED_PREFIXES):
            continue
        else:
            kept.append(word)
    return kept


def build_units(root, build_dir, rules):
    """The units of the build's compile_commands.json, and one for each source a rule checks
    that none of them compiles, with the build's include folders and definitions and the
    test folders' headers."""
    database = pathlib.Path(build_dir) / "compile_commands.json"
    if not database.is_file():
        sys.exit(f"{database} is missing: configure the build first")
    units, compiled, shared = [], set(), {}
    for entry in json.loads(database.read_text(encoding="utf-8")):
        arguments = compile_arguments(entry["command"]) if "command" in entry else \
            entry["arguments"][1:]
        file = str(pathlib.Path(entry["directory"], entry["file"]).resolve())
        arguments = [a for a in arguments if a != entry["file"] and a != file]
        sources = [file]
        if "/Unity/" in file:
            text = pathlib.Path(file).read_text(encoding="utf-8")
            sources = [str(pathlib.Path(i).resolve()) for i in UNITY_INCLUDE.findall(text)]
        units.append(Unit(file, entry["directory"], arguments, sources))
        compiled.update(sources)
        shared.update(dict.fromkeys(shared_options(arguments)))
    for relative, path in source_files(root, ["tests"], suffixes=(".h",),
                                       skipped=("tests/tools/",)):
        shared.setdefault((f"-I{path.parent}",))
    options = [word for option in shared for word in option]
    folders = sorted({f for rule in rules for f in rule.folders})
    for relative, path in source_files(root, folders, suffixes=(".cpp",)):
        file = str(path.resolve())
        if file not in compiled and any(rule.checks(relative) for rule in rules):
            units.append(Unit(file, str(build_dir), options, [file]))
    return units


def shared_options(arguments):
    """The include folders, definitions and language of a unit's options, each as a tuple."""
    options, i = [], 0
    while i < len(arguments):
        word = arguments[i]
        if word in ("-I", "-isystem", "-D") and i + 1 < len(arguments):
            options.append((word, arguments[i + 1]))
            i += 2
            continue
        if word.startswith(("-I", "-isystem", "-D", "-std=")):
            options.append((word,))
        i += 1
    return options


def planted_units(root, folders):
    """Each .cpp of a planted tree alone, with the tree as its include folder."""
    return [Unit(str(path.resolve()), str(root), ["-std=c++20", f"-I{root}"],
                 [str(path.resolve())])
            for _, path in source_files(root, folders, suffixes=(".cpp",))]


def ours(root, skipped_dirs, path):
    """The path relative to root in / form, or None for a file of the system or the build."""
    try:
        resolved = pathlib.Path(path).resolve()
        relative = resolved.relative_to(root).as_posix()
    except ValueError:
        return None
    if any(resolved.is_relative_to(d) for d in skipped_dirs):
        return None
    return relative


def named_files(text, names):
    """For each name found in the preprocessed text, the files whose lines hold it (each
    line below a line marker `# <line> "<file>"` belongs to that file)."""
    found = {}
    for name in names:
        at = text.find(name)
        while at >= 0:
            end = at + len(name)
            if not (identifier(text, at - 1) or identifier(text, end)):
                line_start = text.rfind("\n", 0, at) + 1
                marker = text.rfind("\n# ", 0, line_start)
                if not text.startswith("# ", line_start) and marker >= 0:
                    line = text[marker + 1:text.find("\n", marker + 1)]
                    file = LINE_MARKER.match(line)
                    if file:
                        found.setdefault(name, set()).add(file.group(1))
            at = text.find(name, end)
    return found


def identifier(text, i):
    return 0 <= i < len(text) and (text[i].isalnum() or text[i] == "_")


def preprocess(clang, unit, names):
    result = subprocess.run([clang, "-E", "-w", *unit.arguments, unit.file], cwd=unit.directory,
                            capture_output=True, text=True, errors="replace")
    if result.returncode != 0:
        return None, result.stderr
    return named_files(result.stdout, names), ""


def query(clang_query, unit, matchers, scratch):
    """The (path, line, column, bound name) of each match of the matchers in the unit, and
    clang's errors."""
    commands = ["set output diag", "set bind-root false"]
    commands += [f"match {m}" for m in matchers]
    database = pathlib.Path(tempfile.mkdtemp(dir=scratch))
    (database / "compile_commands.json").write_text(json.dumps([{
        "directory": unit.directory, "file": unit.file,
        "arguments": ["clang++", "-w", *unit.arguments, unit.file]}]), encoding="utf-8")
    script = database / "queries"
    script.write_text("\n".join(commands) + "\n", encoding="utf-8")
    result = subprocess.run([clang_query, "-p", str(database), "-f", str(script), unit.file],
                            capture_output=True, text=True, errors="replace")
    output = result.stdout + result.stderr
    errors = ERROR.findall(output)
    if result.returncode != 0 and not errors:
        errors = [output.strip().splitlines()[-1] if output.strip() else "clang-query failed"]
    return [(m.group(1), int(m.group(2)), int(m.group(3)), m.group(4))
            for m in MATCH.finditer(output)], errors


def combined(bound):
    """The (bound name, matcher) pairs as one matcher of declarations and one of statements:
    clang-query walks the whole unit, the system's headers too, once for each matcher."""
    kinds = {"decl": [], "stmt": []}
    for name, matcher in bound:
        kind = "decl" if matcher.split("(", 1)[0].endswith("Decl") else "stmt"
        kinds[kind].append(f'{matcher}.bind("{name}")')
    # Matches in the system's headers are neither ours nor worth looking at.
    ours_only = "unless(isExpansionInSystemHeader())"
    for kind, matchers in kinds.items():
        if len(matchers) == 1:
            yield f"{kind}({ours_only}, {matchers[0]})"
        elif matchers:
            yield f"{kind}({ours_only}, eachOf({', '.join(matchers)}))"


def jobs():
    """Parallel parses: BRISCA_CHECK_JOBS, else a third of the processors and at least two
    (ctest runs other tests beside)."""
    value = os.environ.get("BRISCA_CHECK_JOBS")
    if value and value.isdigit() and int(value) > 0:
        return int(value)
    return max(2, (os.cpu_count() or 6) // 3)


def run(rules, root, build_dir=None, planted=False):
    """The Faults of each rule (a list per rule, in the order of its folders), over the
    build's units or, when planted, over each source of the planted tree alone, and the
    units that could not be read."""
    root = pathlib.Path(root).resolve()
    skipped_dirs = []
    if planted:
        units = planted_units(root, sorted({f for rule in rules for f in rule.folders}))
    else:
        build_dir = pathlib.Path(build_dir or root / "build").resolve()
        units = build_units(root, build_dir, rules)
        skipped_dirs.append(build_dir)
    clang, clang_query = clang_tool("clang++"), clang_tool("clang-query")
    names = sorted({n for rule in rules for n in rule.names + rule.anywhere})
    faults = [[] for _ in rules]
    broken = []

    def wanted(unit):
        found, error = preprocess(clang, unit, names)
        if found is None:
            return unit, None, error
        own = [ours(root, skipped_dirs, s) for s in unit.sources]
        rules_here = []
        for index, rule in enumerate(rules):
            for name, files in found.items():
                places = [ours(root, skipped_dirs, f) for f in files]
                if name in rule.names and any(p and rule.checks(p) for p in places):
                    rules_here.append(index)
                    break
                # A type's alias may stand in any of our files, its cast in the unit's own.
                if (name in rule.anywhere and any(places)
                        and any(p and rule.checks(p) for p in own)):
                    rules_here.append(index)
                    break
        return unit, rules_here, ""

    def parse(unit, rules_here, scratch):
        bound = [(f"{index}:{name}", m) for index in rules_here
                 for name, m in rules[index].matchers]
        return unit, query(clang_query, unit, combined(bound), scratch)

    seen = set()
    with tempfile.TemporaryDirectory() as scratch, \
            concurrent.futures.ThreadPoolExecutor(jobs()) as pool:
        chosen = []
        for unit, rules_here, error in pool.map(wanted, units):
            if rules_here is None:
                broken.append(f"{unit.file}: clang cannot preprocess it: "
                              f"{first_line(error)}")
            elif rules_here:
                chosen.append((unit, rules_here))
        for unit, (matches, errors) in pool.map(lambda c: parse(*c, scratch), chosen):
            if errors:
                broken.append(f"{unit.file}: clang-query cannot read it: {errors[0]}")
            for path, line, column, bound in matches:
                index, name = bound.split(":", 1)
                rule = rules[int(index)]
                relative = ours(root, skipped_dirs, path)
                if relative is None or not rule.checks(relative):
                    continue
                text = f"{relative}:{line}: {rule.message(name, relative)}"
                if (index, text) not in seen:
                    seen.add((index, text))
                    faults[int(index)].append(Fault(relative, line, column, name, text))
    ordered = []
    for rule, found in zip(rules, faults):
        place = {f: i for i, f in enumerate(rule.folders)}
        found.sort(key=lambda f: (place.get(f.relative.split("/")[0], len(place)), f.relative,
                                  f.line, f.column))
        ordered.append(found)
    return ordered, broken


def first_line(text):
    lines = [line for line in text.splitlines() if line.strip()]
    return lines[0] if lines else "no output"


def arguments():
    """(root, build folder or None, planted) from the command line: SOURCE_DIR [BUILD_DIR],
    or --planted TREE for a check's own test."""
    words = sys.argv[1:]
    planted = "--planted" in words
    words = [w for w in words if w != "--planted"]
    root = pathlib.Path(words[0] if words else ".").resolve()
    build = pathlib.Path(words[1]).resolve() if len(words) > 1 else None
    return root, build, planted


def report(results, broken):
    """Prints each check's faults (texts) and its summary, given as (tool, summary, faults),
    then the units that could not be read; the exit status."""
    status = 0
    for tool, summary, found in results:
        for fault in found:
            print(fault)
        if found:
            print(f"{tool}: {len(found)} {summary}", file=sys.stderr)
            status = 1
    for problem in broken:
        print(problem)
    if broken:
        print(f"{len(broken)} units could not be read; their calls are unchecked",
              file=sys.stderr)
        status = 1
    return status


def main(rules):
    """Runs the rules over the tree the command line names and reports; the exit status."""
    root, build, planted = arguments()
    results, broken = run(rules, root, build, planted)
    return report([(rule.tool, rule.summary, [f.text for f in found])
                   for rule, found in zip(rules, results)], broken)
