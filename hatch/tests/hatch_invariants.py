#!/usr/bin/env python3
"""Checks the line hatch of hatch on generated drawings against the geometry.

Each drawing is made from a fixed seed: a star-shaped region with islands
(polygons and a circle) and texts inside it, picked by an indicated point; or
two separate regions and two texts, one inside a region and one outside, for
the automatic region search. hatch is run on it with /s1, one or two random
angles, a random pitch and a random base point, and every line record written
is checked:

  * each piece lies on a hatch line of one family: parallel to its angle, on a
    multiple of the pitch counted from the base point, and the families are
    written one after the other;
  * each piece lies in the hatch area: inside a region and outside every
    island and text box (in the automatic mode a text outside every region
    is hatched); a piece of no length may only stand on an outline, where a
    line passes through a corner of an island or text box;
  * on every hatch line across the drawing the pieces cover exactly the
    stretches of the line that lie in the hatch area, computed here from the
    exact outlines (circles as circles, not as chords).

Lines that pass close to a corner, to a chord end of a circle or along the
top or bottom of a circle, and lines with a stretch whose mid-point lies
within the tolerance band of an outline (a short stretch, or one nearly
parallel to an edge), are left out of the coverage check: there the
program's contact bounds (0.1 at segment ends, the band of 0.7 units around
an edge at the default tolerance) and the chords legitimately differ from
the exact outline. Everything else must match to 1e-6.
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

PITCH_GRID_TOLERANCE = 1e-6   # distance of a piece from its hatch line
MATCH_TOLERANCE = 1e-6        # ends of covered stretches
BOUNDARY_MARGIN = 1.0         # a piece may touch the outline within this band
ON_EDGE_BAND = 0.75           # a point this close to an outline may count as on it
CORNER_BAND = 5.0             # hatch lines this close to a corner are not compared
CHORD_END_BAND = 0.3          # nor this close to a chord end of a circle
CHORD_STEP = math.radians(15)

TEXT_HEIGHT = 30.0            # text type 1: 0.3 at the scale 100


# --- drawings ---------------------------------------------------------------

def star(rng, cx, cy, radius, count):
    """A star-shaped polygon around (cx, cy), counter-clockwise."""
    angles = sorted(rng.uniform(0, 2 * math.pi) for _ in range(count))
    return [(round(cx + r * math.cos(a), 3), round(cy + r * math.sin(a), 3))
            for a, r in ((a, rng.uniform(0.7, 1.0) * radius) for a in angles)]


def regular(cx, cy, radius, count, turn):
    return [(round(cx + radius * math.cos(turn + 2 * math.pi * i / count), 3),
             round(cy + radius * math.sin(turn + 2 * math.pi * i / count), 3)) for i in range(count)]


def text_box(x, y, length, angle):
    """Corners of the box a text covers: along its direction, then up by its height."""
    c, s = math.cos(angle), math.sin(angle)
    return [(x, y), (x + length * c, y + length * s),
            (x + length * c - TEXT_HEIGHT * s, y + length * s + TEXT_HEIGHT * c),
            (x - TEXT_HEIGHT * s, y + TEXT_HEIGHT * c)]


def in_polygon(poly, x, y):
    inside = False
    for i in range(len(poly)):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % len(poly)]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) / (y2 - y1) * (x2 - x1):
            inside = not inside
    return inside


def near_outline(poly, x, y, margin):
    for i in range(len(poly)):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % len(poly)]
        dx, dy = x2 - x1, y2 - y1
        t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)))
        if math.hypot(x1 + t * dx - x, y1 + t * dy - y) < margin:
            return True
    return False


class Drawing:
    def __init__(self, auto):
        self.auto = auto
        self.regions = []   # polygons
        self.islands = []   # polygons
        self.circles = []   # (cx, cy, r) islands
        self.texts = []     # (x, y, length, angle)
        self.point = None

    def boxes(self):
        return [text_box(*t) for t in self.texts]

    def in_area(self, x, y):
        in_region = any(in_polygon(p, x, y) for p in self.regions)
        in_island = (any(in_polygon(p, x, y) for p in self.islands) or
                     any(math.hypot(x - cx, y - cy) < r for cx, cy, r in self.circles))
        in_text = any(in_polygon(b, x, y) for b in self.boxes())
        if in_region:
            return not in_island and not in_text
        return self.auto and in_text and not in_island

    def near_boundary(self, x, y, margin):
        polys = self.regions + self.islands + self.boxes()
        if any(near_outline(p, x, y, margin) for p in polys):
            return True
        # The program sees a circle as its chords, up to the sagitta inside it.
        return any(abs(math.hypot(x - cx, y - cy) - r) < margin + r * (1 - math.cos(CHORD_STEP / 2))
                   for cx, cy, r in self.circles)

    def exchange_file(self, base):
        rows = ['lg0', 'ly0', 'lc1', 'lt1', 'hs' + ' 100' * 16,
                'hch %g 1 1 1 1 1 1 1 1 1' % (TEXT_HEIGHT / 100),
                'hcc 1 1 1 1 1 1 1 1 1 1', '#']
        for poly in self.regions + self.islands:
            for i in range(len(poly)):
                (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % len(poly)]
                rows.append(' %r %r %r %r' % (x1, y1, x2, y2))
        for cx, cy, r in self.circles:
            rows.append('ci %r %r %r' % (cx, cy, r))
        rows.append('cn1')
        for x, y, length, angle in self.texts:
            rows.append('ch %r %r %r %r "T' % (x, y, length * math.cos(angle), length * math.sin(angle)))
        rows.append('hp2 %r %r' % base)
        if self.point:
            rows.append('hp3 %r %r' % self.point)
        return ('\r\n'.join(rows) + '\r\n').encode('ascii')


def points_drawing(rng):
    d = Drawing(auto=False)
    cx, cy, big = rng.uniform(-500, 500), rng.uniform(-500, 500), rng.uniform(400, 700)
    d.regions.append(star(rng, cx, cy, big, rng.randint(5, 12)))
    # Islands and texts at separate places well inside the region.
    spots = []
    while len(spots) < 4:
        if len(spots) and rng.random() < 0.01:
            spots = []  # no room left beside the spots taken: start again
        a, r = rng.uniform(0, 2 * math.pi), rng.uniform(0, 0.45 * big)
        x, y = cx + r * math.cos(a), cy + r * math.sin(a)
        if all(math.hypot(x - sx, y - sy) > 0.3 * big for sx, sy in spots):
            spots.append((x, y))
    size = 0.12 * big
    d.islands.append(regular(*spots[0], size, rng.randint(3, 6), rng.uniform(0, math.pi)))
    d.circles.append((round(spots[1][0], 3), round(spots[1][1], 3), round(size, 3)))
    for x, y in spots[2:]:
        length = rng.uniform(0.5, 1.4) * size
        angle = rng.uniform(0, 2 * math.pi)
        d.texts.append((round(x - length / 2, 3), round(y - length / 2, 3), round(length, 3), angle))
    while True:
        a, r = rng.uniform(0, 2 * math.pi), rng.uniform(0, 0.6 * big)
        p = (round(cx + r * math.cos(a), 3), round(cy + r * math.sin(a), 3))
        if d.in_area(*p) and not d.near_boundary(*p, 5.0):
            d.point = p
            return d


def automatic_drawing(rng):
    d = Drawing(auto=True)
    cy, big = rng.uniform(-300, 300), rng.uniform(250, 400)
    first = star(rng, -1.5 * big, cy, big, rng.randint(5, 9))
    second = star(rng, 1.5 * big, cy + rng.uniform(-big, big), big, rng.randint(5, 9))
    d.regions += [first, second]
    angle = rng.uniform(0, 2 * math.pi)
    # One text in the middle of the first region, one between the regions.
    d.texts.append((round(-1.5 * big - 40, 3), round(cy - 10, 3), 80.0, angle))
    d.texts.append((round(-30.0, 3), round(cy, 3), 60.0, rng.uniform(0, 2 * math.pi)))
    return d


# --- checking -----------------------------------------------------------------

class Family:
    def __init__(self, degrees, pitch, base):
        self.theta = degrees * math.pi / 180
        self.c, self.s = math.cos(self.theta), math.sin(self.theta)
        self.pitch = pitch
        self.base = base

    def to_frame(self, x, y):
        dx, dy = x - self.base[0], y - self.base[1]
        return dx * self.c + dy * self.s, -dx * self.s + dy * self.c

    def to_drawing(self, u, v):
        return (self.base[0] + u * self.c - v * self.s, self.base[1] + u * self.s + v * self.c)


def crossings_on_line(drawing, family, v):
    """The u values where the line v of the family meets an outline, or None
    when the line runs too close to a corner or along a circle's edge."""
    us = []
    polys = drawing.regions + drawing.islands + drawing.boxes()
    for poly in polys:
        pts = [family.to_frame(x, y) for x, y in poly]
        for i in range(len(pts)):
            (u1, v1), (u2, v2) = pts[i], pts[(i + 1) % len(pts)]
            if abs(v1 - v) < CORNER_BAND:
                return None
            if (v1 - v) * (v2 - v) < 0:
                us.append(u1 + (v - v1) / (v2 - v1) * (u2 - u1))
    for cx, cy, r in drawing.circles:
        uc, vc = family.to_frame(cx, cy)
        sagitta = r * (1 - math.cos(CHORD_STEP / 2))
        if abs(abs(v - vc) - r) < sagitta + BOUNDARY_MARGIN:
            return None
        for k in range(24):
            a = k * CHORD_STEP
            if abs(family.to_frame(cx + r * math.cos(a), cy + r * math.sin(a))[1] - v) < CHORD_END_BAND:
                return None
        if abs(v - vc) < r:
            h = math.sqrt(r * r - (v - vc) ** 2)
            us += [uc - h, uc + h]
    return sorted(us)


