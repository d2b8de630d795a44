"""A stand-in for the login manager on the lab's private system bus: it owns
org.freedesktop.login1 and sends PrepareForSleep, as the real one does around a suspend.

It speaks the D-Bus wire protocol itself over the bus's unix socket (a few messages with simple
arguments), so the lab needs no D-Bus library for Python. Method calls to it get an error back,
so that a caller of the real manager's methods is not left waiting.
"""

import os
import socket
import struct
import threading

NAME = "org.freedesktop.login1"
PATH = "/org/freedesktop/login1"
INTERFACE = "org.freedesktop.login1.Manager"

_METHOD_CALL, _METHOD_RETURN, _ERROR, _SIGNAL = 1, 2, 3, 4
_PATH, _INTERFACE, _MEMBER, _ERROR_NAME, _REPLY_SERIAL, _DESTINATION, _SENDER, _SIGNATURE = \
    1, 2, 3, 4, 5, 6, 7, 8
_FIELD_TYPES = {_PATH: "o", _INTERFACE: "s", _MEMBER: "s", _ERROR_NAME: "s", _REPLY_SERIAL: "u",
                _DESTINATION: "s", _SENDER: "s", _SIGNATURE: "g"}


class _Writer:
    """Little-endian marshalling of the few types these messages use."""

    def __init__(self):
        self.data = bytearray()

    def align(self, n):
        self.data += b"\0" * (-len(self.data) % n)

    def byte(self, value):
        self.data.append(value)

    def uint32(self, value):
        self.align(4)
        self.data += struct.pack("<I", value)

    def string(self, value):
        encoded = value.encode()
        self.uint32(len(encoded))
        self.data += encoded + b"\0"

    def signature(self, value):
        self.byte(len(value))
        self.data += value.encode() + b"\0"

    def value(self, kind, value):
        if kind in "os":
            self.string(value)
        elif kind == "g":
            self.signature(value)
        elif kind in "ub":
            self.uint32(int(value))
        else:
            raise ValueError(f"cannot write a D-Bus {kind!r}")


def _message(kind, serial, fields, signature="", args=()):
    body = _Writer()
    for code, value in zip(signature, args):
        body.value(code, value)
    if signature:
        fields = {**fields, _SIGNATURE: signature}
    header = _Writer()
    header.data += struct.pack("<cBBBII", b"l", kind, 0, 1, len(body.data), serial)
    array = _Writer()
    for code, value in sorted(fields.items()):
        array.align(8)
        array.byte(code)
        array.signature(_FIELD_TYPES[code])
        array.value(_FIELD_TYPES[code], value)
    # The array's length counts from its first element, which is aligned to 8 (at offset 16).
    header.uint32(len(array.data))
    header.data += array.data
    header.align(8)
    return bytes(header.data + body.data)


def _fields(header):
    """The header fields of a little-endian message's header bytes (after the fixed 16)."""
    fields, offset = {}, 16
    end = 16 + struct.unpack_from("<I", header, 12)[0]
    while offset < end:
        offset += -offset % 8
        code = header[offset]
        length = header[offset + 1]
        kind = header[offset + 2:offset + 2 + length].decode()
        offset += 3 + length
        if kind in "os":
            offset += -offset % 4
            size = struct.unpack_from("<I", header, offset)[0]
            fields[code] = header[offset + 4:offset + 4 + size].decode()
            offset += 5 + size
        elif kind == "g":
            size = header[offset]
            fields[code] = header[offset + 1:offset + 1 + size].decode()
            offset += 2 + size
        elif kind == "u":
            offset += -offset % 4
            fields[code] = struct.unpack_from("<I", header, offset)[0]
            offset += 4
        else:
            raise ValueError(f"unexpected header field type {kind!r}")
    return fields


