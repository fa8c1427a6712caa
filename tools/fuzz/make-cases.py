#!/usr/bin/env python3
"""Writes the named bad-input cases of every fuzz target into fuzz/<target>/corpus/ and
their table, fuzz/<target>/cases.txt (file, expected outcome, what the case breaks).
The reliability tests replay every row of these tables through the normal build.

    tools/fuzz/make-cases.py [RESOURCES-DIR]   (e.g. build/resources, for the asset seeds)
"""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def write(target, cases):
    corpus = os.path.join(ROOT, "fuzz", target, "corpus")
    os.makedirs(corpus, exist_ok=True)
    rows = []
    for name, expect, what, data in cases:
        with open(os.path.join(corpus, name), "wb") as f:
            f.write(bytes(data))
        rows.append(f"{name}\t{expect}\t{what}\n")
    with open(os.path.join(ROOT, "fuzz", target, "cases.txt"), "w") as f:
        f.write("# file\texpected outcome\twhat the input breaks (replayed by tests/reliability)\n")
        f.writelines(rows)


# --- Archive ---------------------------------------------------------------------------
def check(stored):
    s = 0x631F
    for k, b in enumerate(stored, 1):
        s = (s + b * k) & 0xFFFF
    return s


def archive(entries, tail=b"", count=None, checks=None):
    """entries: (name, original size, stored bytes or (offset, stored size)); the stored
    bytes are laid out behind the directory."""
    n = len(entries) if count is None else count
    head = 1 + 18 * len(entries)
    body = b""
    dir_bytes = b""
    for i, (name, orig, stored) in enumerate(entries):
        if isinstance(stored, tuple):
            off, size = stored
            chk = 0
        else:
            off, size = head + len(body), len(stored)
            chk = check(stored)
            body += stored
        if checks and i in checks:
            chk = checks[i]
        dir_bytes += name.ljust(8).encode() + struct.pack("<HIHH", orig, off, size, chk)
    return bytes([n]) + dir_bytes + body + tail


def packed(stream, decoded):
    return b"QPK1" + struct.pack("<I", decoded) + stream


