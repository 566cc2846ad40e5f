#!/usr/bin/env python3
"""Runs the call checks (check-file-closes, check-frame-reach, check-media-calls and the
push rule of check-layer-order) over one build in a single pass: each unit is preprocessed
and, where a rule may match, parsed once for all of them. Each fault is the one its own
check prints.

Usage: check-calls.py SOURCE_DIR [BUILD_DIR]   (BUILD_DIR/compile_commands.json)
"""

import importlib.machinery
import pathlib
import sys
import types

import astscan

CHECKS = ("check-file-closes", "check-frame-reach", "check-media-calls", "check-layer-order")


def load(name):
    path = pathlib.Path(__file__).with_name(f"{name}.py")
    loader = importlib.machinery.SourceFileLoader(name.replace("-", "_"), str(path))
    module = types.ModuleType(loader.name)
    module.__file__ = str(path)
    loader.exec_module(module)
    return module


def main():
    root, build, planted = astscan.arguments()
    modules = [load(name) for name in CHECKS]
    layer_order = modules[-1]
    rules = [m.RULE for m in modules[:-1]] + [layer_order.PUSH_RULE]
    results, broken = astscan.run(rules, root, build, planted)
    reports = [(rule.tool, rule.summary, [f.text for f in found])
               for rule, found in zip(rules[:-1], results[:-1])]
    reports.append(("check-layer-order", layer_order.SUMMARY,
                    layer_order.faults(root, results[-1])))
    return astscan.report(reports, broken)


if __name__ == "__main__":
    sys.exit(main())
