"""What the end-to-end test scripts take on their command line."""

import pathlib


def build_and_unittest_arguments(argv):
    """`--build DIR` at the front of the arguments names the built tree (the source tree's
    build/ without it); the rest go to unittest. Returns (build folder, unittest's argv)."""
    arguments = argv[1:]
    if len(arguments) >= 2 and arguments[0] == "--build":
        return pathlib.Path(arguments[1]).resolve(), [argv[0]] + arguments[2:]
    return pathlib.Path(__file__).resolve().parents[2] / "build", [argv[0]] + arguments
