"""A short day of use: ten connect/disconnect cycles through the real window (as a user, on Xvfb,
pressed with real X input) and the service as root, in the lab's namespaces. After a warm-up the
window's and the service's resident memory, descriptors and threads may not grow beyond their
slack, and no cycle, nor the window's quit and the service's stop, may leave anything behind.
The benchmark (`scripts/bench --soak`) runs the same cycles a thousand times.

Run as root: python3 soak_test.py --build BUILD_DIR [unittest arguments]
"""

import os
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools/demo"))

from client import Client  # noqa: E402
from namespace_state import root_namespace_state  # noqa: E402
from lab_parts import LabParts  # noqa: E402
from screen import ClientWindow  # noqa: E402
from soak_cycles import SoakCycles, machine_leftovers  # noqa: E402
from test_arguments import build_and_unittest_arguments  # noqa: E402

BUILD = None
WARM_UP = 3  # the first connection loads what later ones reuse (TLS, fonts, the tray's icons)
CYCLES = 10


class Soak(unittest.TestCase):
    def setUp(self):
        self.assertEqual(os.geteuid(), 0, "the end-to-end tests run as root (network namespaces)")
        self.root_before = root_namespace_state()
        self.parts = LabParts(BUILD, "tarvoneth-soak-", "k")
        self.lab, self.system, self.display = self.parts.lab, self.parts.system, self.parts.display
        self.client = Client(self.system, self.display, self.parts.work)
        self.addCleanup(self.cleanUp)
        self.display.start()
        self.lab.start()
        self.system.start()
        self.client.run()
        self.client.wait_for_status("disconnected", timeout=60)

    def cleanUp(self):
        self.client.stop()
        self.parts.close()
        self.assertEqual(machine_leftovers(self.lab, self.system, self.parts.work), [])
        self.assertEqual(root_namespace_state(), self.root_before,
                         "the machine's network changed")

    def test_cycles_leave_no_growth_and_nothing_behind(self):
        soak = SoakCycles(self.lab, self.system, self.client, ClientWindow(self.display))
        for number in range(1, CYCLES + 1):
            soak.cycle()  # each cycle reaches "VPN Connected", then "VPN Disconnected"
            if number > WARM_UP:
                soak.sample()
        for series in soak.series:
            self.assertEqual(series.over_limits(), [], "\n".join(series.report_lines()))
        self.assertEqual(soak.leftovers(), [], "a disconnected client leaves nothing")

        # The window quits as a person closes it, then the service stops: no process of theirs
        # (the tunnel program, wireguard-go, a helper) stays behind.
        self.assertEqual(self.client.quit_by_signal(), 0)
        self.assertEqual(self.system.stop_service(), 0)
        self.assertEqual(soak.leftovers(settle=5), [])
        self.assertEqual(self.client.ui_layer_problems(), [], "the UI layer printed no warning")


if __name__ == "__main__":
    BUILD, unittest_argv = build_and_unittest_arguments(sys.argv)
    unittest.main(argv=unittest_argv, verbosity=2)
