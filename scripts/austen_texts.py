#!/usr/bin/env python3
"""Writes the novels of Debian's r-cran-janeaustenr as plain text, one file per novel, without R:
the package keeps them as R data, a lazy-load database whose index (Rdata.rdx) is a gzip'd R
serialisation and whose objects (Rdata.rdb) are each a zlib block after its length. Only the
parts of the serialisation that character vectors need are read.

    python3 scripts/austen_texts.py OUT_DIR [NAME...]     (default: prideprejudice sensesensibility)

Writes OUT_DIR/NAME.txt (UTF-8, one line of the novel per line). Exit status 1 when the package
is missing or a novel is not in it.
"""
import gzip
import os
import struct
import sys
import zlib

DATA = '/usr/lib/R/site-library/janeaustenr/data/Rdata'

# Serialisation types this reader meets (R's SEXPTYPE numbers and the special references).
NILSXP, SYMSXP, LISTSXP, CHARSXP, LGLSXP, INTSXP, REALSXP, STRSXP, VECSXP = \
    0, 1, 2, 9, 10, 13, 14, 16, 19
REFSXP, NILVALUE, GLOBALENV, UNBOUND, MISSINGARG, BASENAMESPACE, EMPTYENV, BASEENV = \
    255, 254, 253, 252, 251, 247, 242, 241


class Reader:
    """An R serialisation in XDR format (big-endian), versions 2 and 3."""

    def __init__(self, data):
        if data[:2] != b'X\n':
            raise ValueError('not an XDR serialisation')
        self.data, self.at, self.refs = data, 2, []
        version = self.int()
        self.int()
        self.int()
        if version == 3:
            self.take(self.int())  # the native encoding's name
        elif version != 2:
            raise ValueError('serialisation version %d' % version)

    def int(self):
        (v,) = struct.unpack_from('>i', self.data, self.at)
        self.at += 4
        return v

    def take(self, n):
        if n < 0 or self.at + n > len(self.data):
            raise ValueError('truncated serialisation')
        out = self.data[self.at:self.at + n]
        self.at += n
        return out

    def item(self):
        flags = self.int()
        kind = flags & 0xFF
        has_attr, has_tag = flags & (1 << 9), flags & (1 << 10)
        if kind in (NILVALUE, GLOBALENV, UNBOUND, MISSINGARG, BASENAMESPACE, EMPTYENV, BASEENV):
            return None
        if kind == REFSXP:
            index = flags >> 8 or self.int()
            return self.refs[index - 1]
        if kind == SYMSXP:
            name = self.item()
            self.refs.append(name)
            return name
        if kind == CHARSXP:
            n = self.int()
            return None if n == -1 else self.take(n).decode('utf-8', 'replace')
        if kind == LISTSXP:
            attr = self.item() if has_attr else None
            tag = self.item() if has_tag else None
            out = [(tag, self.item())]
            rest = self.item()
            del attr
            return out + (rest if isinstance(rest, list) else [])
        if kind in (LGLSXP, INTSXP):
            n = self.int()
            out = list(struct.unpack_from('>%di' % n, self.take(4 * n)))
        elif kind == REALSXP:
            n = self.int()
            out = list(struct.unpack_from('>%dd' % n, self.take(8 * n)))
        elif kind in (STRSXP, VECSXP):
            out = [self.item() for _ in range(self.int())]
        else:
            raise ValueError('serialisation type %d is not read here' % kind)
        if has_attr:
            out = Named(out, self.item())
        return out


class Named(list):
    """A vector with its attributes (names among them)."""

    def __init__(self, values, attributes):
        super().__init__(values)
        self.attributes = dict(attributes or [])

    def get(self, name):
        names = self.attributes.get('names') or []
        return self[names.index(name)] if name in names else None


def read_object(rdb, offset, length):
    """One object of the database: 4 bytes of its serialised length, then a zlib block."""
    with open(rdb, 'rb') as f:
        f.seek(offset)
        block = f.read(length)
    data = zlib.decompress(block[4:])
    if len(data) != struct.unpack('>I', block[:4])[0]:
        raise ValueError('object of the wrong length')
    return Reader(data).item()


def novels(names, data=DATA):
    with open(data + '.rdx', 'rb') as f:
        index = Reader(gzip.decompress(f.read())).item()
    variables = index.get('variables')
    out = {}
    for name in names:
        where = variables.get(name) if variables is not None else None
        if where is None:
            raise KeyError(name)
        out[name] = [line or '' for line in read_object(data + '.rdb', where[0], where[1])]
    return out


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    names = argv[2:] or ['prideprejudice', 'sensesensibility']
    try:
        texts = novels(names)
    except (OSError, KeyError, ValueError, zlib.error) as e:
        print('austen_texts: %s (r-cran-janeaustenr: scripts/setup.sh)' % e, file=sys.stderr)
        return 1
    os.makedirs(argv[1], exist_ok=True)
    for name, lines in texts.items():
        with open(os.path.join(argv[1], name + '.txt'), 'w', encoding='utf-8') as f:
            f.write('\n'.join(lines) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