class LoginManager:
    """Owns org.freedesktop.login1 on the bus at `address` ("unix:path=…") until `close()`."""

    def __init__(self, address):
        if not address.startswith("unix:path="):
            raise ValueError(f"not a unix:path= bus address: {address}")
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(address[len("unix:path="):])
        self.serial = 0
        self.lock = threading.Lock()
        self.replies = {}
        self.replied = threading.Condition(self.lock)
        self._authenticate()
        self.reader = threading.Thread(target=self._read_messages, daemon=True)
        self.reader.start()
        self.unique_name = self._call("Hello", "", ())[1][0]
        kind, answer = self._call("RequestName", "su", (NAME, 4))  # 4: do not queue
        if kind != _METHOD_RETURN or answer[0] != 1:  # 1: the primary owner
            raise RuntimeError(f"could not own {NAME} on the bus: {answer}")

    def _authenticate(self):
        self.sock.sendall(b"\0AUTH EXTERNAL " + str(os.geteuid()).encode().hex().encode() +
                          b"\r\n")
        answer = b""
        while not answer.endswith(b"\r\n"):
            chunk = self.sock.recv(256)
            if not chunk:
                raise RuntimeError("the bus closed the connection while authenticating")
            answer += chunk
        if not answer.startswith(b"OK "):
            raise RuntimeError(f"the bus refused us: {answer!r}")
        self.sock.sendall(b"BEGIN\r\n")

    def _send(self, kind, fields, signature="", args=()):
        with self.lock:
            self.serial += 1
            serial = self.serial
            self.sock.sendall(_message(kind, serial, fields, signature, args))
        return serial

    def _call(self, member, signature, args, timeout=10):
        serial = self._send(_METHOD_CALL, {_PATH: "/org/freedesktop/DBus",
                                           _INTERFACE: "org.freedesktop.DBus",
                                           _MEMBER: member,
                                           _DESTINATION: "org.freedesktop.DBus"},
                            signature, args)
        with self.replied:
            if not self.replied.wait_for(lambda: serial in self.replies, timeout):
                raise TimeoutError(f"the bus did not answer {member}")
            return self.replies.pop(serial)

    def _receive(self, size):
        data = b""
        while len(data) < size:
            chunk = self.sock.recv(size - len(data))
            if not chunk:
                raise EOFError
            data += chunk
        return data

    def _read_messages(self):
        try:
            while True:
                fixed = self._receive(16)
                if fixed[:1] != b"l":
                    return  # only little-endian peers are expected on the lab's bus
                body_length, _, fields_length = struct.unpack_from("<III", fixed, 4)
                header = fixed + self._receive(fields_length + (-fields_length % 8))
                body = self._receive(body_length)
                fields = _fields(header)
                kind = fixed[1]
                if kind in (_METHOD_RETURN, _ERROR) and _REPLY_SERIAL in fields:
                    with self.replied:
                        self.replies[fields[_REPLY_SERIAL]] = (kind, _decode(fields, body))
                        self.replied.notify_all()
                elif kind == _METHOD_CALL and _SENDER in fields:
                    self._send(_ERROR, {_REPLY_SERIAL: struct.unpack_from("<I", fixed, 8)[0],
                                        _DESTINATION: fields[_SENDER],
                                        _ERROR_NAME:
                                            "org.freedesktop.DBus.Error.UnknownMethod"},
                               "s", (f"the lab's {NAME} answers no methods",))
        except (EOFError, OSError):
            return

    def prepare_for_sleep(self, sleeping):
        """PrepareForSleep(`sleeping`): False is the signal of a resume."""
        self._send(_SIGNAL, {_PATH: PATH, _INTERFACE: INTERFACE,
                             _MEMBER: "PrepareForSleep"}, "b", (sleeping,))

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self.reader.join(5)


def _decode(fields, body):
    """The arguments of a reply whose signature is made of "s" and "u" only (others: raw)."""
    values, offset = [], 0
    for kind in fields.get(_SIGNATURE, ""):
        offset += -offset % 4
        if kind == "u":
            values.append(struct.unpack_from("<I", body, offset)[0])
            offset += 4
        elif kind == "s":
            size = struct.unpack_from("<I", body, offset)[0]
            values.append(body[offset + 4:offset + 4 + size].decode())
            offset += 5 + size
        else:
            return [body]
    return values
