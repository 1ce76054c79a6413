#!/usr/bin/env python3
"""Runs hatch and hatch_reference on random drawings and compares the bytes.

hatch_reference is the same program built with the straightforward pair
loops instead of the indexes that hatch uses to skip pairs that cannot meet.
Both must leave exactly the same exchange file, log, console output and exit
status. Each drawing comes from its own seed, so a failure names the seed
that reproduces it (--first SEED --count 1, with --keep to look at it).

A drawing mixes what makes the pair loops interesting: lines snapped to a
coarse grid (shared ends, T-junctions, crossings), repeated and reversed
copies, collinear pieces that overlap or touch, steep lines (the merge turns
them), closed polygons with islands, loops of many short sides, circles,
arcs and elliptic arcs whose ends touch other arcs, texts, indicated points,
a reference line, the break check (/e, also as a text), the band mode (/o)
and every hatch kind, with the figure file for the figure kinds. The
layer-group scale varies, and with it the tolerance.
"""
import argparse
import math
import os
import random
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import jwk  # noqa: E402
from hatch_output import EMULATOR_TRIES  # noqa: E402

SIZE = 1000.0   # the drawing lies in 0..SIZE on both axes
SNAP = 50.0     # the grid that many ends are snapped to


def number(value):
    return ('%.4f' % value).rstrip('0').rstrip('.')


def line(x1, y1, x2, y2):
    return ' %s %s %s %s' % (number(x1), number(y1), number(x2), number(y2))


def snapped(rng):
    return rng.randrange(0, int(SIZE / SNAP) + 1) * SNAP


def polygon(rng, cx, cy, radius, count, turn=None):
    turn = rng.uniform(0, 2 * math.pi) if turn is None else turn
    points = [(cx + radius * math.cos(turn + 2 * math.pi * i / count),
               cy + radius * math.sin(turn + 2 * math.pi * i / count)) for i in range(count)]
    return [line(*points[i], *points[(i + 1) % len(points)]) for i in range(len(points))]


def long_loop(rng, tolerance):
    """A closed outline of many short sides: a ring whose radius waves round
    its centre, or a rectangle whose sides are cut into collinear pieces. The
    inside test counts the winding of a loop this long over the sides near a
    point's height only. In some, every side starts a little off the end of
    the one before (within the tolerance), as hand-drawn sides do: the count
    then closes the gaps by segments of their own."""
    cx, cy = rng.uniform(300, 700), rng.uniform(300, 700)
    count = rng.choice([40, 150, 600])
    if rng.random() < 0.3:
        w, h = rng.uniform(50, 300), rng.uniform(50, 300)
        corners = [(cx - w, cy - h), (cx + w, cy - h), (cx + w, cy + h), (cx - w, cy + h)]
        pieces = count // 4
        points = []
        for i in range(4):
            (x1, y1), (x2, y2) = corners[i], corners[(i + 1) % 4]
            points += [(x1 + (x2 - x1) * k / pieces, y1 + (y2 - y1) * k / pieces) for k in range(pieces)]
    else:
        radius, waves, depth = rng.uniform(60, 400), rng.randint(2, 25), rng.uniform(0.02, 0.2)
        turn = rng.uniform(0, 2 * math.pi)
        points = []
        for i in range(count):
            a = turn + 2 * math.pi * i / count
            r = radius * (1 + depth * math.sin(waves * a))
            points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    starts = list(points)
    if rng.random() < 0.35:
        for i, (x, y) in enumerate(points):
            off, a = rng.uniform(0.05, 0.9) * tolerance, rng.uniform(0, 2 * math.pi)
            starts[i] = (x + off * math.cos(a), y + off * math.sin(a))
    return [line(*starts[i], *points[(i + 1) % len(points)]) for i in range(len(points))]


