"""The demo's network: two namespaces that the lab makes and removes, and nothing outside them.

"srv" holds two WireGuard servers (wireguard-go, each with its own key and port) and the demo
controller over HTTPS, which also serves the probe page on the servers' tunnel address: that
address is routed only through a tunnel, so the probe answers only through one. A DNS server on
the same address answers the service's checks through a tunnel. "cli" is where the client runs;
its host names come from /etc/netns/<cli>/hosts and its CA bundle from /etc/netns/<cli>/ssl,
which `ip netns exec` shows it as /etc/hosts and /etc/ssl.

srv also holds an "outside" host, apart from the endpoint and the controller, that stands for
the rest of the network: an IPv4 and an IPv6 address with TCP, UDP and DNS services. cli has a
default route of each family over the link, as a machine on a network has: a tunnel for IPv4
takes the IPv4 one over and leaves IPv6 alone. srv refuses what arrives over the link for the
tunnel's addresses, which only a tunnel reaches. Counters in srv count every packet that arrives
for the outside host, by any way, so a test sees what got through.
"""

import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys

from polling import wait_until
from processes import Background, run, capture

CONTROLLER_HOST = "controller.tarvoneth.test"
PROBE_HOST = "probe.tarvoneth.test"
SERVER_ADDRESS = "192.0.2.1"  # srv's end of the link: the controller and the WireGuard ports
CLIENT_ADDRESS = "192.0.2.2"
TUNNEL_SERVER_ADDRESS = "10.77.0.1"  # on both WireGuard interfaces; the probe page's address
ADDRESS_POOL = "10.77.0.0/24"
# The link's IPv6 ends (unique local addresses) and the outside host's own addresses.
SERVER_ADDRESS6 = "fd77:7e57:1::1"
CLIENT_ADDRESS6 = "fd77:7e57:1::2"
OUTSIDE_ADDRESS = "198.51.100.1"
OUTSIDE_ADDRESS6 = "fd77:7e57:2::1"
LAB_TABLE = "lab"  # family inet, in srv: the counters and the tunnel-only refusal
TUNNEL_DNS_COUNTER = "tunnel_dns"  # in LAB_TABLE: DNS queries to the tunnel's DNS server
# In LAB_TABLE: what arrives over the link from cli, outside any tunnel, for name lookups: DNS
# to any address, and LLMNR.
LINK_COUNTERS = {"link_dns": "th dport 53", "link_llmnr": "udp dport 5355"}
# The client tunnel's firewall mark, which wg-quick takes as its routing table's number too.
TUNNEL_TABLE = 29814


class WireGuardServer:
    """One server of the list: a wireguard-go interface in srv."""

    def __init__(self, idx, name, country, interface, port):
        self.idx = idx
        self.name = name
        self.country = country
        self.interface = interface
        self.port = port
        self.public_key = ""
        self.process = None
        self.paused = False

    def record(self, status):
        return {
            "idx": self.idx,
            "server_name": self.name,
            "country_code": self.country,
            "public_ip": SERVER_ADDRESS,
            "dns": TUNNEL_SERVER_ADDRESS,
            "port": self.port,
            "public_key": self.public_key,
            "server_status": status,
            "interface": self.interface,
        }


