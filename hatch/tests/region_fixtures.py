#!/usr/bin/env python3
"""Runs the region fixtures of hatch and checks what their expected files say.

Each folder under regions/ beside this script is one drawing as the host
writes it, run once:

  jwc_temp.txt   the exchange file (code page 932, CR LF, the scale in hs)
  args           the option words
  expected.txt   what must come out; its comments say which kind it is:

    polygon / ring / pieces   a hatch: the outlines that must be hatched, each
                 a polygon of rings (the outer ring first, then its islands;
                 arcs as 1-degree chords), and the pieces that the hatch lines
                 through the base point cut from them, each end drawn in
                 from the outline by about twice the tolerance. The run must
                 end with status 0 and no message; every expected piece must
                 be covered by the written lines; the total length written
                 must be within 1 % of that of the expected pieces carried
                 out to the outline; and nothing may lie outside the
                 outlines grown by the tolerance.
    must / may   the break check: each "must" end gets exactly one break
                 circle (a circle whose centre is within the tolerance of
                 it); a circle anywhere but at a "must" or "may" end is wrong.
    crash        the run must only end normally: status 0 or 1, the
                 exchange file written again, a failure told by one message.

The tolerance is read from the comment of expected.txt ("tolerance T").
Needs shapely (Debian's python3-shapely) for the outline checks.

Fixtures whose faults are not mended yet are listed in KNOWN: they are run
and reported, not counted, and a listed fixture that passes is reported to be
taken off the list.
"""
import argparse
import math
import os
import re
import shlex
import shutil
import sys
import tempfile

from hatch_output import run_hatch

try:
    from shapely.geometry import LineString, Point, Polygon
    from shapely.ops import unary_union
except ImportError:
    sys.exit('shapely is missing: install python3-shapely (tools/install-deps) and run this with /usr/bin/python3')

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'regions')

LENGTH_SHARE = 0.01   # the total length written may differ by this share from the expected one

# Fixtures with faults not mended yet, and what each shows.
KNOWN = {
}


class Expected:
    def __init__(self, path):
        with open(path, encoding='utf-8') as f:
            text = f.read()
        match = re.search(r'tolerance ([0-9.eE+-]+)\)', text)
        if not match:
            raise ValueError('%s: no "tolerance T" in its comments' % path)
        self.tolerance = float(match.group(1))
        self.kind = None
        self.polygons = []   # each a list of rings, a ring a list of points
        self.pieces = []
        self.must = []
        self.may = []
        target = None
        for line in text.split('\n'):
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            if line == 'polygon':
                self.kind = 'hatch'
                self.polygons.append([])
            elif line == 'ring':
                self.polygons[-1].append([])
                target = self.polygons[-1][-1]
            elif line == 'pieces':
                target = self.pieces
            elif line in ('must', 'may'):
                self.kind = 'breaks'
                target = self.must if line == 'must' else self.may
            elif line == 'crash':
                self.kind = 'crash'
            else:
                numbers = [float(w) for w in line.split()]
                target.append(tuple(numbers) if target is self.pieces else (numbers[0], numbers[1]))
        if self.kind is None:
            raise ValueError('%s: neither polygon, must/may nor crash' % path)

    def area(self):
        """The union of the outlines, islands taken out; rings that are no
        area (slivers of the chords) are left out."""
        shapes = []
        for rings in self.polygons:
            outer = Polygon(rings[0]).buffer(0)
            holes = [Polygon(r).buffer(0) for r in rings[1:] if len(r) >= 4]
            holes = [h for h in holes if h.area > 0]
            shapes.append(outer.difference(unary_union(holes)) if holes else outer)
        return unary_union(shapes)


def segment(piece):
    x1, y1, x2, y2 = piece
    return LineString([(x1, y1), (x2, y2)]) if (x1, y1) != (x2, y2) else Point(x1, y1)


def uncovered(piece, lines, tolerance):
    """The stretches of the expected piece that no written line covers:
    lines parallel to it and within a hundredth of the tolerance of its line
    are projected onto it."""
    x1, y1, x2, y2 = piece
    length = math.hypot(x2 - x1, y2 - y1)
    if length == 0:
        return []
    dx, dy = (x2 - x1) / length, (y2 - y1) / length
    near = tolerance / 100
    covers = []
    for a1, b1, a2, b2 in lines:
        offsets = [abs((a - x1) * dy - (b - y1) * dx) for a, b in ((a1, b1), (a2, b2))]
        if max(offsets) > near:
            continue
        u1, u2 = sorted(((a1 - x1) * dx + (b1 - y1) * dy, (a2 - x1) * dx + (b2 - y1) * dy))
        covers.append((u1, u2))
    gaps = []
    at = 0.0
    for u1, u2 in sorted(covers):
        if u1 > at:
            gaps.append((at, min(u1, length)))
        at = max(at, u2)
        if at >= length:
            break
    if at < length:
        gaps.append((at, length))
    return [(x1 + a * dx, y1 + a * dy, x1 + b * dx, y1 + b * dy) for a, b in gaps if b - a > tolerance]