def merged(stretches):
    out = []
    for a, b in sorted(stretches):
        if out and abs(out[-1][1] - a) <= MATCH_TOLERANCE:
            out[-1] = (out[-1][0], b)
        else:
            out.append((a, b))
    return out


def check_run(drawing, families, records):
    problems = []
    pieces = []
    for record in records:
        if record.startswith(' '):
            pieces.append(tuple(float(w) for w in record.split()))
        elif record[:2] not in ('ly', 'lt', 'lc', 'lg'):
            problems.append('unexpected record %r' % record)
    # Each piece on a line of one family, families one after the other.
    on_lines = [dict() for _ in families]
    last_family = 0
    for x1, y1, x2, y2 in pieces:
        length = math.hypot(x2 - x1, y2 - y1)
        if length < MATCH_TOLERANCE:
            # Where a line passes through a corner of an island or text box,
            # the stretch between the two edges' crossings is judged on the
            # outline, which is not inside the island, and written with both
            # ends at the corner.
            if not drawing.near_boundary(x1, y1, BOUNDARY_MARGIN):
                problems.append('empty piece %r away from every outline' % ((x1, y1, x2, y2),))
            continue
        owner = None
        for i, f in enumerate(families):
            if length > 0 and abs((x2 - x1) * f.s - (y2 - y1) * f.c) / length < 1e-9:
                owner = i
                break
        if owner is None:
            problems.append('piece %r parallel to no family' % ((x1, y1, x2, y2),))
            continue
        if owner < last_family:
            problems.append('piece %r of family %d after family %d' % ((x1, y1, x2, y2), owner, last_family))
        last_family = owner
        f = families[owner]
        (ua, va), (ub, vb) = f.to_frame(x1, y1), f.to_frame(x2, y2)
        k = round(va / f.pitch)
        if abs(va - k * f.pitch) > PITCH_GRID_TOLERANCE or abs(vb - k * f.pitch) > PITCH_GRID_TOLERANCE:
            problems.append('piece %r off the pitch grid (v = %r)' % ((x1, y1, x2, y2), va))
            continue
        if ub < ua:
            problems.append('piece %r runs against the sweep direction' % ((x1, y1, x2, y2),))
        on_lines[owner].setdefault(k, []).append((min(ua, ub), max(ua, ub)))
        # A stretch is judged by its mid-point alone, and a mid-point within
        # the tolerance band of an island or text edge counts as on that edge
        # and so not inside it: such a piece may run into the island.
        if drawing.near_boundary((x1 + x2) / 2, (y1 + y2) / 2, ON_EDGE_BAND):
            continue
        for t in (0.02, 0.25, 0.5, 0.75, 0.98):
            x, y = x1 + t * (x2 - x1), y1 + t * (y2 - y1)
            if not drawing.in_area(x, y) and not drawing.near_boundary(x, y, BOUNDARY_MARGIN):
                problems.append('piece %r leaves the hatch area at (%r, %r)' % ((x1, y1, x2, y2), x, y))
                break
    # Every line across the drawing covers exactly its inside stretches.
    outline = [p for poly in drawing.regions + drawing.islands + drawing.boxes() for p in poly]
    for i, f in enumerate(families):
        vs = [f.to_frame(x, y)[1] for x, y in outline]
        vs += [f.to_frame(cx, cy)[1] + s * r for cx, cy, r in drawing.circles for s in (-1, 1)]
        compared = 0
        for k in range(math.floor(min(vs) / f.pitch) - 1, math.ceil(max(vs) / f.pitch) + 2):
            v = k * f.pitch
            us = crossings_on_line(drawing, f, v)
            if us is None:
                continue
            compared += 1
            want = []
            judged_on_edge = False
            for a, b in zip(us, us[1:]):
                middle = f.to_drawing((a + b) / 2, v)
                if drawing.near_boundary(*middle, ON_EDGE_BAND):
                    judged_on_edge = True
                if b - a > MATCH_TOLERANCE and drawing.in_area(*middle):
                    want.append((a, b))
            if judged_on_edge:
                continue
            want = merged(want)
            got = merged(on_lines[i].get(k, []))
            same = len(want) == len(got) and all(
                abs(a - c) <= MATCH_TOLERANCE and abs(b - d) <= MATCH_TOLERANCE
                for (a, b), (c, d) in zip(want, got))
            if not same:
                problems.append('family %d, line %d (v = %r): inside %r, written %r' % (i, k, v, want, got))
        if compared == 0:
            problems.append('family %d: no line could be compared' % i)
    return problems, len(pieces)


