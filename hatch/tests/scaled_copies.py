#!/usr/bin/env python3
"""Checks that hatch gives the same result, in proportion, at every scale.

A drawing and its copy with every coordinate, radius, text size, size
option (/p /v /w /t /o /k) and layer-group scale multiplied by one factor
are the same drawing at another scale: the coincidence tolerance (0.005 x
the scale) and every bound that decides whether two things touch follow
the factor, so the copy must be hatched (or checked for breaks) exactly as
the drawing is, its records divided by the factor. Each drawing is run at
the factors in FACTORS and compared with its run at the factor 1: the same
exit status, the same messages, the same line and circle records up to
rounding (their order may differ where two records lie at one height).

The drawings are the region cases (cases/region_*: small symbols and
mechanical parts at the scales 0.1 to 10 whose bounds were once fixed in
drawing units) and the small drawings in OWN below.
"""
import argparse
import os
import re
import shlex
import shutil
import sys
import tempfile

from hatch_output import RUN_BOUND, run_program

FACTORS = (0.01, 0.1, 1, 10, 100, 1000)
RELATIVE = 1e-9   # records agree within this times the drawing's size
SIZE_OPTIONS = 'pvwtok'  # option letters whose numbers are sizes in drawing units
HERE = os.path.dirname(os.path.abspath(__file__))


def header(scale):
    return ['hq', 'hs ' + ' '.join(['%r' % scale] * 16), 'lg0', 'ly0', 'lc1', 'lt1', '#']


def square(x, y, side):
    return [' %r %r %r %r' % s for s in ((x, y, x + side, y), (x + side, y, x + side, y + side),
                                          (x + side, y + side, x, y + side), (x, y + side, x, y))]


# Small drawings, each (name, records, option words), at the scale given in
# its "hs" record.
OWN = [
    # A 10 x 10 square at 1:1 with a fine double hatch: the sizes are judged
    # against the tolerance of the drawing.
    ('fine double hatch at 1:1', header(1) + square(0, 0, 10) + ['hp3 5 5'], '/s2 /a30 /p2 /w0.3'),
    # A square whose last side is 0.3 long (closed by a short jog): such a
    # side is no coincidence at 1:1 and must be kept.
    ('square closed by a short side at 1:1',
     header(1) + [' 0 0 10 0', ' 10 0 10 10', ' 10 10 0 10', ' 0 10 0 0.3', ' 0 0.3 0 0', 'hp3 5 5'],
     '/s1 /a45 /p0.5'),
    # A circle of radius 0.3 across the corner of a square, the point in the
    # circle's own part, at 1:10.
    ('small circle across a corner at 1:10',
     header(0.1) + square(0, 0, 1) + ['ci 1 1 0.3', 'hp3 1.15 1.15'], '/s1 /a0 /p0.05'),
    # A square with a text inside it at 1:2: the text's box is an island.
    ('square with a text at 1:2',
     header(0.5) + ['hch 1.5'] + square(0, 0, 20) + ['cn1', 'ch 5 8 6 0 "AB"', 'hp3 2 2'],
     '/s1 /a0 /p0.5'),
    # Bricks in a rounded slot at 1:1.
    ('bricks in a rounded slot at 1:1',
     header(1) + [' 0 0 10 0', ' 10 4 0 4', 'ci 10 2 2 270 90 1 0', 'ci 0 2 2 90 270 1 0', 'hp3 5 2'],
     '/s4 /a0 /t2,0.8'),
    # Fans and barbs, laid out from the extent of a room away from the
    # origin, at 1:100 (at the factor 1000 every coordinate lies beyond
    # 100000).
    ('fans in a room away from the origin at 1:100',
     header(100) + square(300, 400, 1000) + ['hp3 800 900'], '/s7 /g3'),
    ('barbs in a room away from the origin at 1:100',
     header(100) + square(300, 400, 1000) + ['hp3 800 900'], '/s8'),
    # The break check on a small mechanism: a small circle, two lines that
    # meet, one that stops 0.02 short, and crosses at 1:1.
    ('break check of small parts at 1:1',
     header(1) + ['ci 0 0 0.2', ' 1 0 2 0', ' 2 0 2 1', ' 2 1.02 1 1.02', ' 3 -0.4 3 0.4', ' 2.6 0 3.4 0'],
     '/e0'),
]


def scaled_words(words, factor):
    out = []
    for w in words:
        if len(w) > 2 and w[0] == '/' and w[1].lower() in SIZE_OPTIONS:
            out.append(w[:2] + ','.join('%r' % (float(v) * factor) for v in w[2:].split(',')))
        else:
            out.append(w)
    return out