class Lab:
    """Makes the namespaces, servers and controller on `start()`, removes all of it on `close()`.

    `tag` makes the machine-wide names unique (interfaces share /run/wireguard across namespaces).
    """

    def __init__(self, build_dir, work_dir, srv="srv", cli="cli", tag="demo"):
        self.build_dir = pathlib.Path(build_dir).resolve()
        self.bin_dir = self.build_dir / "bin"
        self.work_dir = pathlib.Path(work_dir)
        self.srv = srv
        self.cli = cli
        self.veth_srv = f"trv{tag}s"[:15]
        self.veth_cli = f"trv{tag}c"[:15]
        self.servers = [
            WireGuardServer("1", "Seoul", "kr", f"trv{tag}a"[:15], 51820),
            WireGuardServer("2", "Tokyo", "jp", f"trv{tag}b"[:15], 51821),
        ]
        self.controller = None
        self.outside = None
        self.controller_output = self.work_dir / "controller.out"
        self.certificates = self.work_dir / "certificates"
        self._made_namespaces = []

    # --- set-up -------------------------------------------------------------------------------

    def start(self, controller=True, faults=None, version=None):
        self.work_dir.mkdir(parents=True, exist_ok=True)
        os.chmod(self.work_dir, 0o700)
        self._remove_leftovers()
        for name in (self.srv, self.cli):
            run(["ip", "netns", "add", name])
            self._made_namespaces.append(name)
            run(["ip", "-n", name, "link", "set", "lo", "up"])
        run(["ip", "link", "add", self.veth_srv, "netns", self.srv, "type", "veth",
             "peer", "name", self.veth_cli, "netns", self.cli])
        run(["ip", "-n", self.srv, "addr", "add", SERVER_ADDRESS + "/24", "dev", self.veth_srv])
        run(["ip", "-n", self.cli, "addr", "add", CLIENT_ADDRESS + "/24", "dev", self.veth_cli])
        run(["ip", "-n", self.srv, "link", "set", self.veth_srv, "up"])
        run(["ip", "-n", self.cli, "link", "set", self.veth_cli, "up"])
        for server in self.servers:
            self._start_wireguard(server)
        self._start_outside()
        self._make_certificates()
        self._write_client_etc()
        if controller:
            self.start_controller(faults, version=version)
        return self

    def _start_wireguard(self, server):
        key_file = self.work_dir / f"{server.interface}.key"
        fd = os.open(key_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_NOFOLLOW, 0o600)
        with os.fdopen(fd, "w") as out:
            out.write(capture(["wg", "genkey"]))
        server.public_key = capture(["wg", "pubkey"], input_text=key_file.read_text()).strip()
        # -f keeps it in the foreground, as our child: it goes when the lab goes.
        server.process = Background(
            ["ip", "netns", "exec", self.srv, "wireguard-go", "-f", server.interface],
            self.work_dir / f"{server.interface}.out")
        socket = pathlib.Path("/run/wireguard") / f"{server.interface}.sock"
        wait_until(socket.exists, 10, f"wireguard-go made no {socket}")
        in_srv = ["ip", "netns", "exec", self.srv]
        run(in_srv + ["wg", "set", server.interface, "private-key", str(key_file),
                      "listen-port", str(server.port)])
        key_file.unlink()
        # A host address only: the controller routes each granted address to its server.
        run(["ip", "-n", self.srv, "addr", "add", TUNNEL_SERVER_ADDRESS + "/32",
             "dev", server.interface])
        run(["ip", "-n", self.srv, "link", "set", server.interface, "up"])

    def _start_outside(self):
        """The outside host, its route from cli, the counters and the DNS servers."""
        # nodad: the addresses work at once, with no duplicate detection to wait for.
        for namespace, interface, address in ((self.srv, self.veth_srv, SERVER_ADDRESS6),
                                              (self.cli, self.veth_cli, CLIENT_ADDRESS6)):
            run(["ip", "-n", namespace, "addr", "add", address + "/64", "dev", interface,
                 "nodad"])
        # Host addresses on srv's loopback (machines without the dummy link type have one too).
        run(["ip", "-n", self.srv, "addr", "add", OUTSIDE_ADDRESS + "/32", "dev", "lo"])
        run(["ip", "-n", self.srv, "addr", "add", OUTSIDE_ADDRESS6 + "/128", "dev", "lo",
             "nodad"])
        run(["ip", "-n", self.cli, "route", "add", "default", "via", SERVER_ADDRESS])
        run(["ip", "-n", self.cli, "-6", "route", "add", "default", "via", SERVER_ADDRESS6])
        run(self.in_srv(["nft", "-f", "-"]), input_text=self._lab_rules())
        output = self.work_dir / "outside.out"
        self.outside = Background(
            self.in_srv([sys.executable, str(pathlib.Path(__file__).with_name("outside_host.py")),
                         "serve", "--address", OUTSIDE_ADDRESS, "--address", OUTSIDE_ADDRESS6,
                         # Public DNS has no `lan`: a LAN's own names do not exist there.
                         "--dns", TUNNEL_SERVER_ADDRESS, "--nxdomain", "lan"]),
            output)
        wait_until(lambda: b"ready" in output.read_bytes(), 10,
                   "the outside host's services did not start")

    def _lab_rules(self):
        """srv's own rules: one named counter per family and kind of packet that arrives for the
        outside host (`ip_tcp`, `ip_udp` (not DNS), `ip_dns`, `ip_all`, the same with `ip6_`),
        and the refusal of the tunnel's addresses over the link (quick, so a check without a
        tunnel fails at once)."""
        counters, rules = [], []
        for family, address in (("ip", OUTSIDE_ADDRESS), ("ip6", OUTSIDE_ADDRESS6)):
            match = f"{family} daddr {address}"
            for kind, test in (("tcp", "meta l4proto tcp"), ("dns", "udp dport 53"),
                               ("udp", "udp dport != 53"), ("all", "")):
                counters.append(f"  counter {family}_{kind} {{}}")
                rules.append(f"    {match} {test} counter name {family}_{kind}")
        # The service's health checks ask the tunnel's DNS server, which only a tunnel reaches.
        counters.append(f"  counter {TUNNEL_DNS_COUNTER} {{}}")
        rules.append(f"    ip daddr {TUNNEL_SERVER_ADDRESS} udp dport 53 "
                     f"counter name {TUNNEL_DNS_COUNTER}")
        for name, test in LINK_COUNTERS.items():
            counters.append(f"  counter {name} {{}}")
            rules.append(f'    iifname "{self.veth_srv}" {test} counter name {name}')
        return "\n".join([f"table inet {LAB_TABLE} {{", *counters,
                          "  chain arrivals {",
                          "    type filter hook prerouting priority -300; policy accept;",
                          *rules, "  }",
                          "  chain tunnel_only {",
                          "    type filter hook input priority 0; policy accept;",
                          f'    iifname "{self.veth_srv}" ip daddr {ADDRESS_POOL} '
                          "reject with icmpx type admin-prohibited", "  }", "}", ""])

    def _make_certificates(self):
        run([str(self.source_dir() / "tools/demo_controller/make_certificates"),
             str(self.certificates), CONTROLLER_HOST, PROBE_HOST])

    def _write_client_etc(self):
        etc = self.client_etc()
        if etc.exists():
            shutil.rmtree(etc)
        (etc / "ssl/certs").mkdir(parents=True)
        (etc / "hosts").write_text(
            "127.0.0.1 localhost\n"
            f"{SERVER_ADDRESS} {CONTROLLER_HOST}\n"
            f"{TUNNEL_SERVER_ADDRESS} {PROBE_HOST}\n")
        # The namespace's /etc/ssl: the demo CA as the only trusted root, both as the bundle
        # (what curl reads) and under its subject hash (how OpenSSL and Qt look one up).
        ca = (self.certificates / "ca.crt").read_text()
        certs = etc / "ssl/certs"
        (certs / "ca-certificates.crt").write_text(ca)
        (certs / "tarvoneth-demo-ca.pem").write_text(ca)
        subject_hash = capture(["openssl", "x509", "-hash", "-noout",
                                "-in", str(self.certificates / "ca.crt")]).strip()
        os.symlink("tarvoneth-demo-ca.pem", certs / f"{subject_hash}.0")
        if pathlib.Path("/etc/ssl/openssl.cnf").exists():
            shutil.copy("/etc/ssl/openssl.cnf", etc / "ssl/openssl.cnf")

    def start_controller(self, faults=None, status=(4, 2), version=None, generated_servers=0):
        """`generated_servers` adds that many servers over the flags' countries, each on the first
        or the second real server in turn (a provider's long list)."""
        config = {
            "listen": "0.0.0.0:443",
            "certificate": str(self.certificates / "server.crt"),
            "private_key": str(self.certificates / "server.key"),
            "lease_file": str(self.work_dir / "leases.json"),
            "address_pool": ADDRESS_POOL,
            "wg_program": "wg",
            "ip_program": "ip",
            "servers": [s.record(st) for s, st in zip(self.servers, status)],
        }
        if faults:
            config["faults"] = faults
        if generated_servers:
            config["generated_servers"] = generated_servers
        if version:
            config["version"] = version  # what the controller announces as the latest client
        config_file = self.work_dir / "controller.json"
        config_file.write_text(json.dumps(config, indent=2))
        # The output file is appended to across restarts: only what this start writes counts.
        start = self.controller_output.stat().st_size if self.controller_output.exists() else 0
        self.controller = Background(
            ["ip", "netns", "exec", self.srv, str(self.bin_dir / "demo_controller"),
             "--config", str(config_file)],
            self.controller_output)
        wait_until(lambda: b"listening on" in self.controller_output.read_bytes()[start:], 10,
                   "the demo controller did not start")

    def stop_controller(self):
        if self.controller:
            self.controller.stop()
            self.controller = None

    def route_probe_directly(self):
        """Lets the probe page's address be reached from cli straight over the link (by cli's
        default route), as a tunnel would carry it: for a client that cannot bring a WireGuard
        tunnel up (Wine runs none)."""
        run(self.in_srv(["nft", "flush", "chain", "inet", LAB_TABLE, "tunnel_only"]))

    # --- what the lab shows -------------------------------------------------------------------

    @staticmethod
    def source_dir():
        return pathlib.Path(__file__).resolve().parents[2]

    def client_etc(self):
        return pathlib.Path("/etc/netns") / self.cli

    def in_cli(self, argv):
        return ["ip", "netns", "exec", self.cli] + list(argv)

    def in_srv(self, argv):
        return ["ip", "netns", "exec", self.srv] + list(argv)

    def probe(self, timeout=10):
        """An HTTPS request from cli to the probe host: (status, remote address) or (0, error)."""
        result = subprocess.run(
            self.in_cli(["curl", "-sS", "-o", "/dev/null", "--max-time", str(timeout),
                         "-w", "%{http_code} %{remote_ip}", f"https://{PROBE_HOST}/"]),
            capture_output=True, text=True)
        if result.returncode != 0:
            return 0, result.stderr.strip()
        code, _, address = result.stdout.partition(" ")
        return int(code), address

    def outside_packets(self):
        """How many packets have arrived for the outside host, by counter name (see
        `_lab_rules`): from cli by any way, the link or a tunnel."""
        counted = self._lab_counters()
        for name in (TUNNEL_DNS_COUNTER, *LINK_COUNTERS):
            counted.pop(name)
        return counted

    def link_lookups(self):
        """Name lookups that arrived over the link from cli, outside any tunnel, by kind
        (`LINK_COUNTERS`)."""
        counted = self._lab_counters()
        return {name: counted[name] for name in LINK_COUNTERS}

    def tunnel_dns_queries(self):
        """How many DNS queries have arrived for the tunnel's DNS server (through a tunnel)."""
        return self._lab_counters()[TUNNEL_DNS_COUNTER]

    def _lab_counters(self):
        listed = json.loads(capture(self.in_srv(["nft", "-j", "list", "counters", "table",
                                                 "inet", LAB_TABLE])))
        return {item["counter"]["name"]: item["counter"]["packets"]
                for item in listed["nftables"] if "counter" in item}

    def reach(self, kind, address, timeout=3):
        """Whether a `kind` ("tcp", "udp", "dns") service on `address` answers cli."""
        return self.reach_outcome(kind, address, timeout) == "answered"

    def reach_outcome(self, kind, address, timeout=3, name=None):
        """How a `kind` service on `address` meets cli: "answered", "refused" (at once) or
        "no answer"; a DNS server is asked for `name` when given."""
        script = pathlib.Path(__file__).with_name("outside_host.py")
        result = subprocess.run(
            self.in_cli([sys.executable, str(script), "reach", kind, address,
                         "--timeout", str(timeout), *(["--name", name] if name else [])]),
            capture_output=True)
        return {0: "answered", 2: "refused"}.get(result.returncode, "no answer")

    def wireguard_peers(self, server):
        """Each peer of a server: {public key: (latest handshake, received, sent)}."""
        dump = capture(self.in_srv(["wg", "show", server.interface, "dump"]))
        peers = {}
        for line in dump.splitlines()[1:]:
            fields = line.split("\t")
            peers[fields[0]] = (int(fields[4]), int(fields[5]), int(fields[6]))
        return peers

    def client_links(self):
        """The names of cli's network interfaces."""
        out = capture(["ip", "-n", self.cli, "-o", "link", "show"])
        return sorted(line.split(":")[1].strip().split("@")[0] for line in out.splitlines())

    def client_tunnel_links(self):
        return [name for name in self.client_links() if name not in ("lo", self.veth_cli)]

    # --- faults -------------------------------------------------------------------------------

    def pause_server(self, server):
        """Stops a WireGuard server's wireguard-go (SIGSTOP): its peers hear nothing from it."""
        os.kill(server.process.pid, signal.SIGSTOP)
        server.paused = True

    def resume_server(self, server):
        os.kill(server.process.pid, signal.SIGCONT)
        server.paused = False

    def client_tunnel_name(self):
        """The name of cli's tunnel interface, which the client names for cli's namespace."""
        inode = os.stat(pathlib.Path("/run/netns") / self.cli).st_ino
        return f"trv{inode & 0xffffffff:08x}"

    def client_control_socket(self):
        """wireguard-go's control socket for cli's tunnel."""
        return pathlib.Path("/run/wireguard") / f"{self.client_tunnel_name()}.sock"

    def leave_kernel_like_tunnel(self):
        """Leaves in cli what a kernel tunnel whose take-down never ran leaves behind: its
        interface, wg-quick's rules and table for it and wg-quick's nft table. The interface is a
        persistent TUN device, which outlives every program as a kernel WireGuard interface does
        (this machine's kernel cannot make one of those)."""
        name, table = self.client_tunnel_name(), str(TUNNEL_TABLE)
        run(self.in_cli(["ip", "tuntap", "add", "dev", name, "mode", "tun"]))
        run(self.in_cli(["ip", "link", "set", name, "up"]))
        for family in ("-4", "-6"):
            run(self.in_cli(["ip", family, "rule", "add", "not", "fwmark", table,
                             "table", table]))
            run(self.in_cli(["ip", family, "rule", "add", "table", "main",
                             "suppress_prefixlength", "0"]))
        run(self.in_cli(["ip", "-4", "route", "add", "default", "dev", name, "table", table]))
        run(self.in_cli(["nft", "-f", "-"]),
            input_text=f"table ip wg-quick-{name} {{\n  chain preraw {{\n"
                       "    type filter hook prerouting priority -300; policy accept;\n"
                       "  }\n}\n")

    def hide_client_control_socket(self):
        """Moves the control socket of cli's tunnel into the lab's folder: the tunnel then looks
        like a kernel interface, which has none (this machine's kernel cannot make one). The
        tunnel itself goes on; the socket is not put back (a new tunnel makes its own)."""
        shutil.move(self.client_control_socket(), self.work_dir / "hidden-control.sock")

    def kill_tunnel_program(self):
        """Kills cli's tunnel service program (TRVPNCmd); the number killed."""
        return self._kill_in_cli(lambda argv: pathlib.Path(argv[0]).name == "TRVPNCmd")

    def kill_client_wireguard(self):
        """Kills the client tunnel's wireguard-go in cli, which takes its interface with it."""
        return self._kill_in_cli(lambda argv: pathlib.Path(argv[0]).name == "wireguard-go")

    def _kill_in_cli(self, wanted):
        killed = 0
        for pid in capture(["ip", "netns", "pids", self.cli]).split():
            try:
                argv = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
                if wanted([part.decode(errors="replace") for part in argv]):
                    os.kill(int(pid), signal.SIGKILL)
                    killed += 1
            except (FileNotFoundError, ProcessLookupError):
                pass
        return killed

    # --- tear-down ----------------------------------------------------------------------------

    def close(self):
        """Removes everything the lab made; safe to call more than once and after a failure."""
        self.stop_controller()
        for name in self._made_namespaces:
            remove_namespace(name)
        self._made_namespaces = []
        if self.outside:
            self.outside.stop()
            self.outside = None
        for server in self.servers:
            if server.process:
                if server.paused:
                    self.resume_server(server)
                server.process.stop()
                server.process = None
            remove_quietly(pathlib.Path("/run/wireguard") / f"{server.interface}.sock")
        if self.client_etc().exists():
            shutil.rmtree(self.client_etc(), ignore_errors=True)

    def _remove_leftovers(self):
        # An earlier run that was killed outright (SIGKILL, power loss) left its namespaces.
        listed = capture(["ip", "netns", "list"])
        names = {line.split(" ")[0] for line in listed.splitlines()}
        for name in (self.srv, self.cli):
            if name in names:
                remove_namespace(name)
        for server in self.servers:
            remove_quietly(pathlib.Path("/run/wireguard") / f"{server.interface}.sock")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def remove_namespace(name):
    """Kills what runs in a namespace (its tunnels' wireguard-go included) and removes it."""
    try:
        # A client tunnel's interface is named for its namespace, and its socket in the
        # machine-wide /run/wireguard outlives a killed wireguard-go.
        inode = os.stat(pathlib.Path("/run/netns") / name).st_ino
        remove_quietly(pathlib.Path("/run/wireguard") / f"trv{inode & 0xffffffff:08x}.sock")
    except FileNotFoundError:
        pass
    pids = subprocess.run(["ip", "netns", "pids", name], capture_output=True, text=True).stdout
    for pid in pids.split():
        try:
            os.kill(int(pid), signal.SIGKILL)
        except (ProcessLookupError, ValueError):
            pass
    subprocess.run(["ip", "netns", "del", name], capture_output=True)
    shutil.rmtree(pathlib.Path("/etc/netns") / name, ignore_errors=True)


def remove_quietly(path):
    try:
        path.unlink()
    except FileNotFoundError:
        pass


