#!/usr/bin/env python3
"""Makes the seed corpora of the fuzz targets (fuzz/corpus/TARGET/).

The seeds of the run, intake, options and figure targets are the small
end-to-end cases of hatch (hatch/tests/cases): their command lines and the
files they start with, in the bytes the host uses. The run target gets as
well drawings at the coincidence tolerance in its "@@shapes" form (see
fuzz/shapes.h), encoded here. Selvane's seeds are a handful of typical runs
written out here. Run it again after adding cases;
it replaces the corpora.
"""
import glob
import hashlib
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CASES = os.path.join(ROOT, 'hatch', 'tests', 'cases')
sys.path.insert(0, os.path.join(ROOT, 'hatch', 'tests'))
from run_cases import host_bytes  # noqa: E402

LIMIT = 12000  # bytes of one seed


def case_files(case_dir):
    """The files a case starts with: in/ converted, then what generate makes."""
    files = {}
    in_dir = os.path.join(case_dir, 'in')
    if os.path.isdir(in_dir):
        for name in sorted(os.listdir(in_dir)):
            files[name] = host_bytes(os.path.join(in_dir, name))
    generate = os.path.join(case_dir, 'generate')
    if os.path.exists(generate):
        work = tempfile.mkdtemp()
        try:
            for name, data in files.items():
                with open(os.path.join(work, name), 'wb') as f:
                    f.write(data)
            subprocess.run([sys.executable, generate], cwd=work, check=True)
            for name in sorted(os.listdir(work)):
                with open(os.path.join(work, name), 'rb') as f:
                    files[name] = f.read()
        finally:
            shutil.rmtree(work)
    return files


def case_words(case_dir):
    args = os.path.join(case_dir, 'args')
    if not os.path.exists(args):
        return []
    with open(args, encoding='utf-8') as f:
        return [w.encode('cp932') for w in shlex.split(f.read().strip())]


def interrupt_at(case_dir):
    env = os.path.join(case_dir, 'env')
    if os.path.exists(env):
        for line in open(env, encoding='utf-8'):
            if line.startswith('HATCH_INTERRUPT_AT='):
                return line.split('=', 1)[1].strip().encode()
    return None


def put(corpus, data):
    if len(data) > LIMIT:
        return
    os.makedirs(corpus, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(corpus, name), 'wb') as f:
        f.write(data)


def sections(words, files, extra=()):
    data = b' '.join(words) + b'\n'
    for name, content in list(files.items()) + list(extra):
        data += b'@@' + name.encode() + b'\n' + content + b'\n'
    return data


SELVANE = [
    b'"C:\\jww\\Selvane.exe" -type=JWW -ext=jww -full=0\n@@dialog\nok\nC:\\jww\\data\\plan.jww\n',
    b'Selvane -save=1 -overwrite=1 -savename=out -ext=txt -type=Text\n@@dialog\ncancel\n',
    b'Selvane -restore=last -restorename=1 -key=p -namekey=n -folderkey=f -template=t.txt -output=o.txt\n'
    b'@@ini\nlast=D:\\work\\a\\b.jww\n@@t.txt\nset P=%%p%%\nset N=%%n%%\nset F=%%f%%\n'
    b'@@dialog\nok\nD:\\work\\a\\c.jww\n',
    b'Selvane -jww=1 -noext=1 -full=0 -default=sub\n@@jwc_temp.txt\nhq\nfile=C:\\jww\\draw\\x.jww\n'
    b'@@dialog\nok\nC:\\jww\\draw\\x.jww\n',
    b'Selvane -jww=1\n@@dialog\nfail\n',
    b'Selvane -full=0 -template=t -output=o\n@@exe\n\\\\server\\share\\tools\\Selvane.exe\n@@t\n%%selectfile%%\n'
    b'@@dialog\nok\n\\\\server\\share\\x.txt\n@@ini\nab%%cd|%%cd\n',
]


# The tables of fuzz/shapes.cpp: lengths are counted in tolerances.
SCALES = [100, 1, 0.1, 10, 50, 20, 0.5, 1000, 0.01, 200, 5, 2, 25, 0.2, 0.001, 10000]
NEAR = [0, 0, 0.5, -0.5, 1, -1, 1.5, -1.5, 2, -2, 3, -3, 0.25, 4, 1, -1]
SIZES = [0, 0, 10, -10, 20, -20, 60, -60, 200, -200, 1000, -1000, 2000, -2000, 100, 4000]
LENGTHS = [0.5, 1, 1.5, 2, 3, 10, 20, 60, 100, 200, 400, 1000, 0.25, 2000, 101, 99]
ANGLES = [0, 45, 90, 30, 60, 135, 180, 15, 0.001, 89.999, 1, 120, 270, -45, 22.5, 360]
PLAIN_WORDS = {'/s1': 0, '/s2': 1, '/s3': 2, '/s4': 3, '/s7': 4, '/s8': 5, '/e': 6, '/e0': 7,
               '/j1': 12, '/b': 13}
