"""The client on a Linux network as users have it: systemd-resolved as the resolver (the real
one, unpacked and run in the client's private mount namespace) and a local network beside the
outer link, with a host that answers DNS for `lan` and an echo service. With the traffic block
up, general names go only through the tunnel; the local network is refused at once (never left
to time out), and its names are asked of the tunnel's DNS server, unless "Allow local network
access" is on, and then it answers; LLMNR stays in.
Each case checks that the machine's own network is unchanged.

Run as root: python3 resolved_lan_test.py --build BUILD_DIR [unittest arguments]
"""

import os
import pathlib
import subprocess
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools/demo"))

from client import Client  # noqa: E402
from client_system import unpack_resolved  # noqa: E402
from lab import OUTSIDE_ADDRESS, OUTSIDE_ADDRESS6  # noqa: E402
from lab_parts import LabParts  # noqa: E402
from lan import LAN_DOMAIN, NAS_NAME, LanNetwork  # noqa: E402
from namespace_state import client_namespace_state, root_namespace_state  # noqa: E402
from outside_host import OUTSIDE_ANSWER  # noqa: E402
from screen import ClientWindow  # noqa: E402
from test_arguments import build_and_unittest_arguments  # noqa: E402

BUILD = None
WAIT = 60
LOOKUP_LIMIT = 30  # a lookup left to time out would take longer than this (resolved: 120 s)


