#!/usr/bin/env python3
"""Writes a small synthetic flash image for the firmware tests. TEST DATA, NOT FIRMWARE.

The bytes are what the keyboard's flash holds from 0x8000 on: a header that passes the
program's header check (magic, image name, version text, end address, 32-bit sum) followed
by a made-up byte pattern. Prints the firmware file name (version and 64 KiB image sum)
that the Intel HEX form of this image must carry.
"""
import sys

SIZE = 1000  # not a multiple of 16, so the last HEX record is short
VERSION = 0x0012
NAME = b"QV-4172-TR3391B"
START = 0x8000

image = bytearray((i * 37 + 11) & 0xFF for i in range(SIZE))
end = START + SIZE - 1
image[4:6] = end.to_bytes(2, "little")
marker = b"TEST DATA - NOT FIRMWARE"
image[6:6 + 32] = marker.ljust(32, b"\0")
image[0x26:0x2B] = bytes([0x80, 0x08, 0x08, 0x80, 0x01])
pos = 0x2B
image[pos:pos + len(NAME) + 1] = NAME + b"\0"
pos += len(NAME) + 1
version_text = bytes(0x30 + ((VERSION >> shift) & 15) for shift in (12, 8, 4, 0))
image[pos:pos + 7] = b"\x02" + version_text[:2] + b"." + version_text[2:] + b"\0"
image[0:4] = (sum(image[4:]) & 0xFFFFFFFF).to_bytes(4, "little")

assert len(image) == SIZE
with open(sys.argv[1], "wb") as f:
    f.write(image)
image_sum = (sum(image) + 0xFF * (0x10000 - SIZE)) & 0xFFFF
print("QV-4172-TR3391B-240101-TEST.00-%04X-%04X.hex" % (VERSION, image_sum))