LENGTH_WORDS = {'/o': 8, '/p': 9, '/w': 11}


def offset(v):
    """The byte of an offset of v tolerances (a round size and a near step)."""
    for i, size in enumerate(SIZES):
        if v - size in NEAR:
            return bytes([i << 4 | NEAR.index(v - size)])
    raise ValueError('no byte for an offset of %r tolerances' % v)


def nudge(dx, dy):
    return bytes([NEAR.index(dy) << 4 | NEAR.index(dx)])


def pick(back, by=None):
    """The end used back steps ago, nudged by (dx, dy) tolerances."""
    return bytes([back | 0x80]) + nudge(*by) if by else bytes([back])


def seg(back, dx, dy, reverse=False, by=None):
    return bytes([0x10 if reverse else 0]) + pick(back, by) + offset(dx) + offset(dy)


def chain(back, *steps):
    """Segments end to end from the end back steps ago, by the offsets."""
    data = bytes([4 | (len(steps) - 2) << 4]) + pick(back)
    return data + b''.join(offset(dx) + offset(dy) for dx, dy in steps)


def star(back, *arms):
    """Segments out of one end to the offsets, every other one drawn inwards."""
    data = bytes([15 | 0x10 | (len(arms) - 2) << 5]) + pick(back)
    return data + b''.join(offset(dx) + offset(dy) for dx, dy in arms)


def poly(back, u, v, triangle=False, miss=None):
    op = 5 | (0x20 if triangle else 0) | (0x10 if miss else 0)
    data = bytes([op]) + pick(back) + offset(u[0]) + offset(u[1]) + offset(v[0]) + offset(v[1])
    return data + (nudge(*miss) if miss else b'')


def circle(back, r):
    return bytes([7]) + pick(back) + offset(r)


def arc(back, r, start, sweep=None, near_sweep=None):
    """An arc from the angle start through a table sweep, or through an arc
    near_sweep tolerances long."""
    op = 7 | 0x10 | (0x20 if near_sweep is not None else 0)
    angle_byte = ANGLES.index(start) | (ANGLES.index(sweep) if sweep is not None else 0) << 4
    data = bytes([op]) + pick(back) + offset(r) + bytes([angle_byte])
    return data + (bytes([NEAR.index(near_sweep)]) if near_sweep is not None else b'')


def point(back, dx, dy, tag=0):
    return bytes([9 | tag << 4]) + pick(back) + offset(dx) + offset(dy)


def repeat(back, reverse=False, by=None):
    op = 11 | (0x20 if by else 0) | (0x40 if reverse else 0)
    return bytes([op, back]) + (nudge(*by) if by else b'')


def text(text_type, back, dx, dy):
    return bytes([13, text_type - 1]) + pick(back) + offset(dx) + offset(dy)


def end(x, y):
    """An end of its own at (x, y) tolerances, to start from."""
    return bytes([15]) + offset(x) + offset(y)


def group(other):
    return bytes([14 | (0x10 if other else 0)])


def word(w):
    if w in PLAIN_WORDS:
        return bytes([PLAIN_WORDS[w]])
    if w.startswith('/a'):
        return bytes([10 | ANGLES.index(float(w[2:])) << 4])
    return bytes([LENGTH_WORDS[w[:2]] | LENGTHS.index(float(w[2:])) << 4])


def shapes(scale, words, *entities, other_scale=None):
    """A run input whose "@@shapes" part draws the entities at the scale."""
    other = SCALES.index(other_scale if other_scale is not None else scale)
    data = bytes([other << 4 | SCALES.index(scale), len(words)]) + b''.join(word(w) for w in words)
    return b'@@shapes\n' + data + b''.join(entities)


