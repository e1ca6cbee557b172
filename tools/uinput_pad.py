#!/usr/bin/env python3
"""A kernel gamepad for the end-to-end tests: creates an input device through /dev/uinput that
looks like a common USB pad (its ids, buttons, sticks and d-pad hat) and presses it as told on
standard input, one command a line:

    key A|B|X|Y|BACK|START|GUIDE|LB|RB 0|1
    abs X|Y|RX|RY|HATX|HATY VALUE     (sticks -32768..32767, hat -1..1)
    sleep SECONDS

The device goes when standard input ends. Exits with 77 when /dev/uinput cannot be opened (the
machine has no uinput, or no right to it), so a test can skip."""
import fcntl
import os
import struct
import sys
import time

UI_SET_EVBIT = 0x40045564
UI_SET_KEYBIT = 0x40045565
UI_SET_ABSBIT = 0x40045567
UI_DEV_CREATE = 0x5501
UI_DEV_DESTROY = 0x5502
EV_SYN, EV_KEY, EV_ABS = 0, 1, 3
KEYS = {"A": 0x130, "B": 0x131, "X": 0x133, "Y": 0x134, "LB": 0x136, "RB": 0x137,
        "BACK": 0x13A, "START": 0x13B, "GUIDE": 0x13C, "LS": 0x13D, "RS": 0x13E}
AXES = {"X": 0x00, "Y": 0x01, "Z": 0x02, "RX": 0x03, "RY": 0x04, "RZ": 0x05, "HATX": 0x10, "HATY": 0x11}


def event(fd, kind, code, value):
    now = time.time()
    os.write(fd, struct.pack("llHHi", int(now), int((now % 1) * 1e6), kind, code, value))


def main():
    try:
        fd = os.open("/dev/uinput", os.O_WRONLY | os.O_NONBLOCK)
    except OSError as e:
        print(f"uinput_pad: /dev/uinput: {e.strerror}", file=sys.stderr)
        return 77
    fcntl.ioctl(fd, UI_SET_EVBIT, EV_KEY)
    fcntl.ioctl(fd, UI_SET_EVBIT, EV_ABS)
    for code in KEYS.values():
        fcntl.ioctl(fd, UI_SET_KEYBIT, code)
    absmin, absmax, absflat = [0] * 64, [0] * 64, [0] * 64
    for name, code in AXES.items():
        fcntl.ioctl(fd, UI_SET_ABSBIT, code)
        if name.startswith("HAT"):
            absmin[code], absmax[code] = -1, 1
        elif name in ("Z", "RZ"):
            absmin[code], absmax[code] = 0, 255
        else:
            absmin[code], absmax[code], absflat[code] = -32768, 32767, 128
    # struct uinput_user_dev: name[80], input_id (bus, vendor, product, version), ff_effects_max,
    # then absmax, absmin, absfuzz and absflat, 64 each.
    name = b"Wynball test pad (uinput)"
    device = struct.pack("80sHHHHi", name, 0x03, 0x045E, 0x028E, 0x0110, 0)
    device += struct.pack("64i", *absmax) + struct.pack("64i", *absmin)
    device += struct.pack("64i", *([0] * 64)) + struct.pack("64i", *absflat)
    os.write(fd, device)
    fcntl.ioctl(fd, UI_DEV_CREATE)
    print("uinput_pad: ready", flush=True)
    try:
        for line in sys.stdin:
            words = line.split()
            if not words:
                continue
            if words[0] == "sleep":
                time.sleep(float(words[1]))
                continue
            if words[0] == "key" and len(words) == 3 and words[1] in KEYS:
                event(fd, EV_KEY, KEYS[words[1]], int(words[2]))
            elif words[0] == "abs" and len(words) == 3 and words[1] in AXES:
                event(fd, EV_ABS, AXES[words[1]], int(words[2]))
            else:
                print(f"uinput_pad: not understood: {line.strip()}", file=sys.stderr)
                continue
            event(fd, EV_SYN, 0, 0)
    finally:
        fcntl.ioctl(fd, UI_DEV_DESTROY)
        os.close(fd)
    return 0


if __name__ == "__main__":
    sys.exit(main())
