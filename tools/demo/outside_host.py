"""Small network services for the lab and the checks that reach them, with nothing but sockets.

`serve` runs in the server namespace (or the lab's LAN): on each --address a TCP listener, a
UDP echo and a DNS server on port 53 (--dns adds addresses with a DNS server only, such as the
tunnel's). The DNS server answers every A question with --answer (OUTSIDE_ANSWER unless given)
and any other question with no record: a valid answer is all its askers need. A name under a
--nxdomain domain does not exist (as a public resolver answers for `lan`, which no one has
registered). It prints "ready" once every socket listens.

`reach` runs in the client namespace and exits 0 when the service answered within --timeout, 2
when the way to it was refused at once (a TCP reset, an ICMP error), 1 otherwise (no answer); a
DNS server answers with any response to the question for --name:
    outside_host.py reach tcp|udp|dns ADDRESS [--timeout SECONDS] [--name NAME]
"""

import argparse
import errno
import ipaddress
import os
import socket
import struct
import sys
import threading

TCP_PORT = 7  # echo
UDP_PORT = 7
DNS_PORT = 53
OUTSIDE_ANSWER = "198.51.100.53"
GREETING = b"outside\n"


def _family(address):
    return socket.AF_INET6 if ipaddress.ip_address(address).version == 6 else socket.AF_INET


# --- the services ---------------------------------------------------------------------------

def _serve_tcp(listener):
    while True:
        connection, _ = listener.accept()
        with connection:
            try:
                connection.sendall(GREETING)
            except OSError:
                pass


def _serve_udp(sock, answer):
    while True:
        data, peer = sock.recvfrom(4096)
        reply = answer(data)
        if reply:
            try:
                sock.sendto(reply, peer)
            except OSError:
                pass


def dns_answer(query, address=OUTSIDE_ANSWER, missing=()):
    """The answer to a DNS query: the question echoed, an A record of `address` for an A
    question, or "no such name" for a name under one of the domains `missing`."""
    if len(query) < 12:
        return None
    ident, flags, questions = struct.unpack("!HHH", query[:6])
    if flags & 0x8000 or questions != 1:
        return None
    end, labels = 12, []
    while end < len(query) and query[end] != 0:
        labels.append(query[end + 1:end + 1 + query[end]].decode("ascii", "replace").lower())
        end += 1 + query[end]
    end += 5  # the root label, QTYPE and QCLASS
    if end > len(query):
        return None
    question = query[12:end]
    qtype = struct.unpack("!H", question[-4:-2])[0]
    name = ".".join(labels)
    exists = not any(name == domain or name.endswith("." + domain) for domain in missing)
    answers = b""
    if qtype == 1 and exists:
        answers = (b"\xc0\x0c" + struct.pack("!HHIH", 1, 1, 60, 4) +
                   socket.inet_aton(address))
    # A response, recursion desired and available, no error (or no such name).
    header = struct.pack("!HHHHHH", ident, 0x8180 if exists else 0x8183, 1,
                         1 if answers else 0, 0, 0)
    return header + question + answers


def _bound(address, kind, port):
    sock = socket.socket(_family(address), kind)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind((address, port))
    if kind == socket.SOCK_STREAM:
        sock.listen(16)
    return sock


def serve(addresses, dns_addresses, answer=OUTSIDE_ANSWER, missing=()):
    workers = []
    for address in addresses:
        workers.append((_serve_tcp, (_bound(address, socket.SOCK_STREAM, TCP_PORT),)))
        workers.append((_serve_udp, (_bound(address, socket.SOCK_DGRAM, UDP_PORT), bytes)))
    for address in list(addresses) + list(dns_addresses):
        workers.append((_serve_udp, (_bound(address, socket.SOCK_DGRAM, DNS_PORT),
                                     lambda query: dns_answer(query, answer, missing))))
    for target, args in workers:
        threading.Thread(target=target, args=args, daemon=True).start()
    print("ready", flush=True)
    threading.Event().wait()


# --- the checks -----------------------------------------------------------------------------

def dns_query(ident, name="outside.tarvoneth.test"):
    labels = b"".join(bytes([len(p)]) + p.encode() for p in name.split("."))
    return struct.pack("!HHHHHH", ident, 0x0100, 1, 0, 0, 0) + labels + b"\0" + \
        struct.pack("!HH", 1, 1)


REFUSALS = (errno.ECONNREFUSED, errno.EHOSTUNREACH, errno.ENETUNREACH, errno.EPERM,
            errno.EACCES)


def reach(kind, address, timeout, name=None):
    """How the service of `kind` on `address` met the check: "answered", "refused" (the way
    was closed at once) or "no answer"."""
    try:
        return "answered" if _ask(kind, address, timeout, name) else "no answer"
    except OSError as error:
        return "refused" if error.errno in REFUSALS else "no answer"


def _ask(kind, address, timeout, name):
    family = _family(address)
    try:
        if kind == "tcp":
            with socket.create_connection((address, TCP_PORT), timeout=timeout) as connection:
                return connection.recv(64) == GREETING
        with socket.socket(family, socket.SOCK_DGRAM) as sock:
            sock.settimeout(timeout)
            # Connected, so that a refusal (ICMP) ends the wait at once.
            if kind == "udp":
                payload = os.urandom(8)
                sock.connect((address, UDP_PORT))
                sock.send(payload)
                return sock.recv(64) == payload
            ident = int.from_bytes(os.urandom(2), "big")
            sock.connect((address, DNS_PORT))
            sock.send(dns_query(ident, name) if name else dns_query(ident))
            answer = sock.recv(512)
            # A response to this query, with or without the name.
            return len(answer) >= 12 and struct.unpack("!H", answer[:2])[0] == ident and \
                answer[2] & 0x80 != 0
    except socket.timeout:
        return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    serving = commands.add_parser("serve")
    serving.add_argument("--address", action="append", default=[])
    serving.add_argument("--dns", action="append", default=[])
    serving.add_argument("--answer", default=OUTSIDE_ANSWER)
    serving.add_argument("--nxdomain", action="append", default=[])
    reaching = commands.add_parser("reach")
    reaching.add_argument("kind", choices=["tcp", "udp", "dns"])
    reaching.add_argument("address")
    reaching.add_argument("--timeout", type=float, default=3)
    reaching.add_argument("--name")
    args = parser.parse_args()
    if args.command == "serve":
        serve(args.address, args.dns, args.answer, [d.lower() for d in args.nxdomain])
        return 0
    return {"answered": 0, "no answer": 1, "refused": 2}[reach(args.kind, args.address,
                                                                args.timeout, args.name)]


if __name__ == "__main__":
    sys.exit(main())