def random_lines(rng, count):
    rows = []
    kept = []
    for _ in range(count):
        kind = rng.random()
        if kind < 0.35 or not kept:
            seg = (snapped(rng), snapped(rng), snapped(rng), snapped(rng))
            if rng.random() < 0.5:  # upright or level
                seg = (seg[0], seg[1], seg[0], seg[3]) if rng.random() < 0.5 else (seg[0], seg[1], seg[2], seg[1])
            if seg[:2] == seg[2:]:
                continue
        elif kind < 0.5:  # the same segment again, maybe reversed
            x1, y1, x2, y2 = rng.choice(kept)
            seg = (x1, y1, x2, y2) if rng.random() < 0.5 else (x2, y2, x1, y1)
        elif kind < 0.65:  # a collinear piece that overlaps, touches or misses
            x1, y1, x2, y2 = rng.choice(kept)
            t1, t2 = rng.choice([(0.5, 1.5), (1.0, 2.0), (1.05, 1.8), (-0.5, 0.3), (0.2, 0.8)])
            seg = (x1 + t1 * (x2 - x1), y1 + t1 * (y2 - y1), x1 + t2 * (x2 - x1), y1 + t2 * (y2 - y1))
        elif kind < 0.78:  # from just off a point of another segment: within the contact distance or not
            x1, y1, x2, y2 = rng.choice(kept)
            t = rng.choice([0, 1, rng.random()])
            off = rng.choice([0.02, 0.05, 0.09, 0.12, 0.3])
            a = rng.uniform(0, 2 * math.pi)
            x, y = x1 + t * (x2 - x1) + off * math.cos(a), y1 + t * (y2 - y1) + off * math.sin(a)
            seg = (x, y, snapped(rng), snapped(rng))
        elif kind < 0.85:  # a steep line, down or up
            x = rng.uniform(0, SIZE)
            y = rng.uniform(0, SIZE)
            dx = rng.choice([-1, 1]) * rng.uniform(0, 60)
            seg = (x, y, x + dx, y + rng.choice([-1, 1]) * rng.uniform(100, 300))
        else:  # free
            seg = tuple(rng.uniform(0, SIZE) for _ in range(4))
        kept.append(seg)
        rows.append(line(*seg))
    return rows


def random_arcs(rng, count):
    rows = []
    circles = []
    for _ in range(count):
        kind = rng.random()
        if kind < 0.3 or not circles:
            cx, cy, r = snapped(rng), snapped(rng), rng.choice([SNAP, 2 * SNAP, rng.uniform(20, 200)])
            circles.append((cx, cy, r))
            rows.append('ci %s %s %s' % (number(cx), number(cy), number(r)))
        elif kind < 0.7:  # an arc, often of a circle already drawn, ends on round angles
            cx, cy, r = rng.choice(circles) if rng.random() < 0.5 else (snapped(rng), snapped(rng), SNAP)
            a = rng.choice([0, 45, 90, 180, 270, rng.uniform(0, 360)])
            b = rng.choice([a + 90, a + 180, rng.uniform(0, 360)])
            rows.append('ci %s %s %s %s %s 1 0' % (number(cx), number(cy), number(r), number(a), number(b % 360)))
        else:  # an elliptic arc or whole ellipse
            cx, cy = snapped(rng), snapped(rng)
            r = rng.uniform(30, 200)
            a = rng.uniform(0, 360)
            b = a if rng.random() < 0.3 else rng.uniform(0, 360)
            rows.append('ci %s %s %s %s %s %s %s' % (number(cx), number(cy), number(r), number(a), number(b),
                                                    number(rng.uniform(0.3, 0.95)), number(rng.uniform(0, 180))))
    return rows


def drawing(rng):
    """Records and command-line words of one drawing, and whether it needs the figure file."""
    scale = rng.choice([100, 100, 10, 1])
    rows = ['lg0', 'ly0', 'lc1', 'lt1', 'hs' + (' %d' % scale) * 16,
            'hch 3 3 3 3 3 3 3 3 3 3', 'hcc 1 1 1 1 1 1 1 1 1 1', '#']
    # a room with islands
    room_end = len(rows)
    if rng.random() < 0.7:
        cx, cy = rng.uniform(300, 700), rng.uniform(300, 700)
        rows += polygon(rng, cx, cy, rng.uniform(250, 400), rng.randint(3, 8))
        for _ in range(rng.randint(0, 3)):
            rows += polygon(rng, cx + rng.uniform(-100, 100), cy + rng.uniform(-100, 100), rng.uniform(20, 60),
                            rng.randint(3, 6))
        room_end = len(rows)
    rows += random_lines(rng, rng.randint(0, rng.choice([40, 40, 150])))
    rows += random_arcs(rng, rng.randint(0, rng.choice([8, 8, 30])))
    if rng.random() < 0.5:
        rows.append('hhp1ln')
        rows.append(line(*(rng.uniform(0, SIZE) for _ in range(4))))
    for _ in range(rng.randint(0, 2)):
        x, y = rng.uniform(0, SIZE), rng.uniform(0, SIZE)
        angle = rng.uniform(0, 2 * math.pi)
        rows.append('ch %s %s %s %s "TEXT' % (number(x), number(y), number(40 * math.cos(angle)),
                                                number(40 * math.sin(angle))))
    words = []
    if rng.random() < 0.12:
        rows.append('ch 0 0 1 0 "/e0' if rng.random() < 0.5 else 'ch 0 0 1 0 "/e')
    for _ in range(rng.choice([0, 0, 1, 2, 3])):
        rows.append('hp%d %s %s' % (rng.randint(3, 9), number(rng.uniform(0, SIZE)), number(rng.uniform(0, SIZE))))
    if rng.random() < 0.5:
        rows.append('hp2 %s %s' % (number(rng.uniform(0, SIZE)), number(rng.uniform(0, SIZE))))

    if rng.random() < 0.2:
        words.append('/e0')
    if rng.random() < 0.15:
        words.append('/o%s' % number(rng.uniform(10, 60)))
        rows.append('hp1 %s %s' % (number(rng.uniform(0, SIZE)), number(rng.uniform(0, SIZE))))
    if rng.random() < 0.2:
        words.append('/j1')
    kind = rng.randint(1, 8)
    words.append('/s%d' % kind)
    figure = False
    if kind <= 3:
        words.append('/a' + ','.join(number(rng.uniform(0, 180)) for _ in range(rng.randint(1, 2))))
        words.append('/p%s' % number(rng.uniform(25, 80)))
        if kind > 1:
            words.append('/w%s' % number(rng.uniform(5, 20)))
    elif kind == 4:
        words.append('/t%s,%s' % (number(rng.uniform(40, 120)), number(rng.uniform(20, 60))))
        words.append('/a%s' % number(rng.uniform(0, 90)))
    elif kind in (5, 6):
        figure = True
        words.append('/ffig')
        if kind == 6:
            words += ['/w%s' % number(rng.uniform(40, 100)), '/p%s' % number(rng.uniform(40, 100))]
        if rng.random() < 0.3:
            words.append('/r%d' % rng.randint(1, 20))
    elif kind == 7:
        words.append('/g%d' % rng.randint(1, 6))
    # A long loop beside the room, drawn last so that the rest of the drawing
    # of each seed stays as it was.
    if rng.random() < 0.3:
        rows[room_end:room_end] = long_loop(rng, 0.5 * scale / 100)
    return rows, words, figure


