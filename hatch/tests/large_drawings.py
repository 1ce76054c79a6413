#!/usr/bin/env python3
"""Drawings larger than any fixed table would hold: each must be hatched whole.

  table    a table of 101 x 101 lines (100 x 100 cells of side 10 on odd
           coordinates, so that no hatch line at /a0 /p4 runs along a side):
           one point in a cell hatches that cell, and 100 points in 100
           cells hatch those cells; every hatch line meets 101 lines.
  ring     a wavy ring of 20,000 sides of about 1.6 (10,000 across), in the
           automatic mode and with a point at its centre, and a regular
           polygon of 2500 sides in the automatic mode (the sides that run
           within a few degrees of upright or level are merged; more than
           2000 stay): a loop of every side traced whole. The hatch on each line must
           be the stretches inside the outline, worked out here from its
           sides.
  tiles    a floor of 60 x 60 tiles of 3 x 3 with joints of 1, in the
           automatic mode: every tile hatched, and nothing else; the probe
           from each tile runs past rows of others.

    large_drawings.py --hatch build/native/hatch/hatch
"""
import argparse
import math
import os
import random
import shutil
import sys
import tempfile
import time

from hatch_output import run_hatch

HEADER = ['lg0', 'ly0', 'lc1', 'lt1', 'hs' + ' 100' * 16,
          'hch 2.5 3 3.5 4 5 6 7 8 10 12', 'hcc 1 1 1 1 1 1 1 1 1 1', '#']
MATCH = 1e-6  # drawing units: ends of a table's hatch agree this well
# The ends of a ring's hatch agree within the coincidence tolerance (0.005 x
# the scale 100): sides that run within a few degrees of level are merged as
# level ones, which moves their ends by up to a tenth of a unit.
RING_MATCH = 0.5


def number(value):
    return ('%.6f' % value).rstrip('0').rstrip('.')


def segment(x1, y1, x2, y2):
    return ' %s %s %s %s' % (number(x1), number(y1), number(x2), number(y2))


def exchange(rows):
    return ('\r\n'.join(HEADER + rows) + '\r\n').encode('cp932')


# --- the table of lines ---------------------------------------------------

TABLE_CELLS = 100   # cells on a side: 101 lines each way
TABLE_PITCH = 4


def cell_corner(i):
    return 10 * i + 1


def table_rows():
    far = cell_corner(TABLE_CELLS)
    rows = [segment(cell_corner(0), cell_corner(k), far, cell_corner(k)) for k in range(TABLE_CELLS + 1)]
    rows += [segment(cell_corner(k), cell_corner(0), cell_corner(k), far) for k in range(TABLE_CELLS + 1)]
    return rows


def cell_hatch(i, j):
    """The hatch of cell (i, j) at /a0 /p4: the multiples of 4 inside it."""
    x0, y0 = cell_corner(i), cell_corner(j)
    return {(float(x0), float(y), float(x0 + 10), float(y))
            for y in range(TABLE_PITCH * math.ceil(y0 / TABLE_PITCH), y0 + 10, TABLE_PITCH)}


def check_table(output, cells):
    if output.status != 0 or output.messages:
        return ['expected status 0 without a message: ' + output.describe()]
    want = set().union(*(cell_hatch(i, j) for i, j in cells))
    got = set(output.lines)
    problems = []
    if len(got) != len(output.lines):
        problems.append('a hatch line is written twice')
    if got != want:
        problems.append('%d lines missing, %d too many, e.g. %r' % (
            len(want - got), len(got - want), sorted(got ^ want)[:3]))
    return problems


def table_case(count):
    """The table with points in count distinct cells, chosen from a fixed seed."""
    rng = random.Random(count)
    cells = rng.sample([(i, j) for i in range(TABLE_CELLS) for j in range(TABLE_CELLS)], count)
    points = ['hp3 %s %s' % (number(cell_corner(i) + 3), number(cell_corner(j) + 7)) for i, j in cells]
    return exchange(table_rows() + points), ['/s1', '/a0', '/p%d' % TABLE_PITCH], \
        lambda output: check_table(output, cells)


# --- the wavy ring --------------------------------------------------------

RING_SIDE = 1.6     # about the length of a side
RING_PITCH = 100


def ring_points(sides):
    """A ring around the origin whose radius waves by a tenth 25 times round,
    with sides of about RING_SIDE."""
    radius = sides * RING_SIDE / (2 * math.pi)
    points = []
    for i in range(sides):
        a = 2 * math.pi * (i + 0.5) / sides
        r = radius * (1 + 0.1 * math.sin(25 * a))
        points.append((round(r * math.cos(a), 4), round(r * math.sin(a), 4)))
    return points


