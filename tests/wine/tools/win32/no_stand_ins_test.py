#!/usr/bin/env python3
"""Fails if a test stand-in lies among the files of the Windows program: a library or program
that exports the stand-ins' mark, a file identical to a stand-in's build, or a test program.
Takes the folders (and, once there is one, an unpacked installer) to look through."""

import argparse
import hashlib
import pathlib
import subprocess
import sys

MARK = "TarvonethTestStandIn"


def digest(path):
    return hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--stand-in", action="append", default=[])
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    stand_ins = {digest(path): path for path in args.stand_in}
    failures = []
    checked = 0
    for folder in args.folders:
        for path in sorted(pathlib.Path(folder).rglob("*")):
            if not path.is_file() or path.suffix.lower() not in (".exe", ".dll"):
                continue
            checked += 1
            if digest(path) in stand_ins:
                failures.append(f"{path} is the stand-in {stand_ins[digest(path)]}")
            dump = subprocess.run([args.objdump, "-p", str(path)], capture_output=True,
                                  text=True).stdout
            if MARK in dump:
                failures.append(f"{path} exports the stand-ins' mark {MARK}")
            if path.name.endswith("_tests.exe") or path.name.startswith("test_"):
                failures.append(f"{path} is a test program")
    for failure in failures:
        print("FAIL:", failure)
    if checked == 0:
        sys.exit("no program files found in " + " ".join(args.folders))
    if failures:
        sys.exit(1)
    print(f"{checked} program files, none of them a test stand-in")


if __name__ == "__main__":
    main()
