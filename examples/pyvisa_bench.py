#!/usr/bin/env python3
"""A short lab script against a VISA library: the simulated bench's, or any other.

    python3 examples/pyvisa_bench.py build/bin/libtarvo_sim_visa.so [--locale ru_RU.UTF-8]

Lists the instruments, opens the TARVO module and the two HP meters by their
ordinary names, asks who they are, takes one reading in each meter's own
language, reads the module's identification register, clears the meters and
closes everything. With the simulated library the bench is TARVO_BENCH (else
the default bench) and its state files go to TARVO_STATE_DIR.

PyVISA 1.11 opens VXI instruments as register-based resources; the E1412 is a
message-based VXI module, so it is opened as a MessageBasedResource.

--locale sets the process locale first, as many desktop programs do; the
library's numbers do not follow it.
"""
import locale
import sys

import pyvisa
from pyvisa.constants import AddressSpace
from pyvisa.resources import MessageBasedResource

MODULE = "VXI::8::INSTR"  # board 0 left out, as lab scripts often do
E1412 = "VXI0::32::INSTR"
HP3458A = "GPIB0::22::INSTR"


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

    hp3458 = rm.open_resource(HP3458A, read_termination="\r\n")
    print(f"{hp3458.resource_name}: {hp3458.query('ID?')}")
    hp3458.write("PRESET NORM;DCV 10;NPLC 1")
    volts = float(hp3458.query("TRIG SGL"))
    print(f"3458A DC volts: {volts:+.6E}")
    print("3458A errors:", hp3458.query("ERRSTR?"))
    hp3458.clear()
    hp3458.close()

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
