#!/usr/bin/env python3
"""The unattended run's results file and report, read as other programs read them.

Runs the program headless under the unattended script in a fresh folder, then:
the results CSV parses with Python's csv module, has a row for every result
line of the protocol in the same order (a step with no reading or no set
value as a not-measured row with the protocol's reason), every value equals
the protocol's to its printed precision, each series closes with a row of
its verdict that agrees with the protocol's closing line, and every row
names the module and the multimeter; the PDF report (read by
poppler's pdftotext) has a page for every series and holds every row.

Usage: check_unattended_results.py PROGRAM SCRIPT
"""
import csv
import math
import os
import re
import subprocess
import sys
import tempfile

COLUMNS = ["run_started", "series", "quantity", "origin", "series_started_s", "channel",
           "set_value", "measured", "error", "limit", "unit", "verdict", "note", "module",
           "multimeter", "expanded_uncertainty", "uncertainty_ratio", "decision"]
UNITS = {"мА": "mA", "В": "V"}
VERDICTS = {"норма": "pass", "не норма": "fail"}
RESULT_LINE = re.compile(
    r"^(\d+) +(-?\d+\.\d{4})(мА|В) +(-?\d+\.\d{4})(мА|В) +(-?\d+\.\d{4})(мА|В) (норма|не норма)$")
NO_RESULT_LINE = re.compile(
    r"^(\d+) +(-?\d+\.\d{4})(мА|В) +(?:нет отсчёта|не задано) \((.*)\) не поверено$")


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def run_program(program, script, folder):
    env = {k: v for k, v in os.environ.items()
           if k not in ("TARVO_BENCH", "DISPLAY", "WAYLAND_DISPLAY")}
    # No lab settings of the user's: the run's own, empty, configuration folder.
    env.update(TARVO_SCRIPT=script, TARVO_STATE_DIR=os.path.join(folder, "state"),
               XDG_CONFIG_HOME=os.path.join(folder, "config"),
               TARVO_CLOCK="virtual", QT_QPA_PLATFORM="offscreen")
    done = subprocess.run([program], cwd=folder, env=env, capture_output=True, text=True,
                          timeout=240)
    if done.returncode != 0:
        fail("the program ended with %d:\n%s" % (done.returncode, done.stderr[-2000:]))
    said = {}
    for line in done.stdout.splitlines():
        for key in ("Results file: ", "Report: "):
            if line.startswith(key):
                said.setdefault(key, line[len(key):])
    for key in ("Results file: ", "Report: "):
        if key not in said:
            fail("the program did not say '%s...'" % key)
    return said["Results file: "], said["Report: "]


def protocol_results(folder):
    with open(os.path.join(folder, "tarvo.log"), "rb") as f:
        text = f.read().decode("cp1251")
    results, closings = [], []
    for line in text.split("\r\n"):
        match = RESULT_LINE.match(line) or NO_RESULT_LINE.match(line)
        if match:
            results.append(match.groups())
        elif "неисправностей не обнаружено" in line:
            closings.append("series pass")
        elif "несоответствия норме" in line:
            closings.append("series fail")
    return results, closings


def check_csv(path, protocol, closings):
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.DictReader(f, strict=True)
        if reader.fieldnames != COLUMNS:
            fail("CSV header %s" % reader.fieldnames)
        every_row = list(reader)
    for row in every_row:
        if not row["module"] or not row["multimeter"]:
            fail("a row names no module or multimeter: %s" % row)
    ends = [r["verdict"] for r in every_row if not r["channel"]]
    if ends != closings:
        fail("series end rows %s, protocol closings %s" % (ends, closings))
    rows = [r for r in every_row if r["channel"]]
    # Without lab settings the decision is simple acceptance: the verdict as it is.
    decisions = {"pass": "conforms", "fail": "does not conform", "not measured": ""}
    for row in rows:
        if row["decision"] != decisions[row["verdict"]]:
            fail("decision %r beside verdict %r" % (row["decision"], row["verdict"]))
    rows = [r for r in every_row if r["channel"]]
    if len(rows) != len(protocol):
        fail("%d CSV rows against %d protocol result lines" % (len(rows), len(protocol)))
    for n, (row, line) in enumerate(zip(rows, protocol), 1):
        if len(line) == 4:
            channel, set_value, unit, why = line
            mine = (row["channel"], "%.4f" % float(row["set_value"]), row["unit"],
                    row["verdict"], row["note"])
            theirs = (channel, set_value, UNITS[unit], "not measured", why)
        else:
            channel, set_value, unit, reading, _, error, _, verdict = line
            mine = (row["channel"], "%.4f" % float(row["set_value"]), row["unit"],
                    "%.4f" % float(row["measured"]), "%.4f" % float(row["error"]),
                    row["verdict"])
            theirs = (channel, set_value, UNITS[unit], reading, error, VERDICTS[verdict])
        if mine != theirs:
            fail("result %d: CSV %s, protocol %s" % (n, mine, theirs))
    return rows


