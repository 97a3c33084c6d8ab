#!/usr/bin/python3
"""A USB bus for programs on a machine without one: umockdev's sysfs, which
libudev reads in every process started with umockdev's preloaded library
and UMOCKDEV_DIR. Run under umockdev-wrapper (the testbed's own uevents are
sent through that library). It prints "UMOCKDEV_DIR=…" and "READY", then
obeys its standard input line by line ("plug": an Epson CW-C6000Ae with a
printer-class interface on bus 1, port 4, answered by "PLUGGED") until it
closes.
"""
import signal
import sys

import gi

gi.require_version("UMockdev", "1.0")
from gi.repository import UMockdev  # noqa: E402

PRINTER = "/devices/pci0000:00/usb1/1-4"
DESCRIPTION = f"""P: {PRINTER}
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
E: BUSNUM=001
E: DEVNUM=011
A: idVendor=04b8
A: idProduct=0c21
A: bDeviceClass=00
A: busnum=1
A: devnum=11
A: devpath=4
A: manufacturer=EPSON
A: product=CW-C6000Ae
A: serial=X7AB000123

P: {PRINTER}/1-4:1.0
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface
A: bInterfaceClass=07
"""

# Stopped or not, the testbed goes with its folder (its finalizer removes it).
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
bed = UMockdev.Testbed.new()
try:
    print("UMOCKDEV_DIR=" + bed.get_root_dir(), flush=True)
    print("READY", flush=True)
    for line in sys.stdin:
        if line.strip() == "plug":
            if not bed.add_from_string(DESCRIPTION):
                sys.exit("umockdev did not take the printer")
            bed.uevent("/sys" + PRINTER, "add")
            print("PLUGGED", flush=True)
finally:
    del bed
