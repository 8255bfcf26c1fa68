#!/usr/bin/env python3
"""Fails when product code converts numbers with the C library's
locale-dependent functions: strtod and its kin, printf or scanf float
conversions, a stream given a locale, or a
change of the process locale. Qt sets the locale from the desktop, and a
Russian one turns 10.0147 into 10; every number goes through
platform/core/number_text instead, the one file exempt.

Usage: check-number-text.py [SOURCE_DIR] [FILE ...]; with files, only those
are checked (the test gives it one it wrote)."""
import pathlib
import re
import subprocess
import sys

EXEMPT = {"platform/core/number_text.cpp"}
# Product code only: tests, fuzz targets and benchmarks set no locale of their own.
NOT_PRODUCT = ("tests/", "fuzz/", "benchmarks/")

CALLS = re.compile(
    r"(?<![\w.>:])(?:std::)?(strto(?:d|f|ld)(?:_l)?|wcsto(?:d|f|ld)|atof|sto(?:d|f|ld)|setlocale|uselocale"
    r"|newlocale)\s*\("
    r"|std::locale::global\s*\(|std::locale\s*\(\s*\"\"|\.imbue\s*\("
)
# A printf or scanf conversion of a floating-point value, or the grouping flag.
FLOAT_CONVERSION = re.compile(r"%[-+ #0]*(?:\d+|\*)?(?:\.(?:\d+|\*))?[lL]?[fFeEgGaA]|%'")
STRING = re.compile(r'"(?:[^"\\\n]|\\.)*"')


def without_comments(text):
    """The source with comments blanked, strings and line numbers kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
        elif text[i] in "\"'":
            quote, j = text[i], i + 1
            while j < n and text[j] != quote and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i : j + 1])
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def findings(path, text):
    for number, line in enumerate(without_comments(text).splitlines(), 1):
        if CALLS.search(line):
            yield f"{path}:{number}: locale-dependent call: {line.strip()}"
        for literal in STRING.findall(line):
            if FLOAT_CONVERSION.search(literal.replace("%%", "")):
                yield f"{path}:{number}: locale-dependent format {literal}: {line.strip()}"


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else ".")
    if len(argv) > 2:
        files = argv[2:]
    else:
        listed = subprocess.run(
            ["git", "-C", str(root), "ls-files", "*.c", "*.cpp", "*.h", "*.inc"],
            capture_output=True, text=True, check=True,
        ).stdout.split()
        files = [f for f in listed if not f.startswith(NOT_PRODUCT) and f not in EXEMPT]
    found = []
    for name in files:
        path = root / name
        found += findings(name, path.read_text(encoding="utf-8", errors="replace"))
    for line in found:
        print(line)
    if found:
        print(f"number text: {len(found)} locale-dependent conversions; use platform/core/number_text.h",
              file=sys.stderr)
        return 1
    print(f"number text: {len(files)} files checked, every number independent of the locale")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
