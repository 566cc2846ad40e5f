#!/usr/bin/env python3
"""Fails when product code carries something that serves only the tests.

Two rules, over the product folders (comments and strings are not looked at):
- no identifier that says it is for tests (`...ForTesting`, `...ForTest`): a test injects a
  failure through the interfaces it already fakes, not through a switch in the product;
- no function declared in a product header whose name the product names only where it
  declares or defines it, while tests/ call it: the tests then check a path the program
  never takes. Such a function goes, and its tests use what the program uses;
- no such function that nothing calls at all, tests included: it goes;
- no product code names the tests' fixture (`DocumentFixture`, the states a test sets up
  by hand where no command makes them), but for the classes that let it in as a friend,
  each once, in FIXTURE_FRIENDS: product code cannot include the fixture, and this keeps it
  from defining or calling one of its own.

The second rule goes by name, not by type: a name the product uses anywhere (a call, a
member pointer in a table, a connection) counts as used, whichever class it belongs to.
Overrides are left to their base, and a const getter of one return statement (a child
control, a state) is no path of its own. The few functions that must stay are in ALLOWED,
as Class::name (a free function by its name alone), each with its reason: an entry lets
that one function be, not another class's of the same name. An entry that no longer
applies is refused, so the lists shrink.

Usage: check-test-only.py [--without-lists [--allow Class::name]... [--friend HEADER]...]
                         [SOURCE_DIR]
"""

import pathlib
import re
import sys

from sourcescan import source_files, strip_comments_and_strings

PRODUCT_FOLDERS = ["platform", "image", "document", "shell", "dialogs", "movie", "app", "res"]
TEST_FOLDERS = ["tests"]
# Libraries of test fixtures that live beside the code they make fixtures for, linked into
# test programs only.
FIXTURE_FOLDERS = ["testing"]

# Why a name stays although only tests call it.
PLAIN_FORM = "the rule's plain form; a test proves the row form the program runs equal to it"
WINDOW_VIEW = "a read-only view of what the window shows, for the window's tests"
SEAM = "where the tests put in their fake (a clock, a sink, a chooser); the program's default stands otherwise"

# Class::name (a free function: its name) -> why it stays.
ALLOWED: dict[str, str] = {
    "ZuGrim::MostFrequentColor": PLAIN_FORM,
    "ZuGrim::RandomHistogramColor": PLAIN_FORM,
    "ZuGrim::SampleShadow": PLAIN_FORM,
    "FindNearestPaletteIndex": PLAIN_FORM,
    "ZuGrim::CompareLuminance": PLAIN_FORM,
    "Surface::Pixel": "reads a drawn pixel back; the tests' view of a surface",
    "CDlg_ImageSize::Spin": WINDOW_VIEW,
    "CDlg_OneClickDica::PageWidgets": WINDOW_VIEW,
    "CDlg_SetEnvironment::SwatchColour": WINDOW_VIEW,
    "CDlg_Text::AlignButton": WINDOW_VIEW,
    "CDlg_AnchorLine::IconNumber": WINDOW_VIEW,
    "DlgBar_Thrs::IconNumber": WINDOW_VIEW,
    "CIconListBox::PictureIndex": WINDOW_VIEW,
    "CDlg_AboutTIRO::VersionText": WINDOW_VIEW,
    "CMainFrame::ImageSizeStatusText": WINDOW_VIEW,
    "BlendCaptionPlain": PLAIN_FORM,
    "CDlg_Movie_Maker::SetFileChooser": SEAM,
    "MoviePlayback::SetClock": SEAM,
    "DlgBar_Thrs::SetClock": SEAM,
    "MoviePlayback::SetSinkFactory": SEAM,
    "SetMemoryProbe": SEAM,
    "MoviePlayback::Timer": WINDOW_VIEW,
    "MoviePreview::Playback": WINDOW_VIEW,
    "RenderTransition": "a member the movie output names; its benchmark and tests render one transition",
    "FadeBytesPlain": PLAIN_FORM,
    "ZoomAreaPlain": PLAIN_FORM,
    "CDlg_FileOpen::CellName": WINDOW_VIEW,
    "CDlg_FileOpen::CellIsFolder": WINDOW_VIEW,
    "CDlg_FileOpen::CellNameIsBold": WINDOW_VIEW,
    "CDlg_FileOpen::CellThumbnail": WINDOW_VIEW,
    "CDlg_FileOpen::CellPictureSize": WINDOW_VIEW,
    "CDlg_FileOpen::CellWidget": WINDOW_VIEW,
    "CDlg_FileOpen::FolderButton": WINDOW_VIEW,
    "ZuGrim::DrawLayerThumb": PLAIN_FORM,
    "ZuGrim::PaintDabColor": PLAIN_FORM,
    "CMainFrame::UpdateCommand": "the state a command's menu entry takes, asked as the menus ask it",
    "CTwain::SetDeviceOption": "the scan tests set the test scanner's mode and depth; the program has "
                       "no window of scanner options, which would be its caller",
    "MediaDetector::OpenMemory": "the fuzz target's bytes go through it, with the checks a file gets",
    "CVemoDoc::OnEditUndo": "the move at once that the window's move on the worker is proved equal "
                            "to; the document's tests step through the history with it",
    "CVemoDoc::OnEditRedo": "the move at once that the window's move on the worker is proved equal "
                            "to; the document's tests step through the history with it",
}

