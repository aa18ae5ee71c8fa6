"""Seeds of the editor's fuzz targets: its server's messages, its document callback's
requests, its RTF stream-in."""
import struct

from fuzz_seeds import rtf
from fuzz_seeds.formats import message, utf16
from fuzz_seeds.registry import dictionary, seeds

FOLDER = 'editor'

# The editor's own id of a request it sends itself (editor_server.cpp).
FROM_SELF = 0xFFFFFFFFFFFFFFFE


@seeds(FOLDER, 'editor_server_message_fuzzer')
def server_messages():
    return {
        'getVersion': message('getVersion'),
        'realPID': message('realPID'),
        'realPID-from-self': message('realPID', ('fromProcess', ('i64', FROM_SELF))),
        'exit': message('exit', ('options', 0)),
        'exit-ask': message('exit', ('options', 1)),
        'exit-save': message('exit', ('options', 2)),
        'newDocument': message('newDocument', ('options', 0)),
        'clipboard-check': message('clipboard', ('parameter', 1), ('command', 0x403)),
        'clipboard-none': message('clipboard', ('parameter', 1), ('command', 0)),
        'clipboard-copy-back': message('clipboard', ('parameter', 5), ('window', 0x10001)),
        'clipboard-message': message('clipboard', ('parameter', 10)),
        'clipboard-unknown': message('clipboard', ('parameter', 7)),
    }


@dictionary(FOLDER, 'editor_server_message_fuzzer')
def server_message_words():
    return ['BSER', '_msgName', 'getVersion', 'realPID', 'exit', 'newDocument', 'clipboard',
            'fromProcess', 'options', 'parameter', 'command', 'window', b'\x03', b'\x04', b'\x0b',
            b'\x08\x00\x00\x00']


# Request types of the document callback (interfaces/editor_bundle.h) and the harness's
# layout: six int32 (type, sub-code, document, window, start, length; in the document and
# window fields, 1 names the harness's document, 2 its clipboard document, 3 a window that is
# no document), then the UTF-16 buffer, whose length is the value.
TOP_DOCUMENT, DOCUMENT_WINDOW, PLACE_WINDOW = 1, 2, 3
HAS_TEXT, CAN_WORK, TEXT_LENGTH, SELECTION, SELECT, READ_RANGE, REPLACE_RANGE = (
    10, 11, 20, 21, 22, 23, 24)
ENGINE_WINDOW, IDENTIFY = 30, 1000
ROLE_SUB, OPERATION_START, OPERATION_END = 5, 14, 15
ROLE_CURRENT, ROLE_FLOATING = 1, 19


def host_request(kind, sub=0, document=1, window=1, start=0, length=0, units=''):
    return (struct.pack('<6i', kind, sub, document, window, start, length) + utf16(units))


@seeds(FOLDER, 'editor_host_callback_fuzzer')
def host_requests():
    out = {
        'top-document': host_request(TOP_DOCUMENT),
        'document-window': host_request(DOCUMENT_WINDOW),
        'document-window-other': host_request(DOCUMENT_WINDOW, sub=1, document=3),
        'place-restore': host_request(PLACE_WINDOW, length=1),
        'place-maximise': host_request(PLACE_WINDOW, length=2),
        'has-text': host_request(HAS_TEXT),
        'has-text-answer': host_request(HAS_TEXT, sub=1),
        'can-work': host_request(CAN_WORK),
        'text-length': host_request(TEXT_LENGTH),
        'selection': host_request(SELECTION),
        'select': host_request(SELECT, start=2, length=3),
        'select-past-end': host_request(SELECT, start=25, length=100),
        'read-range': host_request(READ_RANGE, start=0, length=8, units='........'),
        'read-past-end': host_request(READ_RANGE, start=20, length=400),
        'replace-range': host_request(REPLACE_RANGE, start=0, length=0, units='Bonjour'),
        'replace-middle': host_request(REPLACE_RANGE, start=3, length=2, units='\u00e9t\u00e9'),
        'role-current': host_request(ENGINE_WINDOW, sub=ROLE_SUB, units='x'),
        'role-floating': host_request(ENGINE_WINDOW, sub=ROLE_SUB, units='f' * ROLE_FLOATING),
        'role-other': host_request(ENGINE_WINDOW, sub=ROLE_SUB, units='ab'),
        'operation-start': host_request(ENGINE_WINDOW, sub=OPERATION_START),
        'operation-end': host_request(ENGINE_WINDOW, sub=OPERATION_END),
        'operation-end-none': host_request(ENGINE_WINDOW, sub=OPERATION_END, document=0),
        'identify-codes': host_request(IDENTIFY, sub=1),
        'identify-codes-alt': host_request(IDENTIFY, sub=1, units='a'),
        'identify-name': host_request(IDENTIFY, sub=3, units=' ' * 40),
        'unknown': host_request(999),
    }
    # The same requests on the clipboard document and on a window that is no document.
    for name in ('text-length', 'selection', 'select', 'read-range', 'replace-middle',
                 'operation-start', 'operation-end', 'has-text'):
        for kind, label in ((2, 'clipboard'), (3, 'other')):
            request = bytearray(out[name])
            request[8:12] = struct.pack('<i', kind)
            out[f'{name}-{label}'] = bytes(request)
    return out


@seeds(FOLDER, 'editor_stream_in_fuzzer')
def stream_in():
    # Two bytes choose how the stream is cut, the rest is the stream.
    out = {}
    for i, (name, text) in enumerate(sorted(rtf.DOCUMENTS.items())):
        out[name] = bytes([i * 37 % 256, i * 11 % 64]) + text
    out['text.txt'] = b'\x05\x03plain text, no RTF\\~ here\r\nsecond line'
    return out


@dictionary(FOLDER, 'editor_stream_in_fuzzer')
def stream_in_words():
    return rtf.dictionary()
