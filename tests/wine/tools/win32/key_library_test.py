#!/usr/bin/env python3
"""The tunnel.dll our build puts beside ostrevan.exe, under Wine: 100 key pairs, all distinct,
each public key what `wg pubkey` makes of its private key, and a tunnel export that refuses
instead of reporting a tunnel (its export list is shipped_files_test.py's)."""

import argparse
import subprocess
import sys

PAIRS = 100


def main():
    parser = argparse.ArgumentParser()
    for option in ("--run-in-wine", "--prefix", "--printer", "--library", "--wg"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    failures = []

    library = subprocess.run(["winepath", "-w", args.library], capture_output=True, text=True,
                             check=True, env={"WINEPREFIX": args.prefix, "WINEDEBUG": "-all",
                                              "PATH": "/usr/bin:/bin"}).stdout.strip()
    run = subprocess.run([args.run_in_wine, args.prefix, args.printer, library, str(PAIRS)],
                         capture_output=True, text=True, timeout=140)
    lines = run.stdout.splitlines()
    if run.returncode != 0 or len(lines) != PAIRS + 1:
        sys.exit(f"print_key_pairs failed ({run.returncode}): {run.stdout}{run.stderr}")
    pairs = [line.split() for line in lines[:PAIRS]]
    privates = {pair[0] for pair in pairs}
    publics = {pair[1] for pair in pairs}
    if len(privates) != PAIRS or len(publics) != PAIRS:
        failures.append(f"{len(privates)} distinct private and {len(publics)} distinct public "
                        f"keys in {PAIRS} pairs")
    for private, public in pairs:
        derived = subprocess.run([args.wg, "pubkey"], input=private + "\n", capture_output=True,
                                 text=True, check=True).stdout.strip()
        if derived != public:
            failures.append(f"public key {public} is not wg pubkey's {derived}")
            break
    if lines[PAIRS] != "tunnel service: refused":
        failures.append(f"the tunnel export answered: {lines[PAIRS]}")
    if "this build has no tunnel library" not in run.stderr:
        failures.append(f"the tunnel export's refusal was not written: {run.stderr!r}")

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print(f"{PAIRS} distinct pairs, each as wg pubkey makes it; the tunnel export refuses")


if __name__ == "__main__":
    main()
