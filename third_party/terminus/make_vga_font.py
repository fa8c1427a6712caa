#!/usr/bin/env python3
"""Builds platform/vga_font.cpp, the card's 8x16 code page 437 font, from a Terminus
console font (PSF, as shipped in Debian's console-setup-linux package:
/usr/share/consolefonts/Uni2-TerminusBoldVGA16.psf.gz). Glyphs that font lacks are drawn here.

Usage: make_vga_font.py FONT.psf.gz > platform/vga_font.cpp
"""
import gzip
import struct
import sys

# Code page 437's pictures for the control range and 0x7F.
CONTROL = [0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
           0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
           0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
           0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC]


def unicode_of(code):
    if code < 32:
        return CONTROL[code]
    if code == 0x7F:
        return 0x2302
    return ord(bytes([code]).decode('cp437'))


def load_psf(path):
    data = gzip.open(path).read()
    if data[:2] == b'\x36\x04':  # PSF1
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
        table, pos, g = {}, 4 + count * height, 0
        while pos + 1 < len(data) and g < count:
            u = struct.unpack('<H', data[pos:pos + 2])[0]
            pos += 2
            if u == 0xFFFF:
                g += 1
            elif u != 0xFFFE:
                table.setdefault(u, g)
        return glyphs, table, height
    _, _, header, _, count, size, height, width = struct.unpack('<8I', data[:32])
    if width != 8:
        sys.exit('need an 8-dot wide font')
    glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
    table, pos, g = {}, header + count * size, 0
    while pos < len(data) and g < count:
        b = data[pos]
        if b == 0xFF:
            g += 1
            pos += 1
        elif b == 0xFE:
            pos += 1
        else:
            n = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
            table.setdefault(ord(data[pos:pos + n].decode('utf-8')), g)
            pos += n
    return glyphs, table, height


def art(rows):
    """16 rows of 8 characters, '#' for a set dot."""
    out = [int(r.replace('.', '0').replace('#', '1'), 2) for r in rows]
    assert len(out) == 16
    return bytes(out)


E = '........'
DRAWN = {
    0x03: art([E, E, E, E, '.##.##..', '#######.', '#######.', '#######.', '.#####..',
               '..###...', '...#....', E, E, E, E, E]),
    0x05: art([E, E, E, '...##...', '..####..', '..####..', '##.##.##', '########',
               '##.##.##', '...##...', '..####..', E, E, E, E, E]),
    0x06: art([E, E, E, '...##...', '..####..', '.######.', '########', '########',
               '.##.##..', '...##...', '..####..', E, E, E, E, E]),
    0x08: art(['########'] * 6 + ['###..###', '##....##', '##....##', '###..###'] +
              ['########'] * 6),
    0x09: art([E, E, E, E, E, '..####..', '.##..##.', '.#....#.', '.#....#.', '.##..##.',
               '..####..', E, E, E, E, E]),
    0x0A: art(['########'] * 5 + ['##....##', '#..##..#', '#.####.#', '#.####.#',
                                  '#..##..#', '##....##'] + ['########'] * 5),
    0x0B: art([E, E, '...####.', '.....##.', '....#.#.', '...#..#.', '.####...', '##..##..',
               '##..##..', '##..##..', '##..##..', '.####...', E, E, E, E]),
    0x0C: art([E, E, '..####..', '.##..##.', '.##..##.', '.##..##.', '.##..##.', '..####..',
               '...##...', '.######.', '...##...', '...##...', E, E, E, E]),
    0x0D: art([E, E, '..######', '..##..##', '..######', '..##....', '..##....', '..##....',
               '..##....', '.###....', '####....', '.##.....', E, E, E, E]),
    0x0E: art([E, E, '.#######', '.##...##', '.#######', '.##...##', '.##...##', '.##...##',
               '.##...##', '.##..###', '###..###', '###..##.', '##......', E, E, E]),
    0x10: art([E, '#.......', '##......', '###.....', '####....', '#####...', '#######.',
               '#####...', '####....', '###.....', '##......', '#.......', E, E, E, E]),
    0x11: art([E, '.......#', '......##', '.....###', '....####', '...#####', '.#######',
               '...#####', '....####', '.....###', '......##', '.......#', E, E, E, E]),
    0x16: art([E] * 8 + ['#######.'] * 4 + [E] * 4),
    0xB2: art(['##.##.##', '.##.##.#', '#.##.##.'] * 5 + ['##.##.##']),
    0xDC: art([E] * 8 + ['########'] * 8),
    0xDD: art(['####....'] * 16),
    0xDE: art(['....####'] * 16),
    0xDF: art(['########'] * 8 + [E] * 8),
}


def main():
    glyphs, table, height = load_psf(sys.argv[1])
    if height != 16:
        sys.exit('need a 16-line font')
    font = []
    for code in range(256):
        if code in DRAWN:
            font.append(DRAWN[code])
        elif code == 0 or code == 0x20 or code == 0xFF:
            font.append(bytes(16))
        else:
            u = unicode_of(code)
            if u not in table:
                sys.exit('missing glyph for 0x%02X (U+%04X)' % (code, u))
            font.append(glyphs[table[u]])
    print('// Generated by third_party/terminus/make_vga_font.py from the Terminus console font')
    print('// (SIL Open Font License 1.1, see third_party/terminus/). Do not edit by hand.')
    print('#include "platform/vga_font.h"')
    print()
    print('namespace qor::platform {')
    print()
    print('// One line per character: its 16 rows, top first, bit 7 = leftmost dot.')
    print('// clang-format off')
    print('const std::array<std::uint8_t, 4096> kFont8x16 = {')
    for code, g in enumerate(font):
        print('    ' + ', '.join('0x%02X' % b for b in g) + ',  // %02X' % code)
    print('};')
    print('// clang-format on')
    print()
    print('}  // namespace qor::platform')


if __name__ == '__main__':
    main()