class ResolvedLan(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        assert os.geteuid() == 0, "the end-to-end tests run as root (network namespaces)"
        cls.root_before = root_namespace_state()
        cls.parts = LabParts(BUILD, "tarvoneth-lan-", "r")
        cls.lab, cls.system, cls.display = cls.parts.lab, cls.parts.system, cls.parts.display
        cls.lan = LanNetwork(cls.lab, cls.lab.cli[:-1] + "l", cls.lab.cli.split("-")[1])
        try:
            cls.system.resolved = unpack_resolved(cls.parts.work / "resolved")
            cls.lab.start()
            cls.lan.start()
            cls.system.start()
            # What DHCP or NetworkManager would tell resolved of the LAN's link.
            for args in (("dns", cls.lan.veth_cli, cls.lan.host_address),
                         ("domain", cls.lan.veth_cli, LAN_DOMAIN)):
                subprocess.run(cls.system.resolvectl(*args), check=True,
                               env=cls.system.system_environment())
            cls.display.start()
        except BaseException:
            cls.lan.close()
            cls.parts.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.lan.close()
        cls.parts.close()
        assert cls.parts.namespaces_left() == [], "the namespaces are gone"
        assert cls.lan.name not in subprocess.run(["ip", "netns", "list"], capture_output=True,
                                                  text=True).stdout.split()

    def start_window(self, allow_local_network):
        self.cli_before = client_namespace_state(self.lab)
        self.client = Client(self.system, self.display, self.parts.work,
                             name=self._testMethodName)
        settings = self.client.home / ".config/tarvoneth/settings.conf"
        settings.parent.mkdir(parents=True, exist_ok=True)
        settings.write_text("[General]\nallowLocalNetwork=%s\n" %
                            ("true" if allow_local_network else "false"))
        os.chown(settings.parent, self.client.user.uid, self.client.user.gid)
        os.chown(settings, self.client.user.uid, self.client.user.gid)
        self.addCleanup(self.after_case)
        self.client.run()
        self.client.wait_for_status("disconnected", timeout=WAIT)
        self.window = ClientWindow(self.display, screen_grab=str(self.lab.bin_dir / "screen_grab"))

    def after_case(self):
        self.client.stop()
        self.assertEqual([link for link in self.lab.client_tunnel_links()
                          if link != self.lan.veth_cli], [], "no tunnel interface in the client")
        self.assertEqual(client_namespace_state(self.lab), self.cli_before,
                         "cli's routes, rules and firewall are as before")
        self.assertEqual(root_namespace_state(), self.root_before, "the machine's network changed")

    # --- helpers ------------------------------------------------------------------------------

    def press_power(self, status):
        mark = self.client.mark()
        self.window.press_power()
        self.client.wait_for_status(status, timeout=WAIT, since=mark)

    def lookup(self, name):
        """resolvectl's lookup of `name` in cli: (whether it resolved, its output). The limit
        only ends a lookup that hangs; a lookup that was refused ends long before it. A
        single label gets no search domain: it goes out by LLMNR alone."""
        try:
            result = subprocess.run(self.system.resolvectl("query", "--cache=no", "--search=no",
                                                           name),
                                    capture_output=True, text=True, timeout=LOOKUP_LIMIT,
                                    env=self.system.system_environment())
        except subprocess.TimeoutExpired:
            return False, "the lookup hung"
        return result.returncode == 0, (result.stdout + result.stderr).strip()

    def counted(self):
        """The name lookups that arrived on the LAN and over the outer link, by kind (what else
        arrives there, neighbour discovery and the like, the block lets through)."""
        return {**{"lan_" + kind: count for kind, count in self.lan.packets().items()},
                **self.lab.link_lookups()}

    @staticmethod
    def without_lan_multicast(counts):
        return {kind: count for kind, count in counts.items()
                if kind not in ("lan_llmnr", "lan_mdns")}

    def assertLookupFails(self, name):
        resolved, said = self.lookup(name)
        self.assertFalse(resolved, said)
        self.assertNotIn("hung", said)
        self.assertNotIn("timed out", said.lower(), "refused, not left to time out")

    # --- the cases ----------------------------------------------------------------------------

    def test_without_local_network_access_only_the_tunnel_resolves_and_the_lan_is_refused(self):
        self.start_window(allow_local_network=False)
        self.press_power("connected")
        before = self.counted()
        resolved, said = self.lookup("example.tarvoneth.test")
        self.assertTrue(resolved, said)
        self.assertIn(OUTSIDE_ANSWER, said, "the tunnel's DNS server answered")
        self.assertLookupFails(NAS_NAME)
        # Programs ask resolved's stub, as glibc does. A query resolved routes to the LAN's
        # server goes to the tunnel's instead, so the stub answers ("no such name") rather
        # than leaving them to their own time-out.
        self.assertEqual(self.lab.reach_outcome("dns", "127.0.0.53", timeout=5, name=NAS_NAME),
                         "answered")
        self.assertLookupFails("nasbox")  # a single label: LLMNR, which stays in
        self.assertEqual(self.counted(), before, "no lookup left by the LAN or the outer link")
        self.assertEqual(self.lab.reach_outcome("tcp", self.lan.host_address), "refused")
        self.assertEqual(self.lab.reach_outcome("tcp", OUTSIDE_ADDRESS6), "refused")
        self.assertEqual(self.lab.reach_outcome("tcp", OUTSIDE_ADDRESS), "answered",
                         "IPv4 goes through the tunnel")

        self.press_power("disconnected")
        resolved, said = self.lookup(NAS_NAME)
        self.assertTrue(resolved, said)
        self.assertIn(self.lan.host_address, said)
        for address in (self.lan.host_address, OUTSIDE_ADDRESS6):
            self.assertEqual(self.lab.reach_outcome("tcp", address), "answered", address)

    def test_with_local_network_access_the_lan_answers_and_general_names_stay_in_the_tunnel(self):
        self.start_window(allow_local_network=True)
        self.press_power("connected")
        before = self.counted()
        resolved, said = self.lookup("example.tarvoneth.test")
        self.assertTrue(resolved, said)
        # With the local network allowed, resolved's own LLMNR and mDNS traffic (it probes its
        # host name when links change, as the tunnel's coming up is) may reach the LAN at any
        # time; the DNS counters and the outer link are what a general name could leak to.
        self.assertEqual(self.without_lan_multicast(self.counted()),
                         self.without_lan_multicast(before),
                         "a general name goes only through the tunnel")
        resolved, said = self.lookup(NAS_NAME)
        self.assertTrue(resolved, said)
        self.assertIn(self.lan.host_address, said, "the LAN's DNS server answered")
        self.assertGreater(self.lan.packets()["dns"], before["lan_dns"])
        self.assertEqual(self.lab.reach_outcome("tcp", self.lan.host_address), "answered")
        self.lookup("nasbox")
        self.assertGreater(self.lan.packets()["llmnr"], before["lan_llmnr"],
                           "LLMNR reaches the local network")
        self.assertEqual(self.lab.reach_outcome("tcp", OUTSIDE_ADDRESS6), "refused",
                         "the outside host is not on the local network")
        self.assertEqual(self.lab.reach_outcome("tcp", OUTSIDE_ADDRESS), "answered")
        self.press_power("disconnected")


if __name__ == "__main__":
    BUILD, unittest_argv = build_and_unittest_arguments(sys.argv)
    unittest.main(argv=unittest_argv, verbosity=2)
