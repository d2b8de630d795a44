"""The client machine's system side, inside the lab's client namespace: the VPN service as root
and the users whose windows talk to it.

Everything runs in one private mount namespace inside "cli" that a holder process keeps open,
so the machine's own users, buses and policies are never touched:
- test users exist only in its copies of /etc/passwd and /etc/group;
- a system bus of its own (dbus-daemon with its own configuration on a unix:path= address) and
  polkitd, which sees the package's action file and a rule of the lab's instead of the
  machine's; on request a stand-in for the login manager there, which tells of a resume;
- the service over folders in this object's root, which stand for /run/tarvoneth,
  /var/lib/tarvoneth/keys and /var/log/tarvoneth and can be read from outside. The tests run the
  test builds, which take these folders from their environment. With `real_programs` (the demo)
  the product's own tarvonethd and ostrevan run: /run, /var/lib and /var/log are overlays in the
  private mount namespace (their changes go to this object's root), and the folders are
  bind-mounted at the product's places there, so the machine's own folders are never touched.
A window runs as one of the users through setpriv (not su or runuser, which go through PAM and
reset HOME), from a copy of the program folder that every user can read.

With `resolved` (the folder where the systemd-resolved package is unpacked, never installed:
its set-up would turn the machine's /etc/resolv.conf into a link) the client resolves names as
a stock desktop does: resolved runs by hand in the private mount namespace, over a private
/run whose /run/dbus is the lab's bus (so nothing there can reach the machine's own resolved),
as a `systemd-resolve` user of the copied /etc/passwd; the client's /etc/resolv.conf names its
stub, and wg-quick's resolvconf is resolved's (resolvectl) instead of the lab's stand-in.
"""

import os
import pathlib
import shutil
import signal
import subprocess
import tempfile

from login_manager import LoginManager
from polling import wait_until
from processes import Background

POLKITD = "/usr/lib/polkit-1/polkitd"
ACTION = "com.tarvoneth.vpn.control"
RESOLVE_USER = "systemd-resolve"
RESOLVE_ID = 61190
STUB_RESOLV_CONF = "nameserver 127.0.0.53\noptions edns0 trust-ad\n"


class User:
    def __init__(self, name, uid, allowed, gid=None, exists=False):
        self.name = name
        self.uid = uid
        self.gid = uid if gid is None else gid
        self.allowed = allowed  # what the lab's polkit rule answers for the action
        self.exists = exists  # a user of the machine's own (the demo's person), not a test user


# The window's user, a second user who may also control the VPN, and one who may not.
WINDOW_USER = User("trvwindow", 61101, True)
OTHER_USER = User("trvother", 61102, True)
REFUSED_USER = User("trvrefused", 61103, False)
USERS = (WINDOW_USER, OTHER_USER, REFUSED_USER)


