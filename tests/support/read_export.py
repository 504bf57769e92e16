#!/usr/bin/env python3
"""Reads an exported file back the way an outside program does, with the
standard library only, and prints what it finds, one line per item:

  read_export.py dbf FILE    fields "F<TAB>name<TAB>type<TAB>width<TAB>decimals",
                             then records "R<TAB>field<TAB>field..." (blanks cut)
  read_export.py xlsx FILE   cells "C<TAB>ref<TAB>kind<TAB>value" of the first
                             sheet; a number as a spreadsheet reader takes it
                             (whole when its text has no point or exponent)
  read_export.py html FILE   cells "T<TAB>tag<TAB>text" of the table, and
                             "E<TAB>line<TAB>code point" for every character
                             an HTML5 parser reports as an input-stream error

Texts are printed with backslash escapes (repr without the quotes), so
control characters and tabs stay visible.
"""
import re
import struct
import sys
import zipfile
import xml.etree.ElementTree as ET
from html.parser import HTMLParser


def show(text):
    return repr(text)[1:-1]


def read_dbf(path):
    data = open(path, 'rb').read()
    count, header, record = struct.unpack('<IHH', data[4:12])
    fields = []
    at = 32
    while data[at] != 0x0D:
        name = data[at:at + 11].split(b'\0')[0].decode('ascii')
        kind = chr(data[at + 11])
        width, decimals = data[at + 16], data[at + 17]
        fields.append((name, kind, width, decimals))
        print('F\t%s\t%s\t%d\t%d' % (name, kind, width, decimals))
        at += 32
    for r in range(count):
        start = header + r * record
        raw = data[start:start + record]
        if len(raw) < record:
            sys.exit('record %d is cut' % (r + 1))
        at = 1
        out = []
        for name, kind, width, decimals in fields:
            out.append(show(raw[at:at + width].decode('gbk').strip()))
            at += width
        print('R\t' + '\t'.join(out))


def read_xlsx(path):
    ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
    book = zipfile.ZipFile(path)
    shared = []
    if 'xl/sharedStrings.xml' in book.namelist():
        root = ET.fromstring(book.read('xl/sharedStrings.xml'))
        for si in root.findall('m:si', ns):
            shared.append(''.join(t.text or '' for t in si.iter('{%s}t' % ns['m'])))
    root = ET.fromstring(book.read('xl/worksheets/sheet1.xml'))
    for c in root.iter('{%s}c' % ns['m']):
        kind = c.get('t', 'n')
        v = c.find('m:v', ns)
        if kind == 's':
            print('C\t%s\ttext\t%s' % (c.get('r'), show(shared[int(v.text)])))
        elif kind == 'inlineStr':
            text = ''.join(t.text or '' for t in c.iter('{%s}t' % ns['m']))
            print('C\t%s\ttext\t%s' % (c.get('r'), show(text)))
        elif kind == 'str':
            print('C\t%s\ttext\t%s' % (c.get('r'), show(v.text or '')))
        elif v is not None:
            text = v.text
            number = float(text) if ('.' in text or 'E' in text or 'e' in text) else int(text)
            print('C\t%s\tnumber\t%r' % (c.get('r'), number))


def html_stream_errors(text):
    # The characters the HTML5 input stream reports as parse errors:
    # controls other than ASCII white space, and noncharacters.
    line = 1
    for ch in text:
        cp = ord(ch)
        if ch == '\n':
            line += 1
        control = (cp <= 0x1F and ch not in '\t\n\x0c\r') or 0x7F <= cp <= 0x9F
        nonchar = 0xFDD0 <= cp <= 0xFDEF or (cp & 0xFFFE) == 0xFFFE
        surrogate = 0xD800 <= cp <= 0xDFFF
        if control or nonchar or surrogate:
            print('E\t%d\tU+%04X' % (line, cp))
    # A character reference to such a character, or to NUL, is an error too.
    for m in re.finditer(r'&#([xX][0-9a-fA-F]+|[0-9]+);?', text):
        ref = m.group(1)
        cp = int(ref[1:], 16) if ref[0] in 'xX' else int(ref)
        if cp == 0 or cp > 0x10FFFF or (cp <= 0x1F and cp not in (9, 10, 12)) or 0x7F <= cp <= 0x9F \
                or 0xFDD0 <= cp <= 0xFDEF or (cp & 0xFFFE) == 0xFFFE or 0xD800 <= cp <= 0xDFFF:
            print('E\t%d\t%s' % (text.count('\n', 0, m.start()) + 1, m.group(0)))


class Cells(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tag = None
        self.text = ''

    def handle_starttag(self, tag, attrs):
        if tag in ('td', 'th'):
            self.tag, self.text = tag, ''

    def handle_endtag(self, tag):
        if tag == self.tag:
            print('T\t%s\t%s' % (tag, show(self.text)))
            self.tag = None

    def handle_data(self, data):
        if self.tag:
            self.text += data


def read_html(path):
    text = open(path, 'rb').read().decode('utf-8', errors='surrogateescape')
    html_stream_errors(text)
    parser = Cells()
    parser.feed(text)
    parser.close()


if __name__ == '__main__':
    {'dbf': read_dbf, 'xlsx': read_xlsx, 'html': read_html}[sys.argv[1]](sys.argv[2])
