#!/usr/bin/env python3
"""The program files the Windows tree ships (bin/): each exports what its callers look up and
nothing else, and carries no symbols, which lie in symbols/<file>.debug instead."""

import argparse
import pathlib
import re
import subprocess
import sys

EXPORTS = {
    "ostrevan.exe": ["WindowFrameNativeEntry"],
    "TRVPNCmd.exe": [],
    "tunnel.dll": ["WireGuardGenerateKeypair", "WireGuardTunnelService"],
}


def exports(objdump, path):
    dump = subprocess.run([objdump, "-p", str(path)], capture_output=True, text=True,
                          check=True).stdout
    table = dump.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) == 1:
        return []
    return sorted(re.findall(r"^\s*\[\s*\d+\]\s+(\S+)$", table[1].split("\n\n", 1)[0],
                             re.MULTILINE))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--nm", required=True)
    parser.add_argument("--symbols", required=True)
    parser.add_argument("bin")
    args = parser.parse_args()
    failures = []
    for name, wanted in EXPORTS.items():
        path = pathlib.Path(args.bin) / name
        if not path.exists():
            failures.append(f"{name} is missing")
            continue
        found = exports(args.objdump, path)
        if found != sorted(wanted):
            failures.append(f"{name} exports {found}, not {sorted(wanted)}")
        symbols = subprocess.run([args.nm, str(path)], capture_output=True, text=True)
        if symbols.stdout.strip():
            failures.append(f"{name} carries symbols")
        debug = pathlib.Path(args.symbols) / (name + ".debug")
        if not debug.exists() or not subprocess.run([args.nm, str(debug)], capture_output=True,
                                                    text=True).stdout.strip():
            failures.append(f"{debug} holds no symbols")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print(", ".join(EXPORTS), "export what they should, without symbols")


if __name__ == "__main__":
    main()
