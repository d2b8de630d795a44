#!/usr/bin/env python3
"""Power press to "VPN Connected" and to "VPN Disconnected" in the real client (the window as a
user, the service as root), beside the bare equivalent in the same network: the same HTTPS
requests with curl around `wg-quick up`/`down`, and the traffic block's nft table raised after
`wg-quick up` and deleted after `wg-quick down`, as the service does. Also: the longest hold-up of the window's UI
thread during each press, the time from the window's death to the tunnel's take-down, the
service's resident memory, the time from a tunnel's death (its program, or wireguard-go) to
"Reconnecting…", and the CPU time the window and the service spend while connected and idle
(the service with the product's health timings).

One lab (two network namespaces, two WireGuard servers, the demo controller), N rounds of each.
Run as root: python3 bench/connect_bench.py [--build BUILD_DIR] [rounds]

Prints a line per figure for scripts (`connect_ms real=… bare=… ratio=… …`) and a table.
It asserts no time; every exit path removes what it made.
"""

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys
import time
import uuid

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools/demo"))

from client import Client  # noqa: E402
from lab import (CONTROLLER_HOST, PROBE_HOST, SERVER_ADDRESS,  # noqa: E402
                 TUNNEL_SERVER_ADDRESS, Lab)
from lab_parts import LabParts  # noqa: E402
from process_sample import sample  # noqa: E402
from processes import Stop, capture, ignore_stop_signals, stop_on_signals  # noqa: E402
from screen import POWER_BUTTON, ClientWindow  # noqa: E402

CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"  # the lab's CA, as the client namespace sees it
BLOCK_TABLE = "inet tarvoneth"  # the service's traffic block, in the client namespace
APP_VERSION = "1.1.0"