class ClientSystem:
    def __init__(self, lab, users=USERS, real_programs=False):
        self.lab = lab
        self.users = users
        self.real_programs = real_programs
        self.window_program = "ostrevan" if real_programs else "ostrevan_test_host"
        self.service_program = "tarvonethd" if real_programs else "tarvonethd_test_service"
        # Readable by everyone on the way down: polkitd runs as its own user, windows as theirs.
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="tarvoneth-system-"))
        os.chmod(self.root, 0o755)
        self.run_dir = self.root / "run"  # /run/tarvoneth
        self.services_dir = self.run_dir / "services"
        self.keys_dir = self.root / "lib" / "keys"
        self.logs_dir = self.root / "log"
        self.program = self.root / "program"  # the window's copy of the program folder
        self.service_output = self.root / "service.out"
        self.holder = None
        self.bus = None
        self.polkitd = None
        self.service = None
        self.logind = None
        # A program that the service runs as nft in place of the machine's (set before start).
        self.nft = None
        self.resolved = None  # the unpacked systemd-resolved package (set before start)
        self.resolver = None

    @property
    def socket(self):
        return self.run_dir / "agent.sock"

    @property
    def conn_conf(self):
        return self.run_dir / "conn.conf"

    @property
    def bus_address(self):
        return f"unix:path={self.root / 'bus' / 'system_bus_socket'}"

    # --- set-up -------------------------------------------------------------------------------

    def start(self):
        self._write_files()
        self._copy_program()
        mounts = [(self.root / "etc/passwd", "/etc/passwd"),
                  (self.root / "etc/group", "/etc/group"),
                  (self.root / "polkit/actions", "/usr/share/polkit-1/actions"),
                  (self.root / "polkit/rules", "/etc/polkit-1/rules.d"),
                  (self.root / "polkit/no-rules", "/usr/share/polkit-1/rules.d")]
        if self.nft:
            mounts.append((self.nft, "/usr/sbin/nft"))
        script = " && ".join(f"mount --bind '{source}' '{target}'" for source, target in mounts)
        if self.real_programs:
            script += " && " + self._product_folders_script()
        if self.resolved:
            script += " && " + self._resolver_script()
        self.holder = Background(
            self.lab.in_cli(["unshare", "--mount", "--propagation", "private", "--", "/bin/sh",
                             "-c", script + " && echo ready && exec sleep infinity"]),
            self.root / "holder.out")
        wait_for(self.root / "holder.out", "ready", 10, "the client's mount namespace")
        self.bus = Background(
            self.enter(["dbus-daemon", f"--config-file={self.root / 'bus' / 'bus.conf'}",
                        "--nofork", "--nopidfile"]),
            self.root / "bus.out")
        wait_until(lambda: (self.root / "bus" / "system_bus_socket").exists(), 10,
                   "the lab's system bus did not start")
        if self.resolved:
            self._start_resolver()
        self.polkitd = Background(self.enter([POLKITD]), self.root / "polkitd.out",
                                  env=self.system_environment())
        wait_for(self.root / "polkitd.out", "Acquired the name org.freedesktop.PolicyKit1", 15,
                 "polkitd")
        self.start_service()
        return self

    def _product_folders_script(self):
        """Shell steps that show this object's folders at the product's places, over overlays
        of /run, /var/lib and /var/log whose upper layers are in this object's root."""
        # The named network namespaces stay in view under /run (an overlay shows none of the
        # mounts below its lower folder): the tools that ask which namespace they are in need
        # them.
        netns = self.root / "overlay" / "netns"
        netns.mkdir(parents=True, exist_ok=True)
        steps = [f"mount --rbind /run/netns '{netns}'"]
        for name, lower in (("run", "/run"), ("lib", "/var/lib"), ("log", "/var/log")):
            layer = self.root / "overlay" / name
            for part in ("upper", "work"):
                (layer / part).mkdir(parents=True, exist_ok=True)
            steps.append(f"mount -t overlay overlay -o lowerdir={lower},upperdir='{layer}/upper',"
                         f"workdir='{layer}/work' {lower}")
        steps.append(f"mkdir -p /run/netns && mount --rbind '{netns}' /run/netns")
        for folder in (self.run_dir, self.keys_dir, self.logs_dir):
            folder.mkdir(parents=True, exist_ok=True)
        os.chmod(self.run_dir, 0o755)
        for source, target in ((self.run_dir, "/run/tarvoneth"),
                               (self.keys_dir.parent, "/var/lib/tarvoneth"),
                               (self.logs_dir, "/var/log/tarvoneth")):
            steps.append(f"mkdir -p {target} && mount --bind '{source}' {target}")
        return " && ".join(steps)

    def _resolver_script(self):
        """Shell steps for resolved: a private /run (the named namespaces kept in view, the
        lab's bus as /run/dbus), the stub in /etc/resolv.conf, and resolved's resolvconf where
        wg-quick looks first."""
        keep = self.root / "netns"
        keep.mkdir(exist_ok=True)
        return " && ".join([
            f"mount --rbind /run/netns '{keep}'",
            "mount -t tmpfs -o mode=0755 tmpfs /run",
            f"mkdir -p /run/netns /run/dbus /run/systemd && mount --rbind '{keep}' /run/netns",
            f"mount --bind '{self.root / 'bus'}' /run/dbus",
            f"mount --bind '{self.root / 'etc/resolv.conf'}' /etc/resolv.conf",
            f"mount --bind '{self.resolved / 'usr/bin/resolvectl'}' "
            f"'{self.lab.bin_dir / 'resolvconf'}'"])

    def _start_resolver(self):
        self.resolver = Background(
            self.enter([str(self.resolved / "lib/systemd/systemd-resolved")]),
            self.root / "resolved.out", env=self.system_environment())
        wait_until(lambda: subprocess.run(self.resolvectl("status"), capture_output=True,
                                          env=self.system_environment()).returncode == 0, 15,
                   "systemd-resolved did not start")

    def resolvectl(self, *args):
        """resolvectl with `args`, in the client's namespace (run it with system_environment)."""
        return self.enter([str(self.resolved / "usr/bin/resolvectl"), *args])

    def _write_files(self):
        for folder in ("etc", "polkit/actions", "polkit/rules", "polkit/no-rules", "bus"):
            (self.root / folder).mkdir(parents=True, exist_ok=True)
            os.chmod(self.root / folder, 0o755)
        passwd = pathlib.Path("/etc/passwd").read_text()
        group = pathlib.Path("/etc/group").read_text()
        rule = [f'polkit.addRule(function(action, subject) {{',
                f'  if (action.id != "{ACTION}") {{ return; }}']
        for user in self.users:
            if not user.exists:
                passwd += f"{user.name}:x:{user.uid}:{user.gid}::/nonexistent:/bin/false\n"
                group += f"{user.name}:x:{user.gid}:\n"
            answer = "YES" if user.allowed else "NO"
            rule.append(f'  if (subject.user == "{user.name}") {{ return polkit.Result.{answer}; }}')
        rule.append("});")
        if self.resolved:
            passwd += f"{RESOLVE_USER}:x:{RESOLVE_ID}:{RESOLVE_ID}::/run/systemd:/usr/sbin/nologin\n"
            group += f"{RESOLVE_USER}:x:{RESOLVE_ID}:\n"
            (self.root / "etc/resolv.conf").write_text(STUB_RESOLV_CONF)
        (self.root / "etc/passwd").write_text(passwd)
        (self.root / "etc/group").write_text(group)
        (self.root / "polkit/rules/50-tarvoneth-lab.rules").write_text("\n".join(rule) + "\n")
        shutil.copy(self.lab.source_dir() / "packaging/linux/com.tarvoneth.vpn.policy",
                    self.root / "polkit/actions")
        (self.root / "bus/bus.conf").write_text(f"""<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>{self.bus_address}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
  <policy user="polkitd"><allow own="org.freedesktop.PolicyKit1"/></policy>
  <policy user="{RESOLVE_USER}"><allow own="org.freedesktop.resolve1"/></policy>
  <policy user="root"><allow own="*"/></policy>
</busconfig>
""")
        for folder in ("etc", "polkit", "bus"):
            for path in (self.root / folder).rglob("*"):
                if path.is_file():
                    os.chmod(path, 0o644)

    def _copy_program(self):
        """The window's program folder: the test build of the host and data/, readable by all."""
        self.program.mkdir(mode=0o755)
        shutil.copy2(self.lab.bin_dir / self.window_program, self.program)
        shutil.copytree(self.lab.bin_dir / "data", self.program / "data", symlinks=False)
        for path in [self.program, *self.program.rglob("*")]:
            os.chmod(path, 0o755 if path.is_dir() or os.access(path, os.X_OK) else 0o644)

    def enter(self, argv):
        """`argv` inside the client namespace and its private mounts."""
        return ["nsenter", f"--target={self.holder.pid}", "--mount", "--net", "--"] + list(argv)

    def system_environment(self):
        return {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8",
                "DBUS_SYSTEM_BUS_ADDRESS": self.bus_address}

    def login_manager(self):
        """The login manager's stand-in on this system's bus (started on first use): its
        `prepare_for_sleep(False)` is a resume from sleep to whoever listens."""
        if self.logind is None:
            self.logind = LoginManager(self.bus_address)
        return self.logind

    # --- the service --------------------------------------------------------------------------

    def start_service(self, timeout=30, activated=False):
        """Starts the service; `activated`: as its socket unit does, systemd-socket-activate
        holds the socket and the first connection starts the service on it (the service then
        keeps a connected window's block across its stop)."""
        start = self.service_output.stat().st_size if self.service_output.exists() else 0
        env = self.system_environment()
        env.update({"TARVONETH_TEST_PROGRAM": str(self.lab.bin_dir),
                    "TARVONETH_TEST_RUNTIME": str(self.run_dir),
                    "TARVONETH_TEST_SERVICES": str(self.services_dir),
                    "TARVONETH_TEST_KEY_STORE": str(self.keys_dir),
                    "TARVONETH_TEST_LOGS": str(self.logs_dir)})
        argv = [str(self.lab.bin_dir / self.service_program)]
        if activated:
            # The service passes on only what it is told to; an earlier run's socket goes first.
            # As systemd's, the socket listens and is open to every user (the unit's SocketMode)
            # before a window can see it: made beside, then renamed into place.
            self.socket.unlink(missing_ok=True)
            staging = self.socket.with_name(self.socket.name + ".activated")
            staging.unlink(missing_ok=True)
            argv = (["systemd-socket-activate", "-l", str(staging)] +
                    [f"--setenv={name}" for name in env] + argv)
        self.service = Background(self.enter(argv), self.service_output, env=env)
        if activated:
            wait_until(lambda: b"Listening on" in self.service_output.read_bytes()[start:],
                       timeout, "the service's socket did not appear")
            os.chmod(staging, 0o666)
            staging.rename(self.socket)
        else:
            wait_for(self.service_output, "tarvonethd: listening on", timeout, "the VPN service",
                     since=start)

    def stop_service(self, number=signal.SIGTERM, timeout=60):
        """Signals the service; for a stop, waits for its exit. Its exit code, or None."""
        if self.service is None:
            return None
        self.service.signal(number)
        code = self.service.wait(timeout)
        self.service = None
        return code

    def service_lines(self):
        try:
            return self.service_output.read_text(errors="replace").splitlines()
        except FileNotFoundError:
            return []

    def day_logs(self):
        return sorted(self.logs_dir.glob("*.log"))

    # --- windows ------------------------------------------------------------------------------

    def home_of(self, user, name):
        """A home and runtime folder of the user's own, under the window's work folder."""
        base = self.root / "users" / name
        home, runtime = base / "home", base / "runtime"
        for folder in (base.parent, base):
            folder.mkdir(exist_ok=True)
            os.chmod(folder, 0o755)
        for folder in (home, runtime):
            folder.mkdir(exist_ok=True)
            os.chmod(folder, 0o700)
            if user is not None:
                os.chown(folder, user.uid, user.gid)
        return home, runtime

    def run_window(self, user, env, output, cwd):
        """The window's program as `user` (None: root), in the client's namespace."""
        argv = [str(self.program / self.window_program)]
        if user is not None:
            self.check_readable(user)
            argv = self.as_user(user, argv)
        env = dict(env, TARVONETH_TEST_PROGRAM=str(self.program),
                   TARVONETH_TEST_AGENT_SOCKET=str(self.socket))
        return Background(self.enter(argv), output, env=env, cwd=cwd)

    @staticmethod
    def as_user(user, argv):
        return ["setpriv", f"--reuid={user.uid}", f"--regid={user.gid}", "--init-groups",
                "--"] + list(argv)

    def check_readable(self, user):
        """Fails early, naming the folder, when the user cannot reach what the window needs."""
        needs = [("-x", self.program / self.window_program),
                 ("-r", self.program / "data" / "app.so"),
                 ("-x", self.run_dir)]
        for test, path in needs:
            result = subprocess.run(self.enter(self.as_user(user, ["test", test, str(path)])))
            if result.returncode != 0:
                raise RuntimeError(f"{user.name} cannot reach {path}: every folder on the way must "
                                   f"be readable by others (the window runs as that user)")

    # --- tear-down ----------------------------------------------------------------------------

    def close(self):
        """Stops the service (which takes a tunnel down), polkitd, the bus and the namespace."""
        if self.service is not None and self.service.running():
            self.stop_service()
        if self.logind is not None:
            self.logind.close()
            self.logind = None
        for process in (self.polkitd, self.resolver, self.bus, self.holder):
            if process is not None:
                process.stop()
        self.polkitd = self.resolver = self.bus = self.holder = None
        shutil.rmtree(self.root, ignore_errors=True)


def unpack_resolved(folder):
    """systemd-resolved's package, as scripts/setup downloads it, unpacked into `folder`."""
    debs = sorted((pathlib.Path(__file__).resolve().parents[2] / "third_party/debs/lab")
                  .glob("systemd-resolved_*.deb"))
    if not debs:
        raise RuntimeError("no systemd-resolved package in third_party/debs/lab: run "
                           "scripts/setup")
    folder = pathlib.Path(folder)
    subprocess.run(["dpkg-deb", "-x", str(debs[-1]), str(folder)], check=True)
    return folder


def wait_for(path, text, timeout, what, since=0):
    def said():
        try:
            return text.encode() in path.read_bytes()[since:]
        except FileNotFoundError:
            return False
    try:
        wait_until(said, timeout, "")
    except TimeoutError:
        tail = path.read_text(errors="replace")[since:][-2000:] if path.exists() else ""
        raise TimeoutError(f"{what} did not start within {timeout} s:\n{tail}") from None
