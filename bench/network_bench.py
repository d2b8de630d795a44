#!/usr/bin/env python3
"""The client's cost to the networks it runs on, with the product's health timings, on a lab
with systemd-resolved as the client's resolver and a local network beside the outer link:

- DNS checks per minute that reach the tunnel's DNS server while connected and healthy, once
  with wireguard-go's control socket in place and once with it moved away (a kernel interface
  has none, and this machine's kernel cannot make one, so the moved socket stands for it);
- how long a lookup of a local-network name takes to fail while connected with the traffic
  block up and the local network not allowed (resolvectl, and getent as programs see it).

Run as root: python3 bench/network_bench.py [--build BUILD_DIR] [--minutes M] [rounds]

Prints a line per figure for scripts (`dns_checks_per_min wireguard_go=… kernel_like=…`,
`blocked_lookup_ms resolvectl=… getent=… …`). It asserts no time; every exit path removes what
it made.
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools/demo"))

from client import Client  # noqa: E402
from client_system import unpack_resolved  # noqa: E402
from lab import Lab  # noqa: E402
from lab_parts import LabParts  # noqa: E402
from lan import LAN_DOMAIN, NAS_NAME, LanNetwork  # noqa: E402
from processes import Stop, ignore_stop_signals, stop_on_signals  # noqa: E402
from screen import ClientWindow  # noqa: E402

LOOKUP_LIMIT = 150  # only ends a lookup that hangs (resolved gives up after 120 s)


def checks_per_minute(lab, minutes):
    """The DNS queries that reach the tunnel's DNS server over `minutes`, per minute."""
    before = lab.tunnel_dns_queries()
    time.sleep(minutes * 60)
    return (lab.tunnel_dns_queries() - before) / minutes


def timed_lookup(system, argv):
    """Milliseconds until `argv` (run in the client's namespace) ends, and whether it found
    the name; a lookup that hangs counts as the limit."""
    start = time.monotonic()
    try:
        found = subprocess.run(system.enter(argv), capture_output=True, timeout=LOOKUP_LIMIT,
                               env=system.system_environment()).returncode == 0
    except subprocess.TimeoutExpired:
        found = False
    return (time.monotonic() - start) * 1000, found


def blocked_lookups(system, rounds):
    """Each tool's lookup times of the LAN's name, `rounds` of each."""
    resolvectl = str(system.resolved / "usr/bin/resolvectl")
    tools = {
        "resolvectl": [resolvectl, "query", "--cache=no", NAS_NAME],
        "getent": ["getent", "hosts", NAS_NAME],
    }
    times = {name: [] for name in tools}
    for _ in range(rounds):
        for name, argv in tools.items():
            elapsed, found = timed_lookup(system, argv)
            if found:
                raise RuntimeError(f"{name} found {NAS_NAME} through the block")
            times[name].append(elapsed)
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("rounds", nargs="?", type=int, default=5)
    parser.add_argument("--build", default=str(Lab.source_dir() / "build"))
    parser.add_argument("--minutes", type=float, default=2.0,
                        help="minutes to count DNS checks over, for each kind of tunnel")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("network_bench: run as root (it makes network namespaces and tunnels in them)")
    if args.rounds < 1 or args.minutes <= 0:
        sys.exit("network_bench: rounds must be at least 1 and minutes more than 0")
    if not (pathlib.Path(args.build) / "bin/ostrevan_test_host").exists():
        sys.exit(f"network_bench: no {args.build}/bin/ostrevan_test_host; build the project first")
    stop_on_signals()

    parts = LabParts(args.build, "tarvoneth-netbench-", "n")
    lab, system, display, work = parts.lab, parts.system, parts.display, parts.work
    lan = LanNetwork(lab, lab.cli[:-1] + "l", lab.cli.split("-")[1])
    system_environment = system.system_environment
    system.system_environment = lambda: dict(system_environment(),
                                             TARVONETH_TEST_PRODUCT_HEALTH="1")
    client = Client(system, display, work)
    failed = None
    try:
        system.resolved = unpack_resolved(work / "resolved")
        lab.start()
        lan.start()
        system.start()
        # What DHCP or NetworkManager would tell resolved of the LAN's link.
        for resolvectl_args in (("dns", lan.veth_cli, lan.host_address),
                                ("domain", lan.veth_cli, LAN_DOMAIN)):
            subprocess.run(system.resolvectl(*resolvectl_args), check=True,
                           env=system.system_environment())
        display.start()
        client.run()
        client.wait_for_status("disconnected", timeout=60)
        window = ClientWindow(display)
        mark = client.mark()
        window.press_power()
        client.wait_for_status("connected", timeout=60, since=mark)

        lookups = blocked_lookups(system, args.rounds)
        healthy = checks_per_minute(lab, args.minutes)
        # resolved's lab gives the client a private /run: the socket is moved aside in there.
        socket = str(lab.client_control_socket())
        subprocess.run(system.enter(["mv", socket, socket + ".hidden"]), check=True)
        kernel_like = checks_per_minute(lab, args.minutes)
        if client.status() != client.texts["connected"]:
            raise RuntimeError(f"the window left \"connected\" ({client.status()}) while idle")

        print(f"dns_checks_per_min wireguard_go={healthy:.2f} kernel_like={kernel_like:.2f} "
              f"minutes={args.minutes:g}")
        line = " ".join(f"{name}={statistics.median(values):.1f} {name}_min={min(values):.1f} "
                        f"{name}_max={max(values):.1f}" for name, values in lookups.items())
        print(f"blocked_lookup_ms {line} rounds={args.rounds}")
    except Stop as stop:
        failed = f"stopped by {stop}"
    except Exception as error:  # said below; the clean-up still runs
        failed = f"{type(error).__name__}: {error}"
    finally:
        ignore_stop_signals()
        try:
            client.stop()
        finally:
            lan.close()
            parts.close()
    if failed:
        print(f"network_bench: {failed}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