def run_hatch(runner, hatch, drawing, families, base, words, work):
    os.makedirs(work)
    with open(os.path.join(work, 'jwc_temp.txt'), 'wb') as f:
        f.write(drawing.exchange_file(base))
    command = shlex.split(runner) + [hatch] + words
    proc = subprocess.run(command, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    with open(os.path.join(work, 'jwc_temp.txt'), 'rb') as f:
        text = f.read().decode('cp932')
    return proc.returncode, text.replace('\r\n', '\n').split('\n')[:-1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--runner', default='')
    parser.add_argument('--hatch', required=True)
    parser.add_argument('--count', type=int, default=16)
    parser.add_argument('--seed', type=int, default=1)
    args = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix='hatch-invariants-')
    failed = 0
    try:
        for n in range(args.count):
            seed = args.seed + n
            rng = random.Random(seed)
            drawing = automatic_drawing(rng) if seed % 4 == 0 else points_drawing(rng)
            base = (round(rng.uniform(-200, 200), 3), round(rng.uniform(-200, 200), 3))
            angles = [round(rng.uniform(0, 180), 1)]
            if rng.random() < 0.5:
                second = round(rng.uniform(0, 180), 1)
                if abs(second - angles[0]) > 1:  # two families, told apart by their angles
                    angles.append(second)
            pitch = round(rng.uniform(15, 60), 1)
            words = ['/s1', '/a' + ','.join('%g' % a for a in angles), '/p%g' % pitch]
            families = [Family(a, pitch, base) for a in angles]
            status, records = run_hatch(args.runner, args.hatch, drawing, families, base, words,
                                        os.path.join(scratch, 'run%d' % seed))
            problems, count = check_run(drawing, families, records)
            if status != 0:
                problems.insert(0, 'exit status %d' % status)
            if count == 0:
                problems.append('no hatch written')
            name = 'seed %d (%s, %s)' % (seed, 'automatic' if drawing.auto else 'points', ' '.join(words))
            print('%-60s %s' % (name, 'FAILED' if problems else 'ok (%d pieces)' % count), flush=True)
            for p in problems[:10]:
                print('    ' + p)
            failed += 1 if problems else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print('%d drawings, %d failed' % (args.count, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