def shown(value, decimals):
    """As the report prints a number: to 10^-decimals, tens and more when
    negative, and no sign on a zero."""
    if decimals < 0:
        step = 10.0 ** -decimals
        scaled = value / step
        value = math.copysign(math.floor(abs(scaled) + 0.5), scaled) * step
        decimals = 0
    text = "%.*f" % (decimals, value)
    return text[1:] if text.startswith("-") and not text.strip("-0.") else text


def two_figures(u):
    """The decimals that show u with two significant figures."""
    decimals = 1 - math.floor(math.log10(u))
    if float(shown(u, decimals)) >= 10.0 ** (2 - decimals):
        decimals -= 1
    return decimals


def check_pdf(path, rows):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    text = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True,
                          check=True).stdout
    page_texts = text.split("\f")
    # Charts are drawn, not embedded as pictures: no image codec runs in the
    # program for a report.
    images = subprocess.run(["pdfimages", "-list", path], capture_output=True, text=True,
                            check=True).stdout.splitlines()[2:]
    if images:
        fail("the report holds %d images" % len(images))
    series = sorted({int(r["series"]) for r in rows})
    first_pages = []
    for s in series:
        heading = re.compile(r"^\s*Серия %d: .*\n\s*Время программы" % s, re.M)
        found = [i for i, page in enumerate(page_texts) if heading.search(page)]
        if len(found) != 1:
            fail("series %d begins on pages %s" % (s, found))
        first_pages.append(found[0])
    if len(set(first_pages)) != len(series) or pages < len(series) + 1:
        fail("%d pages, series begin on %s" % (pages, first_pages))
    # The report's number and "стр. x из y" on every page.
    number = re.search(r"Отчёт о поверке модуля ТАРВО № (TARVO-\d{4}-\d{4})", page_texts[0])
    if not number:
        fail("no report number on the first page")
    for i, page in enumerate(page_texts[:pages], 1):
        if not re.search(r"Отчёт о поверке № %s\s+стр\. %d из %d\s*$" % (number.group(1), i, pages), page):
            fail("page %d does not end with the report number and 'стр. %d из %d'" % (i, i, pages))
    lines = text.splitlines()
    position = 0
    for n, row in enumerate(rows, 1):
        number = sum(1 for r in rows[:n] if r["series"] == row["series"])
        # Errors, limits and U in µV or µA, to at most 1/100 of the series' smallest limit.
        factor = 1e6 if row["unit"] == "V" else 1e3
        smallest = min(float(r["limit"]) for r in rows if r["series"] == row["series"])
        decimals = max(0, math.ceil(-math.log10(smallest * factor / 100) - 1e-9))
        small = lambda value: shown(float(value) * factor, decimals)
        # U to two figures, the error and the reading to U's last digit, and
        # the error given digits until it tells its side of the limit.
        u = row["expanded_uncertainty"] and float(row["expanded_uncertainty"]) * factor
        expanded = u and shown(u, two_figures(u))
        measured = row["measured"] and "%.6f" % float(row["measured"])
        error = row["error"]
        if measured:
            places = two_figures(u) if u else decimals
            limit = float(row["limit"]) * factor
            value = float(row["error"]) * factor
            most = 7 - math.floor(math.log10(max(abs(float(row["measured"])), 1.0))) - round(math.log10(factor))
            while places < most and (float(shown(abs(value), places)) > float(small(row["limit"]))) != (abs(value) > limit):
                places += 1
            error = shown(value, places)
            if u or places != decimals:
                measured = shown(float(row["measured"]), places + round(math.log10(factor)))
        verdict = {"pass": "норма", "fail": "не норма", "not measured": "не измерено"}[row["verdict"]]
        pattern = re.compile(r"^\s*%d\s+%s\s+%s\s+%s\s+%s\s+%s\s+%s\s+\S+\s+%s" % (
            number, row["channel"], re.escape("%.4f" % float(row["set_value"])),
            re.escape(measured or "—"), re.escape(error or "—"),
            re.escape(small(row["limit"])), re.escape(expanded or "—"), verdict))
        while position < len(lines) and not pattern.match(lines[position]):
            position += 1
        if position == len(lines):
            fail("row %d of series %s is not in the report, in order" % (number, row["series"]))
    return pages


def main():
    program, script = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="tarvo-results-run-") as folder:
        results, report = run_program(program, script, folder)
        if os.path.dirname(results) != folder or os.path.dirname(report) != folder:
            fail("the files are not beside the protocol: %s, %s" % (results, report))
        protocol, closings = protocol_results(folder)
        if not protocol:
            fail("no result lines in the protocol")
        rows = check_csv(results, protocol, closings)
        pages = check_pdf(report, rows)
        print("%d CSV rows match the protocol; the report has %d pages holding every row" %
              (len(rows), pages))


if __name__ == "__main__":
    main()