def scaled_records(records, factor):
    """The records with every length multiplied by the factor."""
    def times(fields):
        return ' '.join('%r' % (float(v) * factor) for v in fields)
    out = []
    for r in records:
        if r.startswith(' '):
            r = ' ' + times(r.split())
        elif r.startswith('ci'):
            f = r.split()[1:]
            r = 'ci ' + ' '.join([times(f[:3])] + f[3:])
        elif re.match(r'c[hvsropktz2] ', r) and '"' in r:
            head, text = r.split('"', 1)
            f = head.split()
            r = f[0] + ' ' + times(f[1:5]) + ' "' + text
        elif re.match(r'hp\d', r):
            f = r.split()
            r = f[0] + ' ' + times(f[1:3])
        elif r.startswith('hs'):
            r = 'hs ' + times(r.split()[1:])
        out.append(r)
    return out


def run(runner, hatch, records, words, work):
    """Exit status and the records written: ('line', values), ('circle', values), ('message', text)."""
    os.makedirs(work)
    proc, raw = run_program(runner, hatch, os.path.join(work, 'jwc_temp.txt'),
                            ('\r\n'.join(records) + '\r\n').encode('cp932'), words)
    if proc is None:
        return None, []
    lines = raw.decode('cp932').split('\r\n')
    written = []
    for line in lines:
        if line.startswith(' '):
            written.append(('line', [float(v) for v in line.split()]))
        elif line.startswith('ci '):
            written.append(('circle', [float(v) for v in line.split()[1:]]))
        elif line.startswith('h#') or line.startswith('hq'):
            written.append(('message', line))
    return proc.returncode, written


def difference(base, copy, factor):
    """What differs between the run at the factor 1 and the copy's run brought back by the factor."""
    (status, records), (copy_status, copy_records) = base, copy
    if copy_status is None:
        return 'did not end within %g s' % RUN_BOUND
    if status != copy_status:
        return 'exit status %s, at the factor 1 %s' % (copy_status, status)
    back = [(k, [v / factor for v in values]) if k != 'message' else (k, values) for k, values in copy_records]
    if len(back) != len(records):
        return '%d records, at the factor 1 %d' % (len(back), len(records))
    if [r for r in back if r[0] == 'message'] != [r for r in records if r[0] == 'message']:
        return 'other messages'
    size = max([abs(v) for k, values in records if k != 'message' for v in values] + [1e-300])
    bound = RELATIVE * size

    def same(a, b):
        if a[0] == 'message' or b[0] == 'message':
            return a == b
        return a[0] == b[0] and len(a[1]) == len(b[1]) and all(abs(x - y) <= bound for x, y in zip(a[1], b[1]))
    if all(same(a, b) for a, b in zip(records, back)):
        return None
    # Records at one height may come in another order: every record must
    # still find its own counterpart.
    left = [r for r in back if r[0] != 'message']
    for r in records:
        if r[0] == 'message':
            continue
        match = next((i for i, b in enumerate(left) if same(r, b)), None)
        if match is None:
            return 'no counterpart for the %s %s' % (r[0], ' '.join('%.9g' % v for v in r[1]))
        del left[match]
    return None


def drawings():
    cases = os.path.join(HERE, 'cases')
    for name in sorted(os.listdir(cases)):
        if not name.startswith('region_'):
            continue
        with open(os.path.join(cases, name, 'in', 'jwc_temp.txt'), encoding='utf-8') as f:
            records = f.read().split('\n')[:-1]
        with open(os.path.join(cases, name, 'args'), encoding='utf-8') as f:
            words = shlex.split(f.read())
        yield name, records, words
    for name, records, words in OWN:
        yield name, records, words.split()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--runner', default='')
    parser.add_argument('--hatch', required=True)
    args = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix='hatch-scaled-')
    failed = 0
    count = 0
    try:
        for name, records, words in drawings():
            count += 1
            base = run(args.runner, args.hatch, records, words, os.path.join(scratch, '%d-1' % count))
            problems = []
            if base[0] is None:
                problems.append('did not end within %g s' % RUN_BOUND)
            elif not any(k != 'message' for k, _ in base[1]):
                problems.append('nothing written at the factor 1')
            else:
                for i, factor in enumerate(f for f in FACTORS if f != 1):
                    work = os.path.join(scratch, '%d-%d' % (count, i + 2))
                    copy = run(args.runner, args.hatch, scaled_records(records, factor),
                               scaled_words(words, factor), work)
                    d = difference(base, copy, factor)
                    if d:
                        problems.append('factor %g: %s' % (factor, d))
            failed += 1 if problems else 0
            print('%-48s %s' % (name, 'differs' if problems else 'same at every factor'), flush=True)
            for p in problems:
                print('    ' + p)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print('%d drawings, %d differ' % (count, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
