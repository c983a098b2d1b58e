#!/usr/bin/env python3
"""Checks that a function is the first TLS callback of a 64-bit Windows executable: the loader
calls the callbacks in the order of the list at the TLS directory's AddressOfCallBacks, and the
program's narrowing of DLL loading must run before any other, MinGW's own included. The
executable is stripped; the function's address comes from "<exe>.debug" beside it.
Usage: check_first_tls_callback.py <exe> <nm> <function>"""
import os
import re
import struct
import subprocess
import sys

TLS_DIRECTORY = 9
PE32_PLUS = 0x20B


class Image:
    """The parts of a PE32+ file that lead from the TLS directory to the callbacks."""

    def __init__(self, data: bytes):
        self.data = data
        (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe_offset:pe_offset + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        section_count, optional_size = struct.unpack_from("<H12xH", data, pe_offset + 6)
        optional = pe_offset + 24
        (magic,) = struct.unpack_from("<H", data, optional)
        if magic != PE32_PLUS:
            raise ValueError(f"not a 64-bit image (optional header magic {magic:#x})")
        (self.image_base,) = struct.unpack_from("<Q", data, optional + 24)
        (directory_count,) = struct.unpack_from("<I", data, optional + 108)
        self.tls_rva = 0
        if directory_count > TLS_DIRECTORY:
            (self.tls_rva,) = struct.unpack_from("<I", data, optional + 112 + 8 * TLS_DIRECTORY)
        table = optional + optional_size
        # Each: name, virtual size, virtual address, size of raw data, pointer to raw data.
        self.sections = [struct.unpack_from("<8xIIII", data, table + 40 * i) for i in range(section_count)]

    def read_u64(self, rva: int) -> int:
        for virtual_size, address, raw_size, raw_pointer in self.sections:
            if address <= rva < address + min(virtual_size, raw_size):
                return struct.unpack_from("<Q", self.data, raw_pointer + rva - address)[0]
        raise ValueError(f"RVA {rva:#x} lies in no section's file data")

    def tls_callbacks(self) -> list[int]:
        if self.tls_rva == 0:
            return []
        # StartAddressOfRawData, EndAddressOfRawData, AddressOfIndex, then AddressOfCallBacks.
        rva = self.read_u64(self.tls_rva + 24) - self.image_base
        callbacks = []
        while (address := self.read_u64(rva)) != 0:
            callbacks.append(address)
            rva += 8
        return callbacks


def read_symbols(nm: str, debug_file: str) -> dict[int, list[str]]:
    """Addresses of the defined code symbols, local ones included, with their demangled names;
    section symbols (".text") name no function."""
    listing = subprocess.run([nm, "--defined-only", "--demangle", debug_file], check=True,
                             capture_output=True, text=True).stdout
    symbols: dict[int, list[str]] = {}
    for line in listing.splitlines():
        fields = line.split(" ", 2)
        if len(fields) == 3 and fields[1].lower() == "t" and not fields[2].startswith("."):
            symbols.setdefault(int(fields[0], 16), []).append(fields[2])
    return symbols


def is_function(name: str, function: str) -> bool:
    """`name` is `function`, in any namespace, with or without its parameter list."""
    return re.search(r"(^|::)" + re.escape(function) + r"(\(|$)", name) is not None


def main() -> int:
    exe, nm, function = sys.argv[1:4]
    shown = os.path.basename(exe)
    debug_file = exe + ".debug"
    if not os.path.isfile(debug_file):
        print(f"FAIL {os.path.basename(debug_file)} does not lie beside {shown}")
        return 1
    with open(exe, "rb") as f:
        callbacks = Image(f.read()).tls_callbacks()
    symbols = read_symbols(nm, debug_file)

    def named(address: int) -> str:
        return " or ".join(symbols.get(address, [])) or "a function without a symbol"

    addresses = [address for address, names in symbols.items() if any(is_function(n, function) for n in names)]
    if len(addresses) != 1:
        print(f"FAIL {len(addresses)} functions named {function} in {os.path.basename(debug_file)}, not one")
        return 1
    if not callbacks:
        print(f"FAIL {shown} has no TLS callbacks")
        return 1
    print(f"     the TLS callbacks of {shown}, in the loader's order:")
    for address in callbacks:
        print(f"       {address:#x} {named(address)}")
    if callbacks[0] != addresses[0]:
        print(f"FAIL the first TLS callback of {shown} is {named(callbacks[0])} at {callbacks[0]:#x}, "
              f"not {function} at {addresses[0]:#x}")
        return 1
    print(f"ok   the first TLS callback of {shown} is {function}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
