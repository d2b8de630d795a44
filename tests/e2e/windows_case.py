"""What the Windows program's end-to-end cases share: the lab (the demo controller in a server
namespace, the client namespace), Xvfb with a tray, the Windows client under Wine, and the
checks every case ends with (no warning of the UI layer, the machine's network unchanged,
nothing left)."""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools/demo"))

from namespace_state import root_namespace_state  # noqa: E402
from lab import Lab  # noqa: E402
from screen import ClientWindow, Display  # noqa: E402
from windows_client import WindowsClient  # noqa: E402

# Wine implements neither per-monitor DPI awareness v2 nor non-client DPI scaling: Qt's Windows
# platform says so once at start. These are Wine's limits, not the UI's.
WINE_LIMITS = ("SetProcessDpiAwarenessContext", "EnableNonClientDpiScaling")


class WindowsCase(unittest.TestCase):
    """`build` is the native build tree (set by the script's main); `tag` starts the lab's
    names, which the process id makes unique."""

    build = None
    tag = "w"

    def setUp(self):
        self.assertEqual(os.geteuid(), 0, "the end-to-end tests run as root (network namespaces)")
        self.root_before = root_namespace_state()
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="tarvoneth-wine-e2e-"))
        tag = f"{self.tag}{os.getpid()}"
        self.lab = Lab(self.build, self.work, srv=f"trv-{tag}-s", cli=f"trv-{tag}-c", tag=tag)
        self.display = Display(self.work, headless=True)
        self.client = self.make_client()
        self.addCleanup(self.cleanUp)
        self.display.start()

    def make_client(self):
        return WindowsClient(self.lab, self.display, self.work, self.build / "windows")

    def cleanUp(self):
        self.client.stop()
        problems = [line for line in self.client.ui_layer_problems()
                    if not any(limit in line for limit in WINE_LIMITS)]
        self.assertEqual(problems, [], "the UI layer printed no warning")
        self.display.close()
        self.lab.close()
        self.assertEqual(root_namespace_state(), self.root_before, "the machine's network changed")
        subprocess.run(["rm", "-rf", str(self.work)])

    def start_lab(self):
        """The lab, with the probe page reached without a tunnel (Wine runs none)."""
        self.lab.start()
        self.lab.route_probe_directly()

    def wait_for_window(self):
        """Waits for the started program's first screen and finds its window."""
        self.client.wait_for_status("disconnected", timeout=120)
        self.window = ClientWindow(self.display, timeout=30)

    def press_power(self, until, timeout=90):
        mark = self.client.mark()
        self.window.press_power()
        return self.client.wait_for_status(until, timeout=timeout, since=mark)