class Stream:
    """The decoder's bit stream: 16-bit words taken least significant bit first, the next
    word loaded the moment the last bit of the one before has been taken, whole bytes
    read at the current position in between."""

    def __init__(self):
        self.out = bytearray(2)
        self.word = 0
        self.n = 0

    def bit(self, b):
        if b:
            self.out[self.word + self.n // 8] |= 1 << (self.n % 8)
        self.n += 1
        if self.n == 16:
            self.word, self.n = len(self.out), 0
            self.out += b"\0\0"
        return self

    def byte(self, v):
        self.out.append(v)
        return self

    def literal(self, v):
        return self.bit(1).byte(v)

    def short(self, low):  # length 2 at distance 256 - low; low 0xFF is the end mark
        return self.bit(0).bit(0).byte(low).bit(0)

    def repeat(self, length):  # the last byte again, length 17 to 272 (distance 1)
        self.bit(0).bit(1).byte(0xFF).bit(1).bit(1)                # h stays 0xFF: distance 1
        for b in (0, 0, 0, 0, 0, 1):
            self.bit(b)
        return self.byte(length - 17)

    def end(self):
        return bytes(self.short(0xFF).out)


LITERALS_AB = bytes(Stream().literal(65).literal(66).out)        # no end mark
BEFORE_START = bytes(Stream().short(0x10).out)                   # distance 240 at output 0
BEFORE_START_END = Stream().short(0x10).end()
FOUR_THEN_END = Stream().literal(87).literal(88).literal(89).literal(90).end()
s = Stream().literal(65).literal(66)
for _ in range(60):
    s.short(0xFE)                                                # 2 more bytes at distance 2
GROWS_PAST_ORIGINAL = s.end()                                    # 122 bytes from 79

s = Stream().literal(0)
for _ in range(231):
    s.repeat(272)
ZEROS_63000 = s.repeat(167).end()                                # 1 + 231 * 272 + 167 bytes

stored_ok = b"HELLO, WORLD"
write("archive", [
    ("dir-offset-past-file.arc", "failed=1",
     "a directory entry whose offset points behind the end of the file",
     archive([("TEXT", 12, (5000, 12))])),
    ("dir-size-past-file.arc", "failed=1",
     "an entry whose stored size runs past the end of the file",
     archive([("TEXT", 40, (19, 40))]) + stored_ok),
    ("dir-count-too-high.arc", "exit=0",
     "an entry count above 12: the directory cannot be read",
     archive([("TEXT", 12, stored_ok)], count=13)),
    ("dir-cut.arc", "exit=0",
     "a file that ends inside its directory",
     archive([("A", 12, stored_ok), ("B", 12, stored_ok)])[:25]),
    ("check-mismatch.arc", "failed=1",
     "a stored entry whose check value does not match its bytes",
     archive([("TEXT", 12, stored_ok)], checks={0: 0x1234})),
    ("check-match-damaged-stream.arc", "failed=1",
     "a check value computed over a damaged stream: it matches, the stream still fails",
     archive([("PACKED", 200, packed(BEFORE_START, 200))])),
    ("match-before-start.arc", "failed=1",
     "a match that copies from before the start of the output",
     archive([("PACKED", 100, packed(BEFORE_START_END, 100))])),
    ("stream-past-stored-bytes.arc", "failed=1",
     "a stream without its end mark that runs out of stored bytes",
     archive([("PACKED", 100, packed(LITERALS_AB, 100))])),
    ("stream-past-destination.arc", "failed=0",
     "a stream that decodes to more than the entry's original size: the end code decides, "
     "the caller's limit bounds the output",
     archive([("PACKED", 100, packed(GROWS_PAST_ORIGINAL, 122))])),
    ("pieces-past-block.arc", "failed=0",
     "six pieces of 63000 bytes each that fit the destination one by one, but are 378000 "
     "bytes one behind the other, more than the frame block holds: the sixth load fails",
     archive([(f"QORROT{k}", 63000, packed(ZEROS_63000, 63000)) for k in range(6)])),
    ("empty.arc", "exit=0", "an empty file", b""),
    ("good.arc", "failed=0", "a sound archive: one stored, one packed entry",
     archive([("TEXT", 12, stored_ok), ("PACKED", 40, packed(FOUR_THEN_END, 4))])),
])


# --- Module ----------------------------------------------------------------------------
def note(period=0, instrument=0, effect=0, param=0):
    return bytes([(instrument & 0xF0) | (period >> 8), period & 0xFF,
                  ((instrument & 0x0F) << 4) | effect, param])


def module(samples, orders, patterns, signature=b"M.K.", length=None, data=None, short=False):
    """samples: (length words, finetune, volume, repeat start, repeat length) per slot."""
    count = 15 if short else 31
    out = b"FUZZ CASE".ljust(20, b"\0")
    for i in range(count):
        s = samples[i] if i < len(samples) else (0, 0, 0, 0, 1)
        out += b"".ljust(22, b"\0") + struct.pack(">HBBHH", *s)
    out += bytes([len(orders) if length is None else length, 127])
    out += bytes(orders).ljust(128, b"\0")
    if not short:
        out += signature
    for p in patterns:
        out += p.ljust(1024, b"\0")
    if data is None:
        data = b"".join(bytes((j * 7) & 0xFF for j in range(2 * s[0])) for s in samples)
    return out + data


def pattern(rows):
    """rows: {row: [note, note, note, note]}"""
    b = bytearray(1024)
    for r, notes in rows.items():
        for c, n in enumerate(notes):
            b[r * 16 + c * 4:r * 16 + c * 4 + 4] = n
    return bytes(b)


PLAY = pattern({0: [note(428, 1), note(214, 2), note(856, 1), note(113, 2)],
                8: [note(0, 0, 0xB, 0), note(0), note(0), note(0)]})
two = [(600, 0, 64, 0, 1), (300, 3, 40, 100, 200)]
write("module", [
    ("sample-past-file-end.mod", "load=0", "a sample announced longer than the data behind it",
     module([(30000, 0, 64, 0, 1)], [0], [PLAY], data=b"\x10" * 100)),
    ("sample-lengths-zero-and-huge.mod", "load=0",
     "samples of length 0, 1 and 65535 words (longer than a block can hold)",
     module([(0, 0, 64, 0, 1), (1, 0, 64, 0, 1), (0xFFFF, 0, 64, 0, 0xFFFF)], [0], [PLAY],
            data=b"\x20" * 2000)),
    ("loop-outside-sample.mod", "load=0", "loops that start or end outside their samples",
     module([(500, 0, 64, 800, 300), (300, 0, 64, 299, 0xFFFF)], [0], [PLAY])),
    ("orders-beyond-file.mod", "load=0",
     "an order table naming patterns that are not in the file",
     module(two, [0, 63, 127, 200, 255], [PLAY])),
    ("song-length-zero-and-huge.mod", "load=0", "song length 255 over a table of 128 orders",
     module(two, [0, 0], [PLAY], length=255)),
    ("period-zero-and-tiny.mod", "load=0",
     "period 0 with portamentos and vibrato, and periods 1 to 3",
     module(two, [0], [pattern({0: [note(1, 1), note(2, 2), note(3, 1), note(0, 2, 3, 0xFF)],
                                1: [note(0, 0, 1, 0xFF), note(0, 0, 2, 0xFF), note(0, 0, 4, 0xFF),
                                    note(0, 0, 0, 0x37)],
                                2: [note(1, 1, 3, 0x10), note(4095, 2, 5, 0xF0), note(0),
                                    note(0, 0, 6, 0x0F)]})])),
    ("instrument-above-count.mod", "load=0", "notes with instruments 16 to 31 in a 15-instrument file",
     module(two, [0], [pattern({0: [note(428, 31), note(428, 16), note(428, 20), note(428, 2)]})],
            short=True)),
    ("signature-changes-layout.mod", "load=0",
     "an unknown signature: the file is read in the 15-instrument layout",
     module(two, [0, 1], [PLAY, PLAY], signature=b"XYZW")),
    ("jumps-and-breaks.mod", "load=0", "position jumps and pattern breaks to rows past 63, speed 0",
     module(two, [0, 1, 0], [pattern({0: [note(428, 1, 0xD, 0x99), note(0, 0, 0xF, 0)]}),
                             pattern({3: [note(0, 0, 0xB, 0xFE), note(0, 0, 0xE, 0x6F)]})])),
    ("cut-in-header.mod", "load=0", "a file that ends inside the instrument headers",
     module(two, [0], [PLAY])[:300]),
    ("good.mod", "load=0", "a sound module of two instruments",
     module(two, [0], [PLAY])),
])


# --- Frame stream ----------------------------------------------------------------------
def frame(start, runs):
    b = struct.pack("<HH", len(runs), start)
    for r in runs:
        b += r
    return b


def copy(words):
    return bytes([2 * len(words) + 1]) + b"".join(struct.pack("<H", w) for w in words)


EOS = struct.pack("<H", 0xFFFF)
write("frames", [
    ("runs-past-video-memory.frm", "ok", "a frame whose runs go past offset 65535 of video memory",
     frame(0xFFF0, [copy([0x1111] * 127)] * 3 + [bytes([254])] * 300) + frame(0, []) + EOS),
    ("no-end-mark.frm", "ok", "a stream without an end mark: decoding walks on through memory",
     frame(100, [copy([1, 2, 3])]) * 4),
    ("end-mark-at-restart.frm", "ok", "an end mark right behind the first frame",
     frame(0, [copy([7])]) + EOS),
    ("huge-run-count.frm", "ok", "a run count far beyond the stored runs",
     struct.pack("<HH", 0xFFFE, 0) + bytes([254, 1, 0]) * 20),
    ("good.frm", "ok", "three frames and the end mark",
     frame(0, [copy([1, 2])]) + frame(320, [bytes([4]), copy([3])]) + frame(640, []) + EOS),
])


# --- Scroller --------------------------------------------------------------------------
def scroller(font, glyphs, text):
    return struct.pack("<H", len(font)) + bytes(font) + b"".join(
        struct.pack("<H", g) for g in (glyphs + [0] * 50)[:50]) + bytes(text)


one_group = bytes([5] * 143 + [255])
write("scroller", [
    ("text-without-glyphs.scr", "ok",
     "a text of codes that are neither glyphs nor pauses (read round for ever before)",
     scroller(one_group, [0], [200, 190, 177, 64, 100])),
    ("text-restart-only.scr", "ok", "a text made of the restart code alone",
     scroller(one_group, [0], [64, 64])),
    ("font-without-end-mark.scr", "ok", "a font with no end mark: the glyph runs on through the segment",
     scroller(bytes([7] * 1000), [0], [0, 0, 1])),
    ("glyphs-past-font.scr", "ok", "glyph offsets past the end of the 54000-byte font",
     scroller(one_group, [65535, 54000, 60000], [0, 0, 1, 2, 177, 1])),
    ("short-text.scr", "ok", "a text of one byte", scroller(one_group, [0], [0])),
    ("good.scr", "ok", "one-group glyphs, a pause and both restarts",
     scroller(one_group * 3, [0, 144, 288], [0, 1, 2, 178, 0, 177, 1, 64])),
])


# --- Setup -----------------------------------------------------------------------------
def cfg(header=b"TORVA Configuration File", marker=11, dev1=0, dev2=1, port1=0, port2=0xFFF,
        rate=17, irq=60, speed=0):
    return header + struct.pack("<BBBHHBBB", marker, dev1, dev2, port1, port2, rate, irq, speed)


# Keys: low nibble 0 Esc, 1 Enter, 2 J, 3 N, 4 Up, 5 Down, 6 Left, 7 Right, 8 PgUp,
# 9 PgDn, A F1, B F2, C +, D -, E X, F Ctrl+Break; high nibble the pause before it.
def setup(file, keys):
    if file is None:
        head = [0]
    elif file == "folder":
        head = [1]
    else:
        head = [2 + len(file)] + list(file)
    return bytes(head) + bytes(keys)


K = {"esc": 0xF0, "enter": 0xF1, "j": 0xF2, "n": 0xF3, "down": 0x55, "right": 0x57,
     "f1": 0xFA, "x": 0x5E, "pgdn": 0x59, "break": 0xFF}
write("setup", [
    ("cfg-short.cfg", "returned", "a configuration file of 10 bytes: the menu, then Enter saves",
     setup(cfg()[:10], [K["enter"], K["enter"]])),
    ("cfg-long.cfg", "returned", "a configuration file of 60 bytes",
     setup(cfg() + b"X" * 26, [K["enter"]])),
    ("cfg-bad-header.cfg", "returned", "a record whose header text is not the program's",
     setup(cfg(header=b"X" * 24), [K["j"]])),
    ("cfg-fields-out-of-range.cfg", "returned",
     "every field at 255: rate and interrupt indices past their tables, unknown devices",
     setup(cfg(marker=255, dev1=255, dev2=255, port1=0xFFFF, port2=0xFFFF, rate=255, irq=255,
               speed=255), [K["n"], K["down"], K["right"], K["down"], K["pgdn"], K["enter"]])),
    ("cfg-folder-save-fails.cfg", "cancelled",
     "a folder where the configuration file goes: saving fails, the dialog answers, Esc leaves",
     setup("folder", [K["enter"], K["enter"], K["esc"], K["esc"], K["esc"]])),
    ("no-cfg-help-and-escape.cfg", "cancelled", "no file; help, then Esc leaves the setup",
     setup(None, [K["f1"], K["esc"], K["esc"], K["esc"], K["esc"]])),
    ("ctrl-break-in-menu.cfg", "exit=0", "Ctrl+Break while the menu waits",
     setup(None, [K["down"], K["break"]])),
    ("ctrl-break-in-help.cfg", "exit=0", "Ctrl+Break while the help screen is up",
     setup(None, [K["f1"], K["break"]])),
    ("ctrl-break-in-save-dialog.cfg", "exit=0", "Ctrl+Break in the dialog of a failed save",
     setup("folder", [K["enter"], K["break"]])),
    ("cfg-keys-run-out.cfg", "stopped", "keys that run out while the menu waits",
     setup(cfg(), [K["n"], K["x"], K["down"]])),
])


# --- Seeds from the show's own assets ----------------------------------------------------
# With the asset build's resources folder as argument, the shipped first frame-stream
# resource and the shipped font, glyph table and scroll text become seeds as well, and so
# do two at full size: the whole archive of the program file packed beside `qor` (the
# resources folder's sibling frontend/) and the whole frame stream, all six pieces.
def show_table(name):
    import re
    text = open(os.path.join(ROOT, "video", "show_data.cpp")).read()
    body = re.search(name + r" = \{(.*?)\};", text, re.S).group(1)
    return [int(v) for v in re.findall(r"\d+", re.sub(r"//[^\n]*", "", body))]


if __name__ == "__main__":
    import sys
    if len(sys.argv) > 1:
        res = sys.argv[1]
        rot = open(os.path.join(res, "QORROT0.bin"), "rb").read()
        with open(os.path.join(ROOT, "fuzz", "frames", "corpus", "asset-qorrot0.frm"), "wb") as f:
            f.write(rot)
        font = open(os.path.join(res, "FONT.bin"), "rb").read()
        with open(os.path.join(ROOT, "fuzz", "scroller", "corpus", "asset-font-text.scr"), "wb") as f:
            f.write(scroller(font, show_table("GlyphTable"), show_table("ScrollText")))
        stream = b"".join(open(os.path.join(res, f"QORROT{k}.bin"), "rb").read() for k in range(6))
        with open(os.path.join(ROOT, "fuzz", "frames", "corpus", "asset-stream.frm"), "wb") as f:
            f.write(stream)
        program = open(os.path.join(res, "..", "frontend", "!QOR.EXE"), "rb").read()
        with open(os.path.join(ROOT, "fuzz", "archive", "corpus", "asset-archive.arc"), "wb") as f:
            f.write(program[31110:])