class BareTunnel:
    """A device that connects by hand: curl asks the controller for an address, wg-quick brings
    up a tunnel to server 1 with it, and curl fetches the probe page through it.

    The private key lives only in memory and in the configuration file (0600, in a 0700 folder
    of the run's own), which goes when the tunnel is closed.
    """

    def __init__(self, lab, folder, interface):
        self.lab = lab
        self.folder = pathlib.Path(folder)
        self.interface = interface
        self.config = self.folder / f"{interface}.conf"
        self.server = lab.servers[0]
        self.device_id = str(uuid.uuid4())
        self.private_key = capture(["wg", "genkey"]).strip()
        self.public_key = capture(["wg", "pubkey"], input_text=self.private_key + "\n").strip()
        self.up = False

    def environment(self):
        # The build's bin folder first: wg-quick finds the namespace-only resolvconf there.
        return {"PATH": f"{self.lab.bin_dir}:/usr/sbin:/usr/bin:/sbin:/bin",
                "WG_QUICK_USERSPACE_IMPLEMENTATION": "wireguard-go"}

    def request_address(self):
        """POST connect/active with the device's form, as the client does; the granted address."""
        form = {"device_id": self.device_id, "public_key": self.public_key, "os_type": "LINUX",
                "vpn_server_idx": self.server.idx, "app_version": APP_VERSION}
        argv = ["curl", "-sS", "--max-time", "10", "--cacert", CA_BUNDLE, "-H", "Lang: en"]
        for name, value in form.items():
            argv += ["--data-urlencode", f"{name}={value}"]
        answer = json.loads(capture(self.lab.in_cli(argv + [
            f"https://{CONTROLLER_HOST}/connect/active"])))
        if answer.get("code") != "v-0000" or not isinstance(answer.get("data"), str):
            raise RuntimeError(f"the controller refused the bare device: {answer}")
        return answer["data"]

    def write_config(self, address):
        # The same fields the agent writes for the client's tunnel.
        text = (f"[Interface]\nAddress = {address}\nPrivateKey = {self.private_key}\n"
                f"ListenPort = 51820\nDNS = {TUNNEL_SERVER_ADDRESS}\n[Peer]\n"
                f"PublicKey = {self.server.public_key}\n"
                f"Endpoint = {SERVER_ADDRESS}:{self.server.port}\nAllowedIPs = 0.0.0.0/0\n")
        fd = os.open(self.config, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_NOFOLLOW, 0o600)
        with os.fdopen(fd, "w") as out:
            out.write(text)

    def block_ruleset(self):
        """A table like the service's traffic block: only the tunnel, its server, the controller
        and DNS through the tunnel may leave."""
        tunnel = f'oifname "{self.interface}"'
        rules = [
            "type filter hook output priority filter; policy drop;",
            'oifname "lo" accept',
            f"ip daddr {SERVER_ADDRESS} udp dport {self.server.port} accept",
            f"ip daddr {SERVER_ADDRESS} tcp dport 443 accept",
            f"{tunnel} ip daddr {TUNNEL_SERVER_ADDRESS} meta l4proto {{ tcp, udp }} th dport 53 accept",
            "meta l4proto { tcp, udp } th dport 53 drop",
            f"{tunnel} accept",
            "udp sport 68 udp dport 67 accept",
            "ip6 daddr { fe80::/10, ff02::/16 } accept",
            "icmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert } accept",
        ]
        chain = "".join(f"\t\t{rule}\n" for rule in rules)
        return (f"table {BLOCK_TABLE}\ndelete table {BLOCK_TABLE}\n"
                f"table {BLOCK_TABLE} {{\n\tchain output {{\n{chain}\t}}\n}}\n")

    def nft(self, script):
        capture(self.lab.in_cli(["nft", "-f", "-"]), input_text=script)

    def wg_quick(self, verb):
        capture(self.lab.in_cli(["wg-quick", verb, str(self.config)]), env=self.environment())

    def probe(self):
        """GET the probe page through the tunnel once, as the client does after the tunnel is up."""
        status = capture(self.lab.in_cli([
            "curl", "-sS", "-o", "/dev/null", "--max-time", "10", "--cacert", CA_BUNDLE,
            "-w", "%{http_code}", f"https://{PROBE_HOST}/"])).strip()
        if status != "200":
            raise RuntimeError(f"the probe through the bare tunnel answered {status}")

    def connect(self):
        self.write_config(self.request_address())
        self.up = True
        self.wg_quick("up")
        self.nft(self.block_ruleset())
        self.probe()

    def disconnect(self):
        self.wg_quick("down")
        self.nft(f"delete table {BLOCK_TABLE}\n")
        self.up = False

    def close(self):
        """Takes the tunnel down if it is up and removes the configuration; safe after a failure."""
        if self.up:
            subprocess.run(self.lab.in_cli(["wg-quick", "down", str(self.config)]),
                           env=self.environment(), capture_output=True)
            subprocess.run(self.lab.in_cli(["nft", "delete", "table", *BLOCK_TABLE.split()]),
                           capture_output=True)
            self.up = False
        try:
            self.config.unlink()
        except FileNotFoundError:
            pass
        # A wireguard-go killed with its namespace leaves its socket in the machine-wide folder.
        try:
            (pathlib.Path("/run/wireguard") / f"{self.interface}.sock").unlink()
        except FileNotFoundError:
            pass


def wait_for_status(client, key, since, timeout=60):
    """The moment the client's log shows the status line `key` after line `since`, looked for
    every 5 ms so that the figure is close to the line."""
    client.wait_for_status(key, timeout, since, poll=0.005)
    return time.monotonic()


def wait_for_no_tunnel(lab, timeout=30):
    deadline = time.monotonic() + timeout
    while lab.client_tunnel_links():
        if time.monotonic() > deadline:
            raise TimeoutError(f"tunnel interfaces left in the client: {lab.client_tunnel_links()}")
        time.sleep(0.05)


def milliseconds(start, end):
    return (end - start) * 1000.0


def longest_stall(client, since):
    """The longest hold-up of the window's UI thread its stall probe reported after `since`."""
    stalls = [float(line.split("ui stall: ", 1)[1].split()[0])
              for line in client.lines()[since:] if "ui stall: " in line]
    return max(stalls, default=0.0)