# The tests' fixture, and the headers whose class lets it in: `friend struct DocumentFixture;`
# once in each.
FIXTURE = "DocumentFixture"
FIXTURE_FRIENDS = {"document/VemoDoc.h", "document/CanvasTools.h"}

# Names whose tests still have to move to the program's own path (or that the program's own
# caller still has to call); each goes from this list when it does. Counted, not refused.
PENDING: list[str] = []

FOR_TESTS = re.compile(r"\b\w*ForTest(?:ing|s)?\w*")
TOKEN = re.compile(r"[A-Za-z_]\w*|::|->|&&|\|\||\S")
# Words that can stand before a called name without making it a declaration.
NOT_A_TYPE = {
    "return", "case", "else", "do", "new", "delete", "throw", "co_return", "co_yield",
    "co_await", "sizeof", "alignof", "decltype", "typeid", "noexcept", "and", "or", "not",
    "emit", "Q_EMIT", "goto",
}
KEYWORDS = NOT_A_TYPE | {
    "if", "for", "while", "switch", "catch", "static_assert", "operator", "template",
    "void", "bool", "int", "char", "auto", "const", "static", "unsigned", "signed", "long",
    "short", "float", "double", "defined", "alignas", "Q_OBJECT", "Q_PROPERTY",
    "Q_DECLARE_METATYPE",
}
SCOPE_WORDS = {"class", "struct", "union", "namespace"}
ACCESS_WORDS = {"public", "protected", "private", "slots", "Q_SLOTS", "signals", "Q_SIGNALS"}



def stripped_code(text):
    """The code without comments, strings and preprocessor lines, line numbers kept."""
    lines = strip_comments_and_strings(text).split("\n")
    directive = False
    for i, line in enumerate(lines):
        if directive or line.lstrip().startswith("#"):
            directive = line.endswith("\\")
            lines[i] = ""
    return "\n".join(lines)


def tokens(code):
    """(token, line) pairs of stripped code."""
    line = 1
    result = []
    position = 0
    for match in TOKEN.finditer(code):
        line += code.count("\n", position, match.start())
        position = match.start()
        result.append((match.group(0), line))
    return result


def is_name(token):
    return token[0].isalpha() or token[0] == "_"


