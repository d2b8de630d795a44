"""A Windows shortcut (.lnk, the Shell Link format): the program it starts and its working
folder, as Explorer reads them when a person opens the shortcut."""

import struct

HEADER_SIZE = 0x4C
HAS_ID_LIST = 0x01
HAS_LINK_INFO = 0x02
HAS_NAME = 0x04
HAS_RELATIVE_PATH = 0x08
HAS_WORKING_DIR = 0x10
IS_UNICODE = 0x80
VOLUME_ID_AND_LOCAL_BASE_PATH = 0x01


def _c_string(data, offset, encoding):
    width = 2 if encoding == "utf-16-le" else 1
    end = offset
    while data[end:end + width] != b"\0" * width:
        end += width
    return data[offset:end].decode(encoding)


class Shortcut:
    """`target` (the program's full path) and `working_folder` (None when the shortcut names
    none) of a shortcut file; ValueError when the file is no shortcut or names no local path."""

    def __init__(self, data):
        if len(data) < HEADER_SIZE or struct.unpack_from("<I", data, 0)[0] != HEADER_SIZE:
            raise ValueError("not a shortcut file")
        flags = struct.unpack_from("<I", data, 20)[0]
        offset = HEADER_SIZE
        if flags & HAS_ID_LIST:
            offset += 2 + struct.unpack_from("<H", data, offset)[0]
        if not flags & HAS_LINK_INFO:
            raise ValueError("the shortcut names no local path")
        self.target = self._local_path(data[offset:])
        offset += struct.unpack_from("<I", data, offset)[0]

        # The strings after it, in this order, each present when its flag is set.
        encoding = "utf-16-le" if flags & IS_UNICODE else "cp1252"
        width = 2 if flags & IS_UNICODE else 1
        strings = {}
        for flag in (HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR):
            if flags & flag:
                count = struct.unpack_from("<H", data, offset)[0]
                text = data[offset + 2:offset + 2 + count * width].decode(encoding)
                # Some writers count a terminating NUL in the string.
                strings[flag] = text.rstrip("\0")
                offset += 2 + count * width
        self.working_folder = strings.get(HAS_WORKING_DIR)

    @staticmethod
    def _local_path(info):
        header_size, flags, _, base_offset, _, suffix_offset = struct.unpack_from("<6I", info, 4)
        if not flags & VOLUME_ID_AND_LOCAL_BASE_PATH:
            raise ValueError("the shortcut names no local path")
        # Unicode forms follow the header's first fields when the header is long enough.
        if header_size >= 0x24:
            base_unicode, suffix_unicode = struct.unpack_from("<2I", info, 28)
            return (_c_string(info, base_unicode, "utf-16-le") +
                    _c_string(info, suffix_unicode, "utf-16-le"))
        return _c_string(info, base_offset, "cp1252") + _c_string(info, suffix_offset, "cp1252")