def carried_to_outline(piece, area):
    """The length of the stretch of the piece's line inside the area that
    holds the piece's middle: the piece carried out to the outline."""
    x1, y1, x2, y2 = piece
    length = math.hypot(x2 - x1, y2 - y1)
    if length == 0:
        return 0.0
    dx, dy = (x2 - x1) / length, (y2 - y1) / length
    reach = 2 * max(area.bounds[2] - area.bounds[0], area.bounds[3] - area.bounds[1])
    line = LineString([(x1 - reach * dx, y1 - reach * dy), (x2 + reach * dx, y2 + reach * dy)])
    middle = Point((x1 + x2) / 2, (y1 + y2) / 2)
    cut = line.intersection(area)
    parts = getattr(cut, 'geoms', [cut])
    best = min(parts, key=lambda p: p.distance(middle), default=None)
    return best.length if best is not None and best.distance(middle) < 1e-9 + length * 1e-9 else length


def check_hatch(expected, output):
    problems = []
    if output.status != 0:
        problems.append('exit status %d' % output.status)
    for m in output.messages:
        problems.append('message %r' % m)
    if not output.lines:
        problems.append('nothing written')
        return problems
    tol = expected.tolerance
    missing = [g for p in expected.pieces for g in uncovered(p, output.lines, tol)]
    for x1, y1, x2, y2 in missing[:6]:
        problems.append('hatch missing from (%.6g, %.6g) to (%.6g, %.6g)' % (x1, y1, x2, y2))
    if len(missing) > 6:
        problems.append('... %d stretches missing in all' % len(missing))
    area = expected.area()
    want = sum(carried_to_outline(p, area) for p in expected.pieces)
    got = sum(math.hypot(x2 - x1, y2 - y1) for x1, y1, x2, y2 in output.lines)
    if abs(got - want) > LENGTH_SHARE * want:
        problems.append('%.6g long in all, %.6g wanted (the expected pieces carried to the outline)'
                        % (got, want))
    grown = area.buffer(tol)
    outside = []
    for line in output.lines:
        rest = segment(line).difference(grown)
        if not rest.is_empty and (rest.length > 1e-6 * tol or rest.geom_type == 'Point'):
            outside.append(line)
    for x1, y1, x2, y2 in outside[:6]:
        problems.append('line (%.6g, %.6g) to (%.6g, %.6g) outside the outlines' % (x1, y1, x2, y2))
    if len(outside) > 6:
        problems.append('... %d lines outside in all' % len(outside))
    return problems


def check_breaks(expected, output):
    problems = []
    if output.status != 0:
        problems.append('exit status %d' % output.status)
    tol = expected.tolerance

    def at(point, circle):
        return math.hypot(circle[0] - point[0], circle[1] - point[1]) <= tol

    for p in expected.must:
        count = sum(1 for c in output.circles if at(p, c))
        if count != 1:
            problems.append('free end (%.6g, %.6g) has %d break circles' % (p[0], p[1], count))
    stray = [c for c in output.circles if not any(at(p, c) for p in expected.must + expected.may)]
    for x, y, r in stray[:6]:
        problems.append('break circle at (%.6g, %.6g), where no end is free' % (x, y))
    if len(stray) > 6:
        problems.append('... %d such circles in all' % len(stray))
    return problems


def check_fixture(args, name, work):
    folder = os.path.join(FIXTURES, name)
    expected = Expected(os.path.join(folder, 'expected.txt'))
    with open(os.path.join(folder, 'args'), encoding='utf-8') as f:
        words = shlex.split(f.read())
    with open(os.path.join(folder, 'jwc_temp.txt'), 'rb') as f:
        data = f.read()
    output = run_hatch(args.runner, args.hatch, data, words, work)
    if not output.ended():
        return ['did not end normally: ' + output.describe()]
    if expected.kind == 'crash':
        with open(os.path.join(work, 'jwc_temp.txt'), 'rb') as f:
            if f.read() == data:
                return ['the exchange file was not written again']
        return []
    if expected.kind == 'breaks':
        return check_breaks(expected, output)
    return check_hatch(expected, output)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--runner', default='', help='the emulator that runs the program (Wine), if any')
    parser.add_argument('--hatch', required=True)
    parser.add_argument('--only', nargs='*', help='fixtures to run (names, or the start of names)')
    args = parser.parse_args()
    names = sorted(n for n in os.listdir(FIXTURES) if os.path.isdir(os.path.join(FIXTURES, n)))
    if args.only:
        names = [n for n in names if any(n.startswith(o) for o in args.only)]
    scratch = tempfile.mkdtemp(prefix='hatch-regions-')
    failed = known = 0
    try:
        for name in names:
            problems = check_fixture(args, name, os.path.join(scratch, name))
            if name in KNOWN:
                verdict = ('known: %s' % KNOWN[name]) if problems else 'PASSES though known: take it off KNOWN'
                known += 1 if problems else 0
            else:
                verdict = 'FAILED' if problems else 'ok'
                failed += 1 if problems else 0
            print('%-28s %s' % (name, verdict), flush=True)
            for p in problems:
                print('    ' + p)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print('%d fixtures, %d failed, %d known' % (len(names), failed, known))
    return 1 if failed or not names else 0


if __name__ == '__main__':
    sys.exit(main())
