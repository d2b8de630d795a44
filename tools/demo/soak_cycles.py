"""Connect/disconnect cycles through the real window, as a person pressing the power button over
a long day, with the window's and the service's resident memory, descriptors and threads sampled
at the same point of every cycle (the screen says "VPN Disconnected" and the tunnel is gone), and
what a cycle must not leave behind: a tunnel interface, the service's traffic block, conn.conf,
the tunnel program's wg-quick configuration or a process in the client's namespace.

The soak benchmark runs many cycles; an end-to-end test runs a few. Both use this module.
"""

import os
import pathlib
import subprocess

from polling import poll_until
from process_sample import Series, program_pid

SERVICE_TABLE = "inet tarvoneth"  # the traffic block's table, as `nft list tables` names it
WAIT = 60  # a bound on each step of a cycle, for a hung run; never a figure


class CycleFailed(Exception):
    """A cycle did not reach the state it was after."""


class SoakCycles:
    """Cycles of one window (`client`, shown as `window`) of a started client system."""

    def __init__(self, lab, system, client, window):
        self.lab = lab
        self.system = system
        self.client = client
        self.window = window
        self.series = [Series("window", program_pid(client.process.pid, system.window_program)),
                       Series("service", program_pid(system.service.pid, system.service_program))]
        # What runs in the client's namespace before the first press: the bus, polkitd, the
        # service, the window and the namespace's holder. A cycle adds nothing that stays.
        self.baseline = set(self.namespace_processes())

    # --- one cycle ----------------------------------------------------------------------------

    def cycle(self):
        """Power on until "VPN Connected", power off until "VPN Disconnected" and no tunnel."""
        self._press("connected")
        self._press("disconnected")
        self._wait_until(self._tunnel_gone, "the tunnel to go")

    def sample(self):
        for series in self.series:
            series.take()

    def _press(self, until):
        mark = self.client.mark()
        self.window.press_power()
        try:
            self.client.wait_for_status(until, timeout=WAIT, since=mark)
        except TimeoutError as error:
            raise CycleFailed(str(error)) from None

    def recover(self):
        """After a failed cycle: back to "VPN Disconnected" with no tunnel, pressing power once
        more if the screen says connected. Raises CycleFailed when that does not work."""
        if self.client.status() == self.client.texts["connected"]:
            self._press("disconnected")
        self.client.wait_for_status("disconnected", timeout=WAIT, since=self._last_status_line())
        self._wait_until(self._tunnel_gone, "the tunnel to go")

    def _tunnel_gone(self):
        return not self.lab.client_tunnel_links() and not self.client.conn_conf.exists()

    def _last_status_line(self):
        lines = self.client.lines()
        marks = [i for i, line in enumerate(lines) if "status: " in line]
        return marks[-1] if marks else 0

    @staticmethod
    def _wait_until(condition, what, timeout=30):
        if not poll_until(condition, timeout):
            raise CycleFailed(f"waited {timeout} s for {what}")

    # --- what is left -------------------------------------------------------------------------

    def namespace_processes(self):
        """{pid: comm} of the processes in the client's namespace."""
        pids = subprocess.run(["ip", "netns", "pids", self.lab.cli], capture_output=True,
                              text=True).stdout.split()
        found = {}
        for pid in pids:
            try:
                found[int(pid)] = pathlib.Path(f"/proc/{pid}/comm").read_text().strip()
            except OSError:
                continue  # gone meanwhile
        return found

    def tunnel_configurations(self):
        """The wg-quick configurations the tunnel program wrote in the service's folders."""
        return sorted(str(p) for p in self.system.services_dir.rglob("*.conf"))

    def tunnel_socket(self):
        """The client tunnel's wireguard-go socket: its interface is named for the namespace."""
        inode = os.stat(pathlib.Path("/run/netns") / self.lab.cli).st_ino
        return pathlib.Path("/run/wireguard") / f"trv{inode & 0xffffffff:08x}.sock"

    def service_tables(self):
        tables = subprocess.run(self.lab.in_cli(["nft", "list", "tables"]), capture_output=True,
                                text=True).stdout
        return [line for line in tables.splitlines() if line.strip() == f"table {SERVICE_TABLE}"]

    def leftovers(self, settle=10):
        """What a disconnected client must not have, as sentences ([] when nothing is left).
        Processes that end on their own (a helper finishing) get `settle` seconds."""
        def extra_processes():
            return {pid: comm for pid, comm in self.namespace_processes().items()
                    if pid not in self.baseline}
        poll_until(lambda: not extra_processes(), settle, poll=0.1)
        extra = extra_processes()
        found = []
        links, tables, configurations = (self.lab.client_tunnel_links(), self.service_tables(),
                                         self.tunnel_configurations())
        if links:
            found.append(f"tunnel interfaces: {links}")
        if tables:
            found.append(f"the traffic block's table: {tables}")
        if self.client.conn_conf.exists():
            found.append(f"{self.client.conn_conf}")
        socket = self.tunnel_socket()
        if socket.exists():
            found.append(f"the tunnel's wireguard-go socket {socket}")
        if configurations:
            found.append(f"wg-quick configurations: {configurations}")
        if extra:
            found.append("processes: " + ", ".join(f"{comm} ({pid})"
                                                   for pid, comm in sorted(extra.items())))
        return found


def machine_leftovers(lab, system, work_dir):
    """What the run must not leave on the machine once the lab, the client system and the work
    folder are closed: the namespaces, their /etc/netns folders, the servers' and the client
    tunnel's wireguard-go sockets, and the run's folders. As sentences; [] when nothing is."""
    found = []
    names = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout
    for name in (lab.srv, lab.cli):
        if any(line.split(" ")[0] == name for line in names.splitlines()):
            found.append(f"network namespace {name}")
        if (pathlib.Path("/etc/netns") / name).exists():
            found.append(f"/etc/netns/{name}")
    for server in lab.servers:
        socket = pathlib.Path("/run/wireguard") / f"{server.interface}.sock"
        if socket.exists():
            found.append(str(socket))
    for folder in (system.root, pathlib.Path(work_dir)):
        if folder.exists():
            found.append(f"folder {folder}")
    return found