def stretches_inside(points, y):
    """The stretches of the level line at y inside the ring: between its
    crossings with the sides, taken in pairs from the left."""
    xs = []
    for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
        if (y1 < y) != (y2 < y):
            xs.append(x1 + (y - y1) * (x2 - x1) / (y2 - y1))
    xs.sort()
    return [(xs[k], xs[k + 1]) for k in range(0, len(xs), 2)]


def check_ring(output, points):
    if output.status != 0 or output.messages:
        return ['expected status 0 without a message: ' + output.describe()]
    low = min(y for _, y in points)
    high = max(y for _, y in points)
    want = [(a, b, y) for k in range(math.ceil(low / RING_PITCH), math.floor(high / RING_PITCH) + 1)
            for y in [k * RING_PITCH] for a, b in stretches_inside(points, y)]
    got = sorted((min(x1, x2), max(x1, x2), y1) for x1, y1, x2, y2 in output.lines if y1 == y2)
    if len(got) != len(output.lines):
        return ['a hatch piece is not level: ' + output.describe()]
    want.sort()
    if len(got) != len(want):
        return ['%d pieces, %d expected' % (len(got), len(want))]
    for g, w in zip(got, want):
        if any(abs(a - b) > RING_MATCH for a, b in zip(g, w)):
            return ['the piece %r, expected %r' % (g, w)]
    return []


def polygon_points(sides):
    """A regular polygon around the origin with sides of about 10, turned by
    half a step so that no two neighbouring sides are nearly level."""
    radius = sides * 10 / (2 * math.pi)
    return [(round(radius * math.cos(2 * math.pi * (i + 0.5) / sides), 4),
             round(radius * math.sin(2 * math.pi * (i + 0.5) / sides), 4)) for i in range(sides)]


def ring_case(sides, with_point, outline=ring_points):
    points = outline(sides)
    rows = [segment(*points[i], *points[(i + 1) % sides]) for i in range(sides)]
    if with_point:
        rows.append('hp3 0 0')
    return exchange(rows), ['/s1', '/a0', '/p%d' % RING_PITCH], lambda output: check_ring(output, points)


# --- the tiled floor ------------------------------------------------------

TILES = 60      # tiles on a side
TILE_SIDE = 3
TILE_STEP = 4


def tile_corner(i):
    """Corners on halves, so that no hatch line at /a0 /p1 runs along a side."""
    return TILE_STEP * i + 0.5


def tiles_case():
    rows, want = [], set()
    for i in range(TILES):
        for j in range(TILES):
            x0, y0 = tile_corner(i), tile_corner(j)
            x1, y1 = x0 + TILE_SIDE, y0 + TILE_SIDE
            rows += [segment(x0, y0, x1, y0), segment(x1, y0, x1, y1), segment(x1, y1, x0, y1),
                     segment(x0, y1, x0, y0)]
            want |= {(x0, float(y), x1, float(y)) for y in range(math.ceil(y0), math.floor(y1) + 1)}

    def check(output):
        if output.status != 0 or output.messages:
            return ['expected status 0 without a message: ' + output.describe()]
        got = {(min(x1, x2), y1, max(x1, x2), y2) for x1, y1, x2, y2 in output.lines}
        if len(got) != len(output.lines):
            return ['a hatch line is written twice']
        if got != want:
            return ['%d lines missing, %d too many, e.g. %r' % (len(want - got), len(got - want),
                                                                 sorted(got ^ want)[:3])]
        return []
    return exchange(rows), ['/s1', '/a0', '/p1'], check


CASES = [
    ('table, one point', lambda: table_case(1)),
    ('table, 100 points', lambda: table_case(100)),
    ('polygon of 2500 sides, automatic', lambda: ring_case(2500, False, polygon_points)),
    ('ring of 20000 sides, automatic', lambda: ring_case(20000, False)),
    ('ring of 20000 sides, one point', lambda: ring_case(20000, True)),
    ('tiled floor, automatic', tiles_case),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--runner', default='')
    parser.add_argument('--hatch', required=True)
    args = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix='hatch-large-')
    failed = 0
    try:
        for k, (name, make) in enumerate(CASES):
            data, words, check = make()
            began = time.time()
            output = run_hatch(args.runner, args.hatch, data, words, os.path.join(scratch, str(k)))
            took = time.time() - began
            problems = check(output)
            print('%-34s %s (%.2f s)' % (name, 'FAILED' if problems else 'ok', took))
            for p in problems:
                print('    ' + p)
            failed += 1 if problems else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print('%d of %d drawings failed' % (failed, len(CASES)))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
