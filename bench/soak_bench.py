#!/usr/bin/env python3
"""A day of use without growth: N connect/disconnect cycles (1,000 by default) through the real
window in the demo lab (the window as a user on Xvfb, pressed with real X input; the service as
root), every one of which must reach "VPN Connected" and then "VPN Disconnected". After a warm-up,
the window's and the service's resident memory, open descriptors and threads are sampled at the
same point of every cycle (disconnected, the tunnel gone), and their growth is held against the
limits: 2 MiB of memory for each process, a slack of a few descriptors and threads. At the end
nothing may be left: no tunnel interface, traffic block table, conn.conf, wg-quick
configuration or process in the client's namespace, and, once the lab is closed, no namespace,
socket or folder of the run's.

Run as root: python3 bench/soak_bench.py [--build BUILD_DIR] [--cycles N] [--warm-up N]

Prints progress, a table, a line per figure for scripts (`soak_window_memory first=… …`) and a
verdict (`soak: PASS` / `soak: FAIL`, the exit status 0 / 1). It asserts no time; every exit path
removes what it made.
"""

import argparse
import os
import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools/demo"))

from client import Client  # noqa: E402
from lab import Lab  # noqa: E402
from lab_parts import LabParts  # noqa: E402
from process_sample import DESCRIPTOR_SLACK, MEMORY_SLACK_KIB, THREAD_SLACK  # noqa: E402
from processes import Stop, ignore_stop_signals, stop_on_signals  # noqa: E402
from screen import ClientWindow  # noqa: E402
from soak_cycles import CycleFailed, SoakCycles, machine_leftovers  # noqa: E402

MAX_FAILURES = 3  # a run whose cycles keep failing is stopped: its figures would say nothing


def run_cycles(soak, cycles, warm_up):
    """The cycles; the failed ones as (cycle number, reason)."""
    failures = []
    start = time.monotonic()
    report_every = max(1, cycles // 20)
    for number in range(1, cycles + 1):
        try:
            soak.cycle()
        except CycleFailed as error:
            failures.append((number, str(error)))
            print(f"cycle {number}: FAILED: {error}", flush=True)
            soak.recover()  # raises when the client cannot be brought back
            if len(failures) >= MAX_FAILURES:
                print(f"soak_bench: {len(failures)} failed cycles, stopping", flush=True)
                return number, failures
            continue
        if number > warm_up:
            soak.sample()
        if number == warm_up or number % report_every == 0 or number == cycles:
            now = ", ".join(
                f"{s.name} {s.samples[-1]['memory'] / 1024:.1f} MiB "
                f"{s.samples[-1]['descriptors']} fd {s.samples[-1]['threads']} threads"
                for s in soak.series if s.samples)
            said = now or ("warm-up done" if number == warm_up else "warming up")
            print(f"cycle {number}/{cycles} ({time.monotonic() - start:.0f} s): {said}",
                  flush=True)
    return cycles, failures


def report(soak, done, failures, warm_up, leftovers):
    print()
    print(f"cycles done: {done}, failures: {len(failures)}, warm-up: {warm_up}, "
          f"samples: {len(soak.series[0].samples)}")
    for number, reason in failures:
        print(f"  cycle {number}: {reason}")
    print("growth = median of the last tenth of the samples - median of the first tenth; "
          "per cycle = the least-squares slope")
    problems = [f"{len(failures)} failed cycles"] if failures else []
    if len(soak.series[0].samples) >= 2:
        for series in soak.series:
            for line in series.report_lines():
                print(line)
            problems += series.over_limits()
    else:
        problems.append("too few samples after the warm-up to tell a growth")
    problems += [f"left: {item}" for item in leftovers]
    print()
    print(f"soak_cycles done={done} failures={len(failures)} warm_up={warm_up}")
    for series in soak.series:
        if len(series.samples) >= 2:
            for line in series.machine_lines():
                print(line)
    print(f"soak_leftovers count={len(leftovers)}")
    print(f"limits: memory growth <= {MEMORY_SLACK_KIB} KiB, descriptors <= {DESCRIPTOR_SLACK}, "
          f"threads <= {THREAD_SLACK} (Qt's idle pool threads come and go)")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=str(Lab.source_dir() / "build"))
    parser.add_argument("--cycles", type=int, default=1000)
    parser.add_argument("--warm-up", type=int, default=20,
                        help="cycles before the first sample (at most half of the cycles)")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("soak_bench: run as root (it makes network namespaces and tunnels in them)")
    if args.cycles < 2 or args.warm_up < 0:
        sys.exit("soak_bench: --cycles takes a whole number from 2, --warm-up one from 0")
    if not (pathlib.Path(args.build) / "bin/ostrevan_test_host").exists():
        sys.exit(f"soak_bench: no {args.build}/bin/ostrevan_test_host; build the project first")
    warm_up = min(args.warm_up, args.cycles // 2)
    stop_on_signals()

    parts = LabParts(args.build, "tarvoneth-soak-", "k")
    lab, system, display, work = parts.lab, parts.system, parts.display, parts.work
    client = Client(system, display, work)
    problems = []
    failed = None
    try:
        lab.start()
        system.start()
        display.start()
        client.run()
        client.wait_for_status("disconnected", timeout=60)
        soak = SoakCycles(lab, system, client, ClientWindow(display))
        done, failures = run_cycles(soak, args.cycles, warm_up)
        leftovers = soak.leftovers()
        # The window quit as a person closes it, then the service stopped: neither leaves a
        # process behind in the namespace.
        client.stop()
        system.stop_service()
        leftovers += soak.leftovers(settle=5)
        problems = report(soak, done, failures, warm_up, leftovers)
    except Stop as stop:
        failed = f"stopped by {stop}"
    except Exception as error:  # said below; the clean-up still runs
        failed = f"{type(error).__name__}: {error}"
    finally:
        ignore_stop_signals()
        try:
            client.stop()
        finally:
            parts.close()
    problems += [f"left on the machine: {item}" for item in machine_leftovers(lab, system, work)]
    if failed:
        problems.append(failed)
    for problem in problems:
        print(f"  {problem}")
    print(f"soak: {'FAIL' if problems else 'PASS'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