def measure(lab, client, window, bare, rounds):
    figures = {"connect": {"real": [], "bare": []}, "disconnect": {"real": [], "bare": []}}
    stalls = {"connect": [], "disconnect": []}
    for number in range(1, rounds + 1):
        # Where the power button is, looked up before the clock starts: the press is one click.
        x, y, _, _ = window.rect()
        power = (x + POWER_BUTTON[0], y + POWER_BUTTON[1])
        mark = client.mark()
        start = time.monotonic()
        window.display.click(*power)
        up = milliseconds(start, wait_for_status(client, "connected", mark))
        stalls["connect"].append(longest_stall(client, mark))
        time.sleep(0.5)  # let the window settle before the next press
        mark = client.mark()
        start = time.monotonic()
        window.display.click(*power)
        down = milliseconds(start, wait_for_status(client, "disconnected", mark))
        stalls["disconnect"].append(longest_stall(client, mark))
        wait_for_no_tunnel(lab)
        time.sleep(0.5)

        start = time.monotonic()
        bare.connect()
        bare_up = milliseconds(start, time.monotonic())
        start = time.monotonic()
        bare.disconnect()
        bare_down = milliseconds(start, time.monotonic())
        wait_for_no_tunnel(lab)

        figures["connect"]["real"].append(up)
        figures["disconnect"]["real"].append(down)
        figures["connect"]["bare"].append(bare_up)
        figures["disconnect"]["bare"].append(bare_down)
        print(f"round {number}: client connect {up:.0f} ms, disconnect {down:.0f} ms; "
              f"bare connect {bare_up:.0f} ms, disconnect {bare_down:.0f} ms", flush=True)
    return figures, stalls


def window_death_to_take_down(lab, client, window):
    """Connects, kills the window outright and times the service's take-down of its tunnel."""
    x, y, _, _ = window.rect()
    mark = client.mark()
    window.display.click(x + POWER_BUTTON[0], y + POWER_BUTTON[1])
    wait_for_status(client, "connected", mark)
    start = time.monotonic()
    client.process.process.kill()
    deadline = start + 60
    while lab.client_tunnel_links() or client.conn_conf.exists():
        if time.monotonic() > deadline:
            raise TimeoutError("the service did not take the dead window's tunnel down")
        time.sleep(0.005)
    return milliseconds(start, time.monotonic())


def namespace_pids(namespace, name):
    """The processes named `name` (their comm) inside network namespace `namespace`."""
    inode = os.stat(f"/run/netns/{namespace}").st_ino
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if ((entry / "comm").read_text().strip() == name[:15]
                    and os.stat(entry / "ns/net").st_ino == inode):
                found.append(int(entry.name))
        except OSError:
            continue
    return found


def death_to_reconnecting(lab, client, window, victim):
    """Connects, kills `victim` ("TRVPNCmd" or "wireguard-go") in the client and times the
    window's "Reconnecting…"; then waits for the recovery and disconnects."""
    x, y, _, _ = window.rect()
    power = (x + POWER_BUTTON[0], y + POWER_BUTTON[1])
    mark = client.mark()
    window.display.click(*power)
    wait_for_status(client, "connected", mark)
    time.sleep(1)  # the window's watch of the tunnel is in place
    pids = namespace_pids(lab.cli, victim)
    if not pids:
        raise RuntimeError(f"no {victim} in the client namespace")
    mark = client.mark()
    start = time.monotonic()
    for pid in pids:
        os.kill(pid, 9)
    client.wait_for("status: Reconnecting…", 60, mark, poll=0.005)
    figure = milliseconds(start, time.monotonic())
    wait_for_status(client, "connected", mark, timeout=120)
    mark = client.mark()
    window.display.click(*power)
    wait_for_status(client, "disconnected", mark)
    wait_for_no_tunnel(lab)
    return figure