def write_inputs(folder, rows, figure):
    with open(os.path.join(folder, 'jwc_temp.txt'), 'wb') as f:
        f.write(('\r\n'.join(rows) + '\r\n').encode('cp932'))
    if figure:
        jwk.write(os.path.join(folder, 'fig.jwk'),
                  lines=[jwk.line(0, 0, 30, 0), jwk.line(30, 0, 15, 25, colour=2), jwk.line(15, 25, 0, 0)],
                  arcs=[jwk.arc(15, 10, 6)], points=[jwk.point(15, 8)])


def folder_files(folder):
    files = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), 'rb') as f:
            files[name] = f.read()
    return files


def run(runner, program, folder, words):
    """(exit status, console output, the folder's files afterwards). hatch
    ends every failure by writing a message into jwc_temp.txt, so a run under
    the runner that failed and left every file as it was never got as far as
    hatch (an emulator that lost its server on a busy machine) and is made
    again, at most EMULATOR_TRIES times in all."""
    command = shlex.split(runner) + [program] + words
    before = folder_files(folder)
    for attempt in range(EMULATOR_TRIES if runner else 1):
        proc = subprocess.run(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        files = folder_files(folder)
        if proc.returncode == 0 or files != before:
            break
    return proc.returncode, proc.stdout, files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--runner', default='')
    parser.add_argument('--hatch', required=True)
    parser.add_argument('--reference', required=True)
    parser.add_argument('--first', type=int, default=1)
    parser.add_argument('--count', type=int, default=300)
    parser.add_argument('--keep', action='store_true', help='leave the scratch folders of failed drawings')
    args = parser.parse_args()
    runner = shlex.split(args.runner)
    if runner and os.path.exists(runner[0]):
        runner[0] = os.path.abspath(runner[0])
    args.runner = shlex.join(runner)
    hatch = os.path.abspath(args.hatch)
    reference = os.path.abspath(args.reference)
    scratch = tempfile.mkdtemp(prefix='hatch-differential-')
    failed = []
    try:
        for seed in range(args.first, args.first + args.count):
            rng = random.Random(seed)
            rows, words, figure = drawing(rng)
            results = []
            for name, program in (('hatch', hatch), ('reference', reference)):
                folder = os.path.join(scratch, '%d-%s' % (seed, name))
                os.makedirs(folder)
                write_inputs(folder, rows, figure)
                results.append(run(args.runner, program, folder, words))
            if results[0] != results[1]:
                (status_a, out_a, files_a), (status_b, out_b, files_b) = results
                what = [n for n in sorted(set(files_a) | set(files_b)) if files_a.get(n) != files_b.get(n)]
                if status_a != status_b:
                    what.append('exit status %d / %d' % (status_a, status_b))
                if out_a != out_b:
                    what.append('console output')
                failed.append(seed)
                print('seed %d (%s): %s differ' % (seed, ' '.join(words), ', '.join(what)))
            else:
                for name in ('hatch', 'reference'):
                    shutil.rmtree(os.path.join(scratch, '%d-%s' % (seed, name)), ignore_errors=True)
    finally:
        if not (args.keep and failed):
            shutil.rmtree(scratch, ignore_errors=True)
        else:
            print('scratch folders kept in', scratch)
    print('%d drawings, %d differ' % (args.count, len(failed)))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
