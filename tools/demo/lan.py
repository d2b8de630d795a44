"""The lab's local network: a namespace of its own on a link from cli, as a home network is for
a laptop, with a host that answers DNS for the `lan` domain and TCP and UDP echoes. Its prefix
is one that no interface of the machine uses (checked at start), in 10.123.0.0/16, a private
range, so that "Allow local network access" covers it. Counters in the namespace count what
arrives from cli for name lookups: DNS, LLMNR and mDNS queries.
"""

import ipaddress
import json
import pathlib
import subprocess
import sys

from lab import remove_namespace
from polling import wait_until
from processes import Background, capture, run

LAN_DOMAIN = "lan"
NAS_NAME = "nas.lan"
LAN_TABLE = "lanlab"
COUNTERS = {"dns": "th dport 53", "llmnr": "udp dport 5355", "mdns": "udp dport 5353"}


def machine_networks():
    """The networks of every address and route of the machine's own namespace."""
    networks = []
    for line in capture(["ip", "-o", "addr", "show"]).splitlines():
        fields = line.split()
        if "inet" in fields:
            networks.append(ipaddress.ip_interface(fields[fields.index("inet") + 1]).network)
    for line in capture(["ip", "-4", "route", "show", "table", "all"]).splitlines():
        first = line.split()[0] if line.split() else ""
        try:
            networks.append(ipaddress.ip_network(first))
        except ValueError:
            pass
    return networks


def free_prefix():
    """A /24 of 10.123.0.0/16 that no address or route of the machine touches."""
    used = [n for n in machine_networks() if n.prefixlen > 0]
    for third in range(256):
        candidate = ipaddress.ip_network(f"10.123.{third}.0/24")
        if not any(candidate.overlaps(network) for network in used):
            return candidate
    raise RuntimeError("every /24 of 10.123.0.0/16 is in use on this machine")


class LanNetwork:
    """The LAN beside `lab`'s cli: made on `start()`, removed on `close()`."""

    def __init__(self, lab, name, tag):
        self.lab = lab
        self.name = name
        self.veth_cli = f"trv{tag}l"[:15]  # cli's side: the link a resolver knows the LAN by
        self.veth_lan = f"trv{tag}m"[:15]
        self.prefix = None
        self.host_address = None
        self.client_address = None
        self.server = None
        self._made = False

    def start(self):
        self.prefix = free_prefix()
        hosts = list(self.prefix.hosts())
        self.host_address, self.client_address = str(hosts[0]), str(hosts[1])
        run(["ip", "netns", "add", self.name])
        self._made = True
        run(["ip", "-n", self.name, "link", "set", "lo", "up"])
        run(["ip", "link", "add", self.veth_lan, "netns", self.name, "type", "veth",
             "peer", "name", self.veth_cli, "netns", self.lab.cli])
        length = self.prefix.prefixlen
        run(["ip", "-n", self.name, "addr", "add", f"{self.host_address}/{length}",
             "dev", self.veth_lan])
        run(["ip", "-n", self.lab.cli, "addr", "add", f"{self.client_address}/{length}",
             "dev", self.veth_cli])
        run(["ip", "-n", self.name, "link", "set", self.veth_lan, "up"])
        run(["ip", "-n", self.lab.cli, "link", "set", self.veth_cli, "up"])
        run(["ip", "netns", "exec", self.name, "nft", "-f", "-"], input_text=self._rules())
        output = self.lab.work_dir / "lan-host.out"
        script = pathlib.Path(__file__).with_name("outside_host.py")
        # Its DNS server answers every name with the host's own address: nas.lan is the host.
        self.server = Background(
            ["ip", "netns", "exec", self.name, sys.executable, str(script), "serve",
             "--address", self.host_address, "--answer", self.host_address], output)
        wait_until(lambda: b"ready" in output.read_bytes(), 10, "the LAN host did not start")
        return self

    def _rules(self):
        counters = [f"  counter {kind} {{}}" for kind in COUNTERS]
        rules = [f"    iifname \"{self.veth_lan}\" {test} counter name {kind}"
                 for kind, test in COUNTERS.items()]
        return "\n".join([f"table inet {LAN_TABLE} {{", *counters, "  chain arrivals {",
                          "    type filter hook prerouting priority -300; policy accept;",
                          *rules, "  }", "}", ""])

    def packets(self):
        """What has arrived from cli, by kind (`COUNTERS`)."""
        listed = json.loads(capture(["ip", "netns", "exec", self.name, "nft", "-j", "list",
                                     "counters", "table", "inet", LAN_TABLE]))
        return {item["counter"]["name"]: item["counter"]["packets"]
                for item in listed["nftables"] if "counter" in item}

    def close(self):
        if self.server:
            self.server.stop()
            self.server = None
        if self._made:
            remove_namespace(self.name)
            self._made = False
