"""What the end-to-end tests compare before and after: the machine's own network, which nothing
may change, and the client namespace's, which a tunnel taken down must leave as it found it."""

import pathlib
import subprocess


def _outputs(commands):
    return "".join(subprocess.run(c, capture_output=True, text=True).stdout for c in commands)


def root_namespace_state():
    """The machine's own routes, rules, addresses, firewall and resolv.conf."""
    return _outputs([["ip", "route", "show", "table", "all"], ["ip", "rule", "show"],
                     ["ip", "-o", "addr", "show"], ["nft", "list", "ruleset"]]) + \
        pathlib.Path("/etc/resolv.conf").read_text()


def client_namespace_state(lab):
    """cli's routes, rules and firewall. IPv6 link-local (fe80::) and multicast (ff00::) routes
    come when an interface's address is ready, which may be after the first look: left out."""
    routes = _outputs([["ip", "-n", lab.cli, "route", "show", "table", "all"]])
    kept = [line for line in routes.splitlines() if "fe80::" not in line and "ff00::" not in line]
    return "\n".join(kept) + "\n" + _outputs([["ip", "-n", lab.cli, "rule", "show"],
                                              lab.in_cli(["nft", "list", "ruleset"])])
