"""What an end-to-end case runs in, made and removed in one place: a work folder, the lab (its
two network namespaces, WireGuard servers and controller, not yet started), the client system
(service, bus, polkit) and a headless display, with the machine's own network state as it was
before them, to compare at the end."""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools/demo"))

from client_system import ClientSystem  # noqa: E402
from lab import Lab  # noqa: E402
from namespace_state import root_namespace_state  # noqa: E402
from screen import Display  # noqa: E402


class LabParts:
    """`prefix` names the work folder, `letter` the namespaces (with this process's id), so that
    the test scripts that ctest runs side by side never share one."""

    def __init__(self, build, prefix, letter):
        self.root_before = root_namespace_state()
        self.work = pathlib.Path(tempfile.mkdtemp(prefix=prefix))
        tag = f"{letter}{os.getpid()}"
        self.lab = Lab(build, self.work, srv=f"trv-{tag}-s", cli=f"trv-{tag}-c", tag=tag)
        self.system = ClientSystem(self.lab)
        self.display = Display(self.work, headless=True)

    def close(self):
        """Closes the display, the client system and the lab, and removes the work folder."""
        self.display.close()
        self.system.close()
        self.lab.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def namespaces_left(self):
        """The lab's namespaces that `ip netns` still lists (none once it is closed)."""
        names = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout
        return [name for name in (self.lab.cli, self.lab.srv) if name in names.split()]
