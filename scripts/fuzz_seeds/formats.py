"""Byte encodings shared by the seed writers: BSER records, little- and big-endian numbers,
UTF-16 text. Each mirrors the layout its reader documents (platform/ipc/bser_message.h for
BSER)."""
import struct

BSER_INT32 = 3
BSER_INT64 = 4
BSER_BINARY = 10
BSER_STRING = 11
BSER_BLOCK = 20


def le16(v):
    return struct.pack('<H', v & 0xFFFF)


def le32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def le64(v):
    return struct.pack('<Q', v & 0xFFFFFFFFFFFFFFFF)


def be32(v):
    return struct.pack('>I', v & 0xFFFFFFFF)


def utf16(text):
    return text.encode('utf-16-le')


def cp1252(text):
    return text.encode('cp1252')


def bser_entry(kind, name, value):
    """One entry: kind, entry length (all of it), name length, name, 0, value."""
    name = name.encode() if isinstance(name, str) else name
    length = 1 + 4 + 1 + len(name) + 1 + len(value)
    return bytes([kind]) + le32(length) + bytes([len(name)]) + name + b'\0' + value


def bser_entries(fields):
    """Entries from (name, value) pairs: int -> INT32, ('i64', n) -> INT64, str -> STRING,
    bytes -> BINARY, list -> BLOCK of nested entries."""
    out = b''
    for name, value in fields:
        if isinstance(value, bool) or isinstance(value, int):
            out += bser_entry(BSER_INT32, name, le32(value))
        elif isinstance(value, tuple) and value[0] == 'i64':
            out += bser_entry(BSER_INT64, name, le64(value[1]))
        elif isinstance(value, str):
            out += bser_entry(BSER_STRING, name, value.encode('cp1252') + b'\0')
        elif isinstance(value, (bytes, bytearray)):
            out += bser_entry(BSER_BINARY, name, bytes(value))
        elif isinstance(value, list):
            out += bser_entry(BSER_BLOCK, name, bser_entries(value))
        else:
            raise TypeError(f'no BSER kind for {value!r}')
    return out


def bser(*fields):
    """A whole message: "BSER", header length 8, then the entries."""
    return b'BSER' + le32(8) + bser_entries(fields)


def message(name, *fields):
    """A request naming its message in "_msgName"."""
    return bser(('_msgName', name), *fields)


def html_format(fragment, before=b'<html><body>\r\n<!--StartFragment-->',
                after=b'<!--EndFragment-->\r\n</body></html>'):
    """A clipboard "HTML Format" block: its header of ten-digit offsets, then the page with
    the fragment between its markers."""
    template = (b'Version:0.9\r\nStartHTML:%010d\r\nEndHTML:%010d\r\n'
                b'StartFragment:%010d\r\nEndFragment:%010d\r\n')
    header_size = len(template % (0, 0, 0, 0))
    start_fragment = header_size + len(before)
    end_fragment = start_fragment + len(fragment)
    end_html = end_fragment + len(after)
    header = template % (header_size, end_html, start_fragment, end_fragment)
    return header + before + fragment + after