def declares(toks, i):
    """Whether the name at i stands where a function is declared or defined: a type before
    it (past any `Class::` qualifiers), and a parameter list after it."""
    if i + 1 >= len(toks) or toks[i + 1][0] != "(":
        return False
    j = i - 1
    while j >= 1 and toks[j][0] == "::" and is_name(toks[j - 1][0]):
        j -= 2
    if j >= 0 and toks[j][0] == "::":
        return False
    if j < 0:
        return False
    before = toks[j][0]
    if before == ">":
        return True
    if before in ("*", "&"):
        # A type before it (`QPrinter& Printer()`); else an address taken (`f(&Printer())`).
        k = j - 1
        while k >= 1 and toks[k][0] == "::" and is_name(toks[k - 1][0]):
            k -= 2
        return k >= 0 and (toks[k][0] in (">", "::") or
                           (is_name(toks[k][0]) and toks[k][0] not in NOT_A_TYPE))
    return is_name(before) and before not in NOT_A_TYPE


def closing_paren(toks, i):
    depth = 0
    for k in range(i, len(toks)):
        if toks[k][0] == "(":
            depth += 1
        elif toks[k][0] == ")":
            depth -= 1
            if depth == 0:
                return k
    return len(toks) - 1


def is_getter_body(toks, i):
    """Whether a body `{ return ...; }` starts at i: a const getter that only shows a member
    (a child control, a state) has no path of its own for a test to take in place of the
    program's."""
    if i + 1 >= len(toks) or toks[i][0] != "{" or toks[i + 1][0] != "return":
        return False
    for k in range(i + 2, len(toks)):
        if toks[k][0] in ("{", "}"):
            return False
        if toks[k][0] == ";":
            return k + 1 < len(toks) and toks[k + 1][0] == "}"
    return False


def scope_name(head):
    """The class or struct a scope's head opens (`class A : public B`), or None."""
    for k, (tok, _) in enumerate(head[:-1]):
        if tok in ("class", "struct", "union") and is_name(head[k + 1][0]):
            return head[k + 1][0]
    return None


def header_functions(toks):
    """Functions a header declares at namespace or class scope (not inside a body), without
    overrides, whose base class decides: (class or None, name) -> first line."""
    found = {}
    scopes = []  # one flag per open brace: True for a class or namespace
    classes = []  # the class each open brace opens, or None
    statement_start = 0
    for i, (tok, line) in enumerate(toks):
        if tok == "{":
            head = {t for t, _ in toks[statement_start:i]}
            scopes.append(bool(head & SCOPE_WORDS) and "(" not in head and "=" not in head)
            classes.append(scope_name(toks[statement_start:i]) if scopes[-1] else None)
            statement_start = i + 1
        elif tok == "}":
            if scopes:
                scopes.pop()
                classes.pop()
            statement_start = i + 1
        elif tok == ";":
            statement_start = i + 1
        elif tok == ":" and i > 0 and toks[i - 1][0] in ACCESS_WORDS:
            statement_start = i + 1
        elif (is_name(tok) and tok not in KEYWORDS and all(scopes)
              and declares(toks, i)):
            end = closing_paren(toks, i + 1)
            tail = []
            for t, _ in toks[end + 1:]:
                if t in (";", "{"):
                    break
                tail.append(t)
            if "override" in tail or "final" in tail or tail[:2] == ["=", "delete"]:
                continue
            if tail == ["const"] and is_getter_body(toks, end + 1 + len(tail)):
                continue
            owner = next((c for c in reversed(classes) if c), None)
            found.setdefault((owner, tok), line)
    return found


def qualified(owner, name):
    return f"{owner}::{name}" if owner else name


def uses(toks, names):
    """Names of `names` that stand somewhere other than at a declaration: name -> line."""
    found = {}
    for i, (tok, line) in enumerate(toks):
        if tok in names and not declares(toks, i):
            found.setdefault(tok, line)
    return found


def product_files(root, folders, skip=()):
    """The sources below folders, without those inside a folder named in skip."""
    for relative, path in source_files(root, folders):
        if not set(pathlib.PurePosixPath(relative).parts) & set(skip):
            yield path


def fixture_faults(relative, toks, friends):
    """Where a product file names the tests' fixture other than in its one friend line."""
    faults, friend_lines = [], 0
    for i, (tok, line) in enumerate(toks):
        if tok != FIXTURE:
            continue
        lets_in = (i >= 2 and [t for t, _ in toks[i - 2:i]] == ["friend", "struct"] and
                   i + 1 < len(toks) and toks[i + 1][0] == ";")
        if lets_in and relative in friends and friend_lines == 0:
            friend_lines += 1
            continue
        faults.append(f"{relative}:{line}: {FIXTURE} is the tests' own; product code names it "
                      "only where a class of FIXTURE_FRIENDS lets it in as a friend")
    return faults, friend_lines