def thread_cpu_ns(pid):
    """CPU time of each of a process's threads so far, in nanoseconds, at the scheduler's
    resolution (/proc's tick counts are too coarse for an idle minute)."""
    times = {}
    for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
        try:
            times[task.name] = int((task / "schedstat").read_text().split()[0])
        except (OSError, ValueError, IndexError):
            continue  # a thread that ended meanwhile
    return times


def cpu_ms_between(before, after):
    """The CPU time spent between two samples of thread_cpu_ns: each thread's growth, a new
    thread's whole time (a thread that ended meanwhile is missed, which is why Qt's idle
    workers may make this a little low)."""
    return sum(ns - before.get(tid, 0) for tid, ns in after.items()) / 1e6


def idle_connected_cpu(lab, client, window, service_pid, seconds):
    """Connects and measures the CPU time of the window and of the service over `seconds` of
    doing nothing; (window, service) in ms per minute."""
    x, y, _, _ = window.rect()
    power = (x + POWER_BUTTON[0], y + POWER_BUTTON[1])
    mark = client.mark()
    window.display.click(*power)
    wait_for_status(client, "connected", mark)
    time.sleep(2)
    windows = namespace_pids(lab.cli, "ostrevan_test_host")
    if not windows:
        raise RuntimeError("no window process in the client namespace")
    pids = [windows[0], service_pid]
    before = [thread_cpu_ns(pid) for pid in pids]
    time.sleep(seconds)
    after = [thread_cpu_ns(pid) for pid in pids]
    mark = client.mark()
    window.display.click(*power)
    wait_for_status(client, "disconnected", mark)
    wait_for_no_tunnel(lab)
    per_minute = 60.0 / seconds
    for pid, b, a in zip(pids, before, after):
        spent = sorted(((ns - b.get(tid, 0)) / 1e6, tid) for tid, ns in a.items())
        threads = ", ".join(f"{thread_name(pid, tid)} {ms:.2f} ms" for ms, tid in spent[::-1][:4])
        print(f"idle while connected, pid {pid}: {threads}", flush=True)
    return tuple(cpu_ms_between(b, a) * per_minute for a, b in zip(after, before))


def thread_name(pid, tid):
    try:
        return pathlib.Path(f"/proc/{pid}/task/{tid}/comm").read_text().strip()
    except OSError:
        return tid


