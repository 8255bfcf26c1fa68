#!/usr/bin/env python3
"""A short lab script against a VISA library: the simulated bench's, or any other.

    python3 examples/pyvisa_bench.py build/bin/libtarvo_sim_visa.so [--locale ru_RU.UTF-8]

Lists the instruments, opens the TARVO module and the two HP meters by their
ordinary names, asks who they are, takes one reading in each meter's own
language, reads the module's identification register, clears the meters and
closes everything. With the simulated library the bench is TARVO_BENCH (else
the default bench) and its state files go to TARVO_STATE_DIR.

Then it shows VISA's own rules: two sessions to one meter each keep their
own time-out, a long measurement is written at once and read when it is
done, calls the library does not offer give a VISA status, the library
tells its VISA version, and the status byte sums up what *SRE enables.

PyVISA 1.11 opens VXI instruments as register-based resources; the E1412 is a
message-based VXI module, so it is opened as a MessageBasedResource. It also
writes every GPIB name with a secondary address 0 ("GPIB0::22::0::INSTR"),
another resource than the 3458A's, so that one is opened by the name as
written (NameAsWritten).

--locale sets the process locale first, as many desktop programs do; the
library's numbers do not follow it.
"""
import locale
import sys
import threading
import time

import pyvisa
from pyvisa.constants import AddressSpace, EventMechanism, EventType, StatusCode
from pyvisa.resources import GPIBInstrument, MessageBasedResource

MODULE = "VXI::8::INSTR"  # board 0 left out, as lab scripts often do
E1412 = "VXI0::32::INSTR"
HP3458A = "GPIB0::22::INSTR"


class NameAsWritten(GPIBInstrument):
    """A GPIB instrument opened by its name as written, not as PyVISA 1.11 rewrites it."""

    def __init__(self, resource_manager, resource_name):
        super().__init__(resource_manager, resource_name)
        self._resource_name = resource_name


def status_of(call):
    """The VISA status a call ends with, by name."""
    try:
        call()
        return "VI_SUCCESS"
    except pyvisa.errors.VisaIOError as error:
        return StatusCode(error.error_code).name


def two_sessions(rm):
    """A holds the meter with a read that waits 3 s; B's 500 ms query ends on its own time-out meanwhile."""
    a = rm.open_resource(E1412, resource_pyclass=MessageBasedResource, timeout=3000)
    b = rm.open_resource(E1412, resource_pyclass=MessageBasedResource, timeout=500, read_termination="\n")
    holding = threading.Thread(target=lambda: status_of(a.read_raw))
    holding.start()
    time.sleep(0.2)
    status = status_of(lambda: b.query("*IDN?"))
    print(f"second session: {status}, while the first still waited: {holding.is_alive()}")
    holding.join()
    a.close()
    b.close()


def long_measurement(rm):
    """Three readings of 100 power-line cycles: the write is taken at once, the read waits for them."""
    with rm.open_resource(E1412, resource_pyclass=MessageBasedResource, read_termination="\n") as e1412:
        e1412.write("CONF:VOLT 10;:VOLT:NPLC 100;:TRIG:COUN 3")
        started = time.monotonic()
        e1412.write("READ?")
        at_once = time.monotonic() - started < 3.0
        e1412.timeout = 10000
        readings = e1412.read().split(",")
        print(f"READ? written at once: {at_once}, readings: {len(readings)}")
        e1412.write("*RST")


def visa_rules(rm):
    two_sessions(rm)
    long_measurement(rm)
    with rm.open_resource(E1412, resource_pyclass=MessageBasedResource, read_termination="\n") as e1412:
        print("assert_trigger:", status_of(e1412.assert_trigger))
        print("enable_event:", status_of(lambda: e1412.enable_event(EventType.service_request, EventMechanism.queue)))
        print(f"VISA version: 0x{e1412.spec_version:08X}")
        e1412.write("*SRE 16")
        e1412.write("*IDN?")
        print("status byte with an answer waiting:", e1412.read_stb())
        e1412.read()
        e1412.write("*SRE 0")


def main(library):
    rm = pyvisa.ResourceManager(library)
    names = rm.list_resources()
    print("resources:", ", ".join(names))

    module = rm.open_resource(MODULE)
    vxi_id = module.read_memory(AddressSpace.a16, 0x00, 16)
    device_type = module.read_memory(AddressSpace.a16, 0x02, 16)
    print(f"{module.resource_name}: ID register 0x{vxi_id:04X}, device type 0x{device_type:03X}")

    with rm.open_resource(E1412, resource_pyclass=MessageBasedResource, read_termination="\n") as e1412:
        print(f"{e1412.resource_name}: {e1412.query('*IDN?')}")
        volts = float(e1412.query("MEAS:VOLT:DC? 10,DEF"))
        print(f"E1412 DC volts: {volts:+.6E}")
        print("E1412 errors:", e1412.query("SYST:ERR?"))
        e1412.clear()

    hp3458 = rm.open_resource(HP3458A, resource_pyclass=NameAsWritten, read_termination="\r\n")
    print(f"{hp3458.resource_name}: {hp3458.query('ID?')}")
    hp3458.write("PRESET NORM;DCV 10;NPLC 1")
    volts = float(hp3458.query("TRIG SGL"))
    print(f"3458A DC volts: {volts:+.6E}")
    print("3458A errors:", hp3458.query("ERRSTR?"))
    hp3458.clear()
    hp3458.close()

    visa_rules(rm)

    module.close()
    rm.close()
    return 0


if __name__ == "__main__":
    args = sys.argv[1:]
    if "--locale" in args:
        at = args.index("--locale")
        locale.setlocale(locale.LC_ALL, args[at + 1])
        del args[at : at + 2]
    sys.exit(main(args[0] if args else "@ivi"))