def check(root, allowed, pending, friends):
    faults = []
    let_in = set()
    product = {path: tokens(stripped_code(path.read_text(encoding="utf-8")))
               for path in product_files(root, PRODUCT_FOLDERS, FIXTURE_FOLDERS)}
    # A list names a member as Class::name, so that it lets that function be and no other
    # of the same name; the names themselves are looked for bare, whichever class calls.
    declared = {}  # Class::name or a free function's name -> (header, line, bare name)
    for path, toks in product.items():
        relative = path.relative_to(root).as_posix()
        fixture, friend_lines = fixture_faults(relative, toks, friends)
        faults += fixture
        if friend_lines:
            let_in.add(relative)
        for tok, line in toks:
            if FOR_TESTS.fullmatch(tok) and tok not in allowed:
                faults.append(f"{relative}:{line}: {tok} serves only tests; inject the failure "
                              "through the interface the tests fake")
        if path.suffix == ".h":
            for (owner, name), line in header_functions(toks).items():
                declared.setdefault(qualified(owner, name), (relative, line, name))
    for header in sorted(set(friends) - let_in):
        faults.append(f"{header}: listed in FIXTURE_FRIENDS but lets no {FIXTURE} in; take it "
                      "off the list")
    # A name the first rule refused already is not reported again.
    listed = set(allowed) | set(pending)
    functions = {f for f, (_, _, name) in declared.items() if not FOR_TESTS.fullmatch(name)}
    functions |= listed & set(declared)
    names = {declared[f][2] for f in functions}
    used = set()
    for toks in product.values():
        used |= set(uses(toks, names))
    # An entry of the lists whose function went, or that the program now calls, goes too.
    for function in sorted(listed):
        if function not in declared or declared[function][2] in used:
            faults.append(f"{function}: listed in tools/check-test-only.py but no longer only "
                          "tests call it; take it off the list")
    unused = {f for f in functions if declared[f][2] not in used} - listed
    tested_names = {}
    for path in product_files(root, TEST_FOLDERS):
        toks = tokens(stripped_code(path.read_text(encoding="utf-8")))
        for name in uses(toks, {declared[f][2] for f in unused}):
            tested_names.setdefault(name, path.relative_to(root).as_posix())
    tested = {f for f in unused if declared[f][2] in tested_names}
    for function in sorted(tested, key=lambda f: declared[f]):
        header, line, name = declared[function]
        faults.append(f"{header}:{line}: {function} is called only by tests ({tested_names[name]})")
    for function in sorted(unused - tested, key=lambda f: declared[f]):
        header, line, _ = declared[function]
        faults.append(f"{header}:{line}: {function} is called nowhere")
    return faults


def main(argv):
    # --without-lists: a tree other than this one (the planted self-test), where the lists
    # below do not apply.
    # --allow Class::name: a list of that one entry instead (the planted self-test's).
    # --friend HEADER: a header that lets the fixture in, for the planted tree.
    bare = "--without-lists" in argv[1:]
    args, planted, planted_friends = [], {}, set()
    rest = iter(argv[1:])
    for a in rest:
        if a == "--allow":
            planted[next(rest)] = "planted"
        elif a == "--friend":
            planted_friends.add(next(rest))
        elif a != "--without-lists":
            args.append(a)
    root = pathlib.Path(args[0] if args else pathlib.Path(__file__).parent / "..").resolve()
    faults = check(root, planted if bare else ALLOWED, [] if bare else PENDING,
                   planted_friends if bare else FIXTURE_FRIENDS)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-test-only: {len(faults)} piece(s) of product code serve only tests",
              file=sys.stderr)
        return 1
    if PENDING and not bare:
        print(f"check-test-only: {len(PENDING)} function(s) still wait for their tests to move")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
