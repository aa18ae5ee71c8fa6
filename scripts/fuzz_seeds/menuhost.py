"""Seeds of the menu host's fuzz targets: its configuration file, the adapters' registration
resources and the published integration block, its server's messages."""
import struct

from fuzz_seeds.formats import le32, message
from fuzz_seeds.registry import dictionary, seeds

FOLDER = 'menuhost'


@seeds(FOLDER, 'menuhost_ini_fuzz')
def ini_files():
    return {
        'folders.ini': b'[folders]\r\nmain="..\\\\Brevoran"\r\nsecond=C:\\Autre\r\n'
                       b'; commentaire\r\n[other ]\r\n key = spaced \r\n',
        'odd.ini': b'\xef\xbb\xbf[folders]\nx\n=v\n[\n[a]]\nk==v\n  ;not a comment\n'
                   b'[' + b's' * 70 + b']\n' + b'k' * 70 + b'=v\n',
        'unterminated.ini': b'[folders]\nmain="sans fin',
        'many.ini': b''.join(b'[s%d]\nk%d=v%d\n' % (i, i, i) for i in range(40)),
    }


@dictionary(FOLDER, 'menuhost_ini_fuzz')
def ini_words():
    return ['[folders]', '[', ']', '=', ';', '"', '\r\n', 'main=', 'x=']


@seeds(FOLDER, 'menuhost_registry_fuzz')
def registrations():
    # Resource data: "<name>=<host patterns>", a zero, the adapter flags, a zero. The target
    # also reads the bytes as a published integration block.
    def reg(text, flags):
        return text + b'\0' + flags + b'\0'
    out = {
        'versions': reg(b'Mail="*Outlook*.exe/ProductName:Microsoft Outlook"(9-11, 0x100), '
                        b'"msimn.exe"(5.5-6), "WinMail.exe"(-)', b'0x101'),
        'octal-flags': reg(b'Tb="thunderbird.exe/InternalName:Thunderbird"(1.5-2.0)', b'017'),
        'standard-tuvo': reg(b'StandardTuvo=*', b'4'),
        'bad-patterns': reg(b'X="", "a"(9, "b"(1-2, 0x, "' + b'p' * 40 + b'"', b'zz'),
        'no-equals': reg(b'Nothing here', b'0'),
    }
    out['published-block'] = integration_block()
    return out


def integration_block():
    """A published integration block (interfaces/integration_layout.h): one installation,
    two adapters, three hosts."""
    header = bytearray(2880)
    struct.pack_into('<ii', header, 0, 1, 0)
    inst = 8
    struct.pack_into('<ii', header, inst, 3, 0x30002)
    header[inst + 8:inst + 8 + 17] = b'/opt/brevoran/app'
    header[inst + 520:inst + 520 + 11] = b'BrevMot.dll'
    header[inst + 584:inst + 584 + 11] = b'Adaptateurs'
    header[inst + 648:inst + 648 + 8] = b'Brevoran'
    struct.pack_into('<iiiiii', header, 2856, 2, 2, 72, 3, 3, 80)
    adapters = b''
    for name, flags in ((b'MailAdapter.dll', 0x101), (b'StdAdapter.dll', 0)):
        adapters += name.ljust(64, b'\0') + le32(flags) + le32(0)
    hosts = b''
    for index, low, high, flags, pattern, qualifier in (
            (0, 0x90000, 0xFFFFFFFF, 0x100, b'*Outlook*.exe', b'Outlook'),
            (0, 0x50005, 0x60000, 0x101, b'msimn.exe', b''),
            (1, 0, 0xFFFFFFFF, 0, b'*', b'Standard32')):
        hosts += (struct.pack('<iIII', index, low, high, flags) + pattern.ljust(32, b'\0') +
                  qualifier.ljust(32, b'\0'))
    return bytes(header) + adapters + hosts


@dictionary(FOLDER, 'menuhost_registry_fuzz')
def registration_words():
    return ['="', '"(', '-', ', 0x', ')', '/InternalName:', '/ProductName:', 'Standard32=',
            'StandardTuvo=', '*', '.exe', b'\x48\x00\x00\x00', b'\x50\x00\x00\x00']


MENU_MESSAGES = ['getBMPath', 'getHookPath', 'copyWithElevation', 'getVersion', 'loadBA',
                 'registerHost', 'unregisterHost', 'getRegisteredHosts', 'exit', 'hotKeyChange',
                 'hotKeyRemove']


@seeds(FOLDER, 'menuhost_server_fuzz')
def server_messages():
    pairs = struct.pack('<iiii', 0x20077, 1, 0x60041, 2)
    return {
        'hotKeyChange-pairs': message('hotKeyChange', ('parameter', pairs)),
        'hotKeyChange-odd': message('hotKeyChange', ('parameter', pairs + b'\x01\x02')),
        'hotKeyRemove-pairs': message('hotKeyRemove', ('parameter', pairs[:8])),
        'registerHost-self': message('registerHost', ('fromProcess', ('i64', 1))),
        'exit-options': message('exit', ('options', 1), ('parameter', ('i64', 42))),
    }


@dictionary(FOLDER, 'menuhost_server_fuzz')
def server_words():
    return (['BSER', '_msgName', 'options', 'parameter', 'fromProcess', 'srcPath', 'dstPath',
             'size', b'\x03', b'\x04', b'\x0a', b'\x0b', b'\x08\x00\x00\x00'] + MENU_MESSAGES)
