#!/usr/bin/env python3
"""Checks that a stripped Windows executable still leads to its symbols: its .gnu_debuglink
names "<exe>.debug" beside it with that file's CRC32, the link takes addr2line from the
program's entry address to a source line, and the debug file keeps the symbols of our own code.
Usage: check_debug_link.py <exe> <objcopy> <objdump> <nm> <addr2line>"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib


def run(*command: str) -> str:
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def read_debug_link(objcopy: str, exe: str) -> tuple[str, int] | None:
    """The file name and CRC32 of the section: the name, a NUL, padding to 4 bytes, the CRC."""
    with tempfile.TemporaryDirectory() as scratch:
        section = os.path.join(scratch, "link")
        # Without the section objcopy only warns, and writes no file.
        subprocess.run([objcopy, "--dump-section", f".gnu_debuglink={section}", exe,
                        os.path.join(scratch, "copy")], capture_output=True)
        if not os.path.isfile(section):
            return None
        with open(section, "rb") as f:
            data = f.read()
    name, _, _ = data.partition(b"\0")
    crc_offset = (len(name) + 1 + 3) // 4 * 4
    (crc,) = struct.unpack_from("<I", data, crc_offset)
    return name.decode(), crc


def main() -> int:
    exe, objcopy, objdump, nm, addr2line = sys.argv[1:6]
    debug_file = exe + ".debug"
    failures = []

    def check(is_ok: bool, what: str) -> None:
        print(("ok   " if is_ok else "FAIL ") + what)
        if not is_ok:
            failures.append(what)

    check(os.path.isfile(debug_file), f"{os.path.basename(debug_file)} lies beside the program")
    if failures:
        return 1
    link = read_debug_link(objcopy, exe)
    check(link is not None, "the program has a .gnu_debuglink section")
    if link is None:
        return 1
    name, stored_crc = link
    with open(debug_file, "rb") as f:
        actual_crc = zlib.crc32(f.read())
    check(name == os.path.basename(debug_file), f"the debug link names {name}")
    check(stored_crc == actual_crc, f"the link's CRC32 {stored_crc:08x} is the file's ({actual_crc:08x})")

    # The program itself has no symbols left; the debug file has ours.
    stripped = subprocess.run([nm, exe], capture_output=True, text=True)
    check("no symbols" in stripped.stderr and stripped.stdout == "", "the program carries no symbols")
    symbols = run(nm, "--demangle", "--defined-only", debug_file)
    check(re.search(r"^[0-9a-f]+ T tirzel::run_window\(", symbols, re.M) is not None,
          "the debug file keeps the symbol of tirzel::run_window")

    # What a crash report holds is an address of the program: its entry point here, whose code
    # comes from the C runtime, built with line tables. addr2line reads the program, follows the
    # link and answers from the debug file.
    entry = re.search(r"start address (0x[0-9a-f]+)", run(objdump, "-f", exe)).group(1)
    for target in (exe, debug_file):
        function, line = run(addr2line, "--functions", "-e", target, entry).splitlines()[:2]
        check(function != "??" and re.search(r"\.c(pp)?:[1-9][0-9]*( \(discriminator [0-9]+\))?$", line) is not None,
              f"addr2line -e {os.path.basename(target)} {entry}: {function} at {line}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