# Drawings whose pieces meet, miss or overlap at the tolerance, each at
# scales where the tolerance is large and small against the drawing.
def tolerance_seeds():
    square = poly(0, (200, 0), (0, 200))
    seeds = []
    # A pitch, gap or band width that the run takes at each scale (none
    # within 0.5 of 0): 5, 0.505, 1 and 50 units. At the scale 1000 pieces
    # shorter than the tolerance (5) outlast the intake, which drops those
    # below 0.5.
    for scale, fine in ((100, 10), (1, 101), (0.1, 2000), (1000, 10)):
        seeds += [
            # Three lines from one point, the last one and a half tolerances long.
            shapes(scale, [], seg(0, 200, 60), seg(1, 20, 0), seg(2, 0, 1.5, reverse=True)),
            # A rectangle with a lead at the middle of each short side.
            shapes(scale, ['/s1', '/a45', '/p%g' % fine], poly(0, (200, 0), (0, 20)),
                   end(0, 10), seg(0, -60, 0), end(200, 10), seg(0, 60, 0)),
            # A square whose last side misses its start by half a tolerance,
            # by the tolerance and by twice it, checked for breaks.
            shapes(scale, ['/e'], poly(0, (200, 0), (0, 200), miss=(0.5, 0))),
            shapes(scale, ['/e0'], poly(0, (200, 0), (0, 200), miss=(1, 1))),
            shapes(scale, [], poly(0, (200, 0), (0, 200), miss=(2, 0))),
            # A square with a point inside and a side again, shifted by half a tolerance.
            shapes(scale, ['/s2', '/w%g' % fine], square, repeat(1, by=(0.5, 0)), point(3, 100, 100)),
            # Two squares on one side, that side drawn twice the other way round.
            shapes(scale, ['/s1', '/a90', '/p%g' % fine], square, poly(2, (200, 0), (0, 200)), repeat(3, reverse=True)),
            # A circle touching a side of a square, an arc a tolerance long at a corner.
            shapes(scale, ['/s3', '/p%g' % fine], square, circle(0, 100), arc(1, 20, 0, near_sweep=1)),
            # A quarter arc closed by two radii, one of them a tolerance short.
            shapes(scale, [], arc(0, 200, 0, sweep=90), seg(0, 200, 0), seg(1, 0, 199)),
            # A triangle with a side of no length, and one of the tolerance.
            shapes(scale, ['/s4', '/a30'], poly(0, (200, 0), (200, 0), triangle=True),
                   poly(0, (200, 0), (1, 200), triangle=True)),
            # An open chain with a point beside it, for a band.
            shapes(scale, ['/o%g' % fine], seg(0, 200, 0), seg(0, 0, 200), seg(0, 1, 0), point(1, 10, -10, tag=2)),
            # Four lines out of one corner of a square, one two tolerances long.
            shapes(scale, [], square, star(0, (200, 60), (20, 0), (0, 2), (-10, -10))),
            # A zigzag chain with a step of the tolerance, with a point beside it for a band.
            shapes(scale, ['/o%g' % fine], chain(0, (60, 0), (0, 1), (60, 0), (0, -60)), point(0, 10, 10, tag=2)),
            # A text box inside a square, one at the tolerance's height on a side.
            shapes(scale, ['/s1', '/a0', '/p%g' % fine], square, text(5, 2, 60, 0), text(1, 3, 20, 0)),
            # A square half in another layer group.
            shapes(scale, ['/j1'], seg(0, 200, 0), seg(0, 0, 200), group(True), seg(1, 0, 200, reverse=True),
                   seg(1, 200, 0), other_scale=SCALES[(SCALES.index(scale) + 1) % len(SCALES)]),
        ]
    return seeds


def main():
    corpus_root = os.path.join(HERE, 'corpus')
    for target in ('run', 'intake', 'options', 'figure', 'selvane'):
        shutil.rmtree(os.path.join(corpus_root, target), ignore_errors=True)
    for case_dir in sorted(glob.glob(os.path.join(CASES, '*'))):
        if not os.path.isdir(case_dir):
            continue
        files = case_files(case_dir)
        words = case_words(case_dir)
        extra = []
        at = interrupt_at(case_dir)
        if at:
            extra.append(('interrupt', at))
        put(os.path.join(corpus_root, 'run'), sections(words, files, extra))
        exchange = files.get('jwc_temp.txt')
        if exchange:
            put(os.path.join(corpus_root, 'intake'), exchange)
        others = {n: d for n, d in files.items() if n != 'jwc_temp.txt' and not n.endswith('.jwk')}
        put(os.path.join(corpus_root, 'options'), sections(words, others))
        for name, data in files.items():
            if name.endswith('.jwk'):
                put(os.path.join(corpus_root, 'figure'),
                    b' '.join(w for w in words if not w.lower().startswith(b'/f')) + b'\n' + data)
    # The /m file read before the exchange file.
    room = host_bytes(os.path.join(CASES, 'hatch_square_0', 'in', 'jwc_temp.txt'))
    put(os.path.join(corpus_root, 'intake'), room + b'@@m\n' + room)
    for data in tolerance_seeds():
        put(os.path.join(corpus_root, 'run'), data)
    for data in SELVANE:
        put(os.path.join(corpus_root, 'selvane'), data)


if __name__ == '__main__':
    main()