def report(figures, stalls, death_ms, service_kb, rounds, health):
    print()
    print(f"{'':<12}{'client median':>15}{'(min-max)':>17}{'bare median':>14}{'(min-max)':>17}"
          f"{'ratio':>8}")
    lines = []
    for name, values in figures.items():
        real, bare = values["real"], values["bare"]
        real_median, bare_median = statistics.median(real), statistics.median(bare)
        ratio = real_median / bare_median if bare_median > 0 else float("nan")
        # The rounds' own ratios (each round runs the client and the bare tunnel back to back).
        per_round = [r / b for r, b in zip(real, bare) if b > 0] or [float("nan")]
        print(f"{name:<12}{real_median:>12.0f} ms{f'({min(real):.0f}-{max(real):.0f})':>17}"
              f"{bare_median:>11.0f} ms{f'({min(bare):.0f}-{max(bare):.0f})':>17}{ratio:>8.2f}")
        lines.append(f"{name}_ms real={real_median:.1f} bare={bare_median:.1f} ratio={ratio:.2f} "
                     f"real_min={min(real):.1f} real_max={max(real):.1f} "
                     f"bare_min={min(bare):.1f} bare_max={max(bare):.1f} "
                     f"ratio_min={min(per_round):.2f} ratio_max={max(per_round):.2f} rounds={rounds}")
    print("client: power press until the screen says VPN Connected / VPN Disconnected")
    print("bare:   curl POST connect/active + wg-quick up + nft table + curl probe / "
          "wg-quick down + nft delete table")
    for name, values in stalls.items():
        lines.append(f"ui_stall_{name}_ms max={max(values):.1f} median={statistics.median(values):.1f} "
                     f"rounds={rounds}")
    lines.append(f"window_death_to_take_down_ms real={death_ms:.1f}")
    lines.append(f"service_resident_kb real={service_kb}")
    for victim, values in health["death"].items():
        lines.append(f"death_to_reconnecting_{victim}_ms real={statistics.median(values):.1f} "
                     f"min={min(values):.1f} max={max(values):.1f}")
    window_cpu, service_cpu = health["idle"]
    lines.append(f"idle_connected_cpu_ms_per_min window={window_cpu:.2f} "
                 f"together={window_cpu + service_cpu:.2f} seconds={health['idle_seconds']}")
    print("ui stall: the window's longest hold-up of its UI thread during a press (a 5 ms timer "
          "that fires late; 0 when never a frame late)")
    print()
    for line in lines:
        print(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("rounds", nargs="?", type=int, default=5)
    parser.add_argument("--build", default=str(Lab.source_dir() / "build"))
    parser.add_argument("--idle", type=int, default=60,
                        help="seconds of idle time while connected to measure CPU over")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("connect_bench: run as root (it makes network namespaces and tunnels in them)")
    if args.rounds < 1:
        sys.exit("connect_bench: rounds must be at least 1")
    if not (pathlib.Path(args.build) / "bin/ostrevan_test_host").exists():
        sys.exit(f"connect_bench: no {args.build}/bin/ostrevan_test_host; build the project first")
    stop_on_signals()

    pid = os.getpid()
    parts = LabParts(args.build, "tarvoneth-bench-", "b")
    lab, system, display, work = parts.lab, parts.system, parts.display, parts.work
    # The service watches the tunnel's health with the product's timings, so that its idle cost
    # is the product's.
    system_environment = system.system_environment
    system.system_environment = lambda: dict(system_environment(),
                                             TARVONETH_TEST_PRODUCT_HEALTH="1")
    client = Client(system, display, work)
    # The window's stall probe (its test build prints the UI thread's hold-ups).
    client.extra_environment["TARVONETH_TEST_STALL_PROBE"] = "1"
    bare = None
    failed = None
    try:
        lab.start()
        system.start()
        display.start()
        bare_folder = work / "bare"
        bare_folder.mkdir(mode=0o700)
        bare = BareTunnel(lab, bare_folder, f"trvbb{pid}"[:15])
        client.run()
        client.wait_for_status("disconnected", timeout=60)
        window = ClientWindow(display)
        time.sleep(1)  # the window's first frames, before the first press
        figures, stalls = measure(lab, client, window, bare, args.rounds)
        service_kb = sample(system.service.pid)["memory"]
        health = {"death": {"program": [], "wireguard_go": []}, "idle_seconds": args.idle}
        for _ in range(args.rounds):
            health["death"]["program"].append(
                death_to_reconnecting(lab, client, window, "TRVPNCmd"))
            health["death"]["wireguard_go"].append(
                death_to_reconnecting(lab, client, window, "wireguard-go"))
        death_ms = window_death_to_take_down(lab, client, window)
        # The idle figures without the stall probe, whose 5 ms timer is work of its own.
        client.stop()
        del client.extra_environment["TARVONETH_TEST_STALL_PROBE"]
        mark = client.mark()
        client.run()
        client.wait_for_status("disconnected", timeout=60, since=mark)
        window = ClientWindow(display)
        time.sleep(1)
        health["idle"] = idle_connected_cpu(lab, client, window, system.service.pid, args.idle)
        report(figures, stalls, death_ms, service_kb, args.rounds, health)
    except Stop as stop:
        failed = f"stopped by {stop}"
    except Exception as error:  # said below; the clean-up still runs
        failed = f"{type(error).__name__}: {error}"
    finally:
        ignore_stop_signals()
        try:
            client.stop()
        finally:
            if bare is not None:
                bare.close()
            parts.close()
    if failed:
        print(f"connect_bench: {failed}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
