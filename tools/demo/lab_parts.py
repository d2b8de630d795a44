"""What an end-to-end test or a benchmark runs in, made and removed in one place: a work folder,
the lab (its two network namespaces, WireGuard servers and controller, not yet started), the
client system (service, bus, polkit) and a headless display."""

import os
import pathlib
import shutil
import subprocess
import tempfile

from client_system import ClientSystem
from lab import Lab
from screen import Display


class LabParts:
    """`prefix` names the work folder, `letter` the namespaces (with this process's id), so that
    the scripts that run side by side never share one."""

    def __init__(self, build, prefix, letter):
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
