#!/usr/bin/env python3
"""Writes a ZIP archive whose members use method 93 (Zstandard), the data compressed by
the zstd program. Usage: make_zstd_zip.py OUT.zip STORED_NAME=FILE..."""
import struct
import subprocess
import sys
import zlib

out, members = sys.argv[1], sys.argv[2:]
local, central = b"", b""
for member in members:
    name, path = member.split("=", 1)
    data = open(path, "rb").read()
    packed = subprocess.run(["zstd", "-q", "-c", path], check=True, capture_output=True).stdout
    crc, raw_name = zlib.crc32(data), name.encode()
    offset = len(local)
    local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, 0, 93, 0, 0x21, crc, len(packed), len(data),
                         len(raw_name), 0) + raw_name + packed
    central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x033F, 63, 0, 93, 0, 0x21, crc, len(packed),
                           len(data), len(raw_name), 0, 0, 0, 0, 0o100755 << 16, offset) + raw_name
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members), len(central), len(local), 0)
open(out, "wb").write(local + central + end)
