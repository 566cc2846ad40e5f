#!/usr/bin/env python3
"""Fails when code above or below the shell's windows finds the main frame by itself.

The frame reaches the dialogs and panels through its parts, and lends them what they need
of it (the roles of document/FrameRoles.h, shell/qt/UiResources.h). Outside shell/qt no
code turns a reference into a CMainFrame, or a class made from it (dynamic_cast,
static_cast, qobject_cast, reinterpret_cast, const_cast, a C-style or functional cast, a
template made for it, through an alias or a macro as well), nor looks through the
application's top-level windows for one. The product folders are checked; tests may reach
the frame as they like.

Usage: check-frame-reach.py SOURCE_DIR [BUILD_DIR]   (BUILD_DIR/compile_commands.json)
       check-frame-reach.py --planted TREE
"""

import sys

import astscan

FOLDERS = ("platform", "image", "document", "shell", "dialogs", "movie", "app")
HOME = "shell/qt/"
FRAME = 'cxxRecordDecl(isSameOrDerivedFrom(hasName("CMainFrame")))'
TO_FRAME = f"hasCanonicalType(anyOf(pointsTo({FRAME}), references({FRAME})))"
# Bound name -> the cast expression.
CASTS = {
    "dynamic_cast": "cxxDynamicCastExpr",
    "static_cast": "cxxStaticCastExpr",
    "reinterpret_cast": "cxxReinterpretCastExpr",
    "const_cast": "cxxConstCastExpr",
    "a C-style cast": "cStyleCastExpr",
    "a functional cast": "cxxFunctionalCastExpr",
}
MADE_FOR_FRAME = ("hasAnyTemplateArgument(refersToType(hasCanonicalType(anyOf("
                  f"pointsTo({FRAME}), references({FRAME}), "
                  f"recordType(hasDeclaration({FRAME}))))))")
WALKS = ("topLevelWidgets", "topLevelWindows")


def matchers():
    for bound, cast in CASTS.items():
        yield bound, f"{cast}(hasDestinationType({TO_FRAME}))"
    yield "qobject_cast", (f'callExpr(callee(functionDecl(hasName("qobject_cast"))), '
                           f"hasType({TO_FRAME}))")
    yield "a template cast", (f'callExpr(callee(functionDecl(unless(hasName("qobject_cast")), '
                              f"{MADE_FOR_FRAME})), hasType({TO_FRAME}))")
    for name in WALKS:
        yield name, f'declRefExpr(to(functionDecl(hasName("{name}"))))'
        yield name, f'memberExpr(member(hasName("{name}")))'


def message(bound, relative):
    if bound in WALKS:
        return f"{bound} looks for a window; take the role the frame lends"
    return (f"{bound} to CMainFrame; take the role the frame lends (document/FrameRoles.h, "
            "shell/qt/UiResources.h)")


RULE = astscan.Rule(
    tool="check-frame-reach", summary="places outside shell/qt find the main frame",
    folders=FOLDERS, skipped=(HOME,), matchers=tuple(matchers()), message=message,
    names=WALKS, anywhere=("CMainFrame",))

if __name__ == "__main__":
    sys.exit(astscan.main([RULE]))
