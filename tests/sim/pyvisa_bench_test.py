#!/usr/bin/python3
"""Runs examples/pyvisa_bench.py with Debian's PyVISA against a VISA library,
once as it is and once with a Russian locale set in the Python process, and
checks what the lab script printed: usage: pyvisa_bench_test.py SCRIPT LIBRARY"""
import os
import subprocess
import sys
import tempfile

EXPECTED = [
    "resources: VXI0::8::INSTR, VXI0::16::INSTR, VXI0::24::INSTR, VXI0::32::INSTR, VXI0::40::INSTR, "
    "GPIB0::22::INSTR, USB0::0x0C5A::0x1004::KB2001::INSTR, TCPIP0::192.0.2.15::inst0::INSTR",
    "VXI0::8::INSTR: ID register 0xFC5A, device type 0x141",
    "VXI0::32::INSTR: HEWLETT-PACKARD,E1412A,",
    "E1412 DC volts: ",
    'E1412 errors: +0,"No error"',
    "GPIB0::22::INSTR: HP3458A",
    "3458A DC volts: ",
    '3458A errors: 0,"NO ERROR"',
    "second session: error_timeout, while the first still waited: True",
    "READ? written at once: True, readings: 3",
    "assert_trigger: error_nonsupported_operation",
    "enable_event: error_nonsupported_operation",
    "VISA version: 0x00500800",
    "status byte with an answer waiting: 80",
]


def main(script, library):
    try:
        import pyvisa  # noqa: F401
    except ImportError:
        print("python3-pyvisa is not installed (scripts/install-deps.sh installs it)")
        return 1
    for extra in ([], ["--locale", "ru_RU.UTF-8"]):
        print("lab script", " ".join(extra))
        if run_once([sys.executable, script, library] + extra) != 0:
            return 1
    return 0


def run_once(command):
    with tempfile.TemporaryDirectory() as state:
        env = dict(os.environ, TARVO_STATE_DIR=state)
        env.pop("TARVO_BENCH", None)
        run = subprocess.run(command, env=env, capture_output=True, text=True, timeout=120)
    print(run.stdout, end="")
    print(run.stderr, end="", file=sys.stderr)
    if run.returncode != 0:
        print(f"the lab script ended with status {run.returncode}")
        return 1
    lines = run.stdout.splitlines()
    if len(lines) != len(EXPECTED):
        print(f"{len(lines)} lines printed, {len(EXPECTED)} expected")
        return 1
    for line, expected in zip(lines, EXPECTED):
        if not line.startswith(expected):
            print(f"printed {line!r}, expected it to begin with {expected!r}")
            return 1
        if "volts" in expected and not -1.0 < float(line[len(expected):]) < 1.0:
            print(f"the outputs are off, yet {line!r}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
