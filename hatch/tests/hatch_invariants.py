#!/usr/bin/env python3
"""Checks the line hatch of hatch against the exact geometry of drawings.

Two kinds of drawings are run:

  * random drawings from fixed seeds: a star-shaped region with islands (a
    polygon, a thin triangle with a sharp tip and a circle) and texts inside
    it, picked by an indicated point; or two separate regions and two texts,
    one inside a region and one outside, for the automatic region search;
  * the corpus (corpus/*.txt beside this script): shapes with arcs (a slot,
    a rounded rectangle with fillets, circles touching a line and each
    other, concentric circles crossed by lines, a region closed by a short
    arc, small circles and lines about one point on a drawing whose
    tolerance is a hundred-thousandth of it) and islands with sharp tips.
    Most are drawn at the layer-group scales 1, 10 and 100 with their
    coordinates in proportion, so that the tolerance (0.005 x the scale)
    keeps its size against the drawing, and run in the points mode and the
    automatic mode. Each file holds one run of its shape (at the scale 100
    in the points mode where there is one); the script makes them and checks
    that they are unchanged (--write-corpus writes them again). Runs with
    faults not mended yet are listed in KNOWN.

hatch is run with /s1, one or two angles and a pitch, and must end within
RUN_BOUND seconds. Every line record written is checked:

  * each piece lies on a hatch line of one family: parallel to its angle, on a
    multiple of the pitch counted from the base point, and the families are
    written one after the other;
  * on every hatch line across the drawing, the pieces cover the stretches
    of the line that lie in the hatch area, computed here from the exact
    outlines (arcs as arcs): inside the region and outside every island and
    text box (in the automatic mode, inside any closed outline, and a text
    outside every region is hatched).

No line is left out. Where the pieces and the exact stretches differ, the
difference must be one the program's bounds allow: shorter than
1.5 x the tolerance (a stretch that short is judged as a point), or lying
wholly within the band in which the program counts a point as on an edge
that the line does not cross (within 0.707 units of its line, in its box
grown by 0.1, at the scale 100; both bounds follow the scale as the
tolerance does), or within the chords' reach of an arc (the sagitta of a
15-degree chord plus that band).
"""
import argparse
import math
import os
import random
import shutil
import sys
import tempfile

from hatch_output import RUN_BOUND, run_program

PITCH_GRID_TOLERANCE = 1e-6   # distance of a piece from its hatch line, at scale 100
MATCH_TOLERANCE = 1e-6        # stretches closer than this are one, at scale 100
BOX_MARGIN = 0.1              # growth of an edge's box in the program's on-edge test, at scale 100
ON_EDGE_BAND = math.sqrt(0.5)  # distance from an edge's line in that test, at scale 100
CHORD_STEP = math.radians(15)
SCALES = (1, 10, 100)

TEXT_HEIGHT = 30.0            # text type 1: 0.3 at the scale 100

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, 'corpus')

# Corpus drawings with faults not mended yet: (shape, scale, automatic mode)
# and why. They are run and reported, not counted; a listed drawing that
# passes is reported too, to be taken off the list.
KNOWN = {}


# --- exact geometry -----------------------------------------------------------

def in_polygon(poly, x, y):
    inside = False
    for i in range(len(poly)):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % len(poly)]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) / (y2 - y1) * (x2 - x1):
            inside = not inside
    return inside


def angle_in(a, start, end):
    """Whether the angle a (radians) lies on the arc from start to end, counter-clockwise."""
    span = (end - start) % (2 * math.pi) or 2 * math.pi
    return (a - start) % (2 * math.pi) <= span + 1e-12


class Arc:
    """A circular arc counter-clockwise from start to end (radians); a whole
    circle runs from 0 to 2 pi."""

    def __init__(self, cx, cy, r, start=0.0, end=2 * math.pi):
        self.cx, self.cy, self.r, self.start, self.end = cx, cy, r, start, end

    def whole(self):
        return self.start == 0 and self.end == 2 * math.pi

    def point(self, a):
        return self.cx + self.r * math.cos(a), self.cy + self.r * math.sin(a)

    def pieces(self):
        """The arc in pieces of at most 90 degrees, as (start, end)."""
        span = (self.end - self.start) % (2 * math.pi) or 2 * math.pi
        n = max(1, math.ceil(span / (math.pi / 2)))
        return [(self.start + span * i / n, self.start + span * (i + 1) / n) for i in range(n)]

    def record(self):
        if self.whole():
            return 'ci %r %r %r' % (self.cx, self.cy, self.r)
        return 'ci %r %r %r %r %r 1 0' % (self.cx, self.cy, self.r, round(math.degrees(self.start), 6),
                                          round(math.degrees(self.end), 6))

    def within_chords_reach(self, x, y, band):
        """Whether the point lies within the reach of the arc's chords (plus
        the band) from the arc, beside its span or a chord's step beyond."""
        reach = self.r * (1 - math.cos(CHORD_STEP / 2)) + band
        if abs(math.hypot(x - self.cx, y - self.cy) - self.r) > reach:
            return False
        angle = math.atan2(y - self.cy, x - self.cx)
        return self.whole() or angle_in(angle, self.start - CHORD_STEP, self.end + CHORD_STEP)


class Path:
    """A closed outline of segments ((x1, y1, x2, y2)) and arcs, in order."""

    def __init__(self, items):
        self.items = items

    def inside(self, x, y):
        # The polygon through the ends of the segments and of the arc pieces,
        # corrected by the circular segment between each arc piece and its chord.
        poly = []
        caps = []
        for item in self.items:
            if isinstance(item, Arc):
                for a1, a2 in item.pieces():
                    poly.append(item.point(a1))
                    caps.append((item, a1, a2))
            else:
                poly.append(item[:2])
        inside = in_polygon(poly, x, y)
        for arc, a1, a2 in caps:
            if math.hypot(x - arc.cx, y - arc.cy) >= arc.r:
                continue
            (x1, y1), (x2, y2) = arc.point(a1), arc.point(a2)
            mx, my = arc.point((a1 + a2) / 2)
            side = (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1)
            arc_side = (x2 - x1) * (my - y1) - (y2 - y1) * (mx - x1)
            if side * arc_side > 0:
                inside = not inside
        return inside


def polygon_path(points):
    return Path([(points[i][0], points[i][1], points[(i + 1) % len(points)][0],
                  points[(i + 1) % len(points)][1]) for i in range(len(points))])


def text_box(x, y, length, angle):
    """Corners of the box a text covers: along its direction, then up by its height."""
    c, s = math.cos(angle), math.sin(angle)
    return [(x, y), (x + length * c, y + length * s),
            (x + length * c - TEXT_HEIGHT * s, y + length * s + TEXT_HEIGHT * c),
            (x - TEXT_HEIGHT * s, y + TEXT_HEIGHT * c)]


# --- drawings -----------------------------------------------------------------

class Drawing:
    """What is written into the exchange file (segments, arcs, texts) and the
    hatch area: inside one of the regions and outside every island and text
    box; in the automatic mode a text outside every region is hatched."""

    def __init__(self, name, auto, scale=100):
        self.name = name
        self.outside_regions = []  # closed outlines that bound no part of the area sought
        self.auto = auto
        self.scale = scale
        self.items = []     # segments (x1, y1, x2, y2) and arcs, in the order written
        self.texts = []     # (x, y, length, angle)
        self.regions = []   # Paths
        self.islands = []   # Paths
        self.point = None
        self.base = (0.0, 0.0)

    @property
    def tolerance(self):
        return 0.005 * self.scale

    def add_path(self, path, role):
        for item in path.items:
            self.items.append(item)
        (self.regions if role == 'region' else self.islands).append(path)

    @property
    def segments(self):
        return [i for i in self.items if not isinstance(i, Arc)]

    @property
    def arcs(self):
        return [i for i in self.items if isinstance(i, Arc)]

    def boxes(self):
        return [text_box(*t) for t in self.texts]

    def edges(self):
        """Every straight outline: segments and text box sides."""
        out = list(self.segments)
        for b in self.boxes():
            out += [(b[i][0], b[i][1], b[(i + 1) % 4][0], b[(i + 1) % 4][1]) for i in range(4)]
        return out

    def in_area(self, x, y):
        in_region = any(p.inside(x, y) for p in self.regions)
        in_island = any(p.inside(x, y) for p in self.islands)
        in_text = any(in_polygon(b, x, y) for b in self.boxes())
        if in_region:
            return not in_island and not in_text
        return self.auto and in_text and not in_island

    def exchange_file(self):
        rows = ['hq', 'lg0', 'ly0', 'lc1', 'lt1', 'hs' + (' %g' % self.scale) * 16]
        if self.texts:
            rows += ['hch %g 1 1 1 1 1 1 1 1 1' % (TEXT_HEIGHT / 100), 'hcc 1 1 1 1 1 1 1 1 1 1']
        rows.append('#')
        rows += [i.record() if isinstance(i, Arc) else ' %r %r %r %r' % i for i in self.items]
        if self.texts:
            rows.append('cn1')
        for x, y, length, angle in self.texts:
            rows.append('ch %r %r %r %r "T' % (x, y, length * math.cos(angle), length * math.sin(angle)))
        rows.append('hp2 %r %r' % self.base)
        if self.point and not self.auto:
            rows.append('hp3 %r %r' % self.point)
        return ('\r\n'.join(rows) + '\r\n').encode('ascii')


def star(rng, cx, cy, radius, count):
    """A star-shaped polygon around (cx, cy), counter-clockwise."""
    angles = sorted(rng.uniform(0, 2 * math.pi) for _ in range(count))
    return [(round(cx + r * math.cos(a), 3), round(cy + r * math.sin(a), 3))
            for a, r in ((a, rng.uniform(0.7, 1.0) * radius) for a in angles)]


def regular(cx, cy, radius, count, turn):
    return [(round(cx + radius * math.cos(turn + 2 * math.pi * i / count), 3),
             round(cy + radius * math.sin(turn + 2 * math.pi * i / count), 3)) for i in range(count)]


def thin_triangle(rng, cx, cy, size):
    """A triangle with a sharp tip at an angle of a few degrees."""
    turn = rng.uniform(0, 2 * math.pi)
    half = math.radians(rng.uniform(1.5, 6))
    tip = (cx + size * math.cos(turn), cy + size * math.sin(turn))
    back = turn + math.pi
    return [(round(tip[0], 3), round(tip[1], 3)),
            (round(cx + 0.4 * size * math.cos(back + 8 * half), 3), round(cy + 0.4 * size * math.sin(back + 8 * half), 3)),
            (round(cx + 0.4 * size * math.cos(back - 8 * half), 3), round(cy + 0.4 * size * math.sin(back - 8 * half), 3))]


def counter_clockwise(poly):
    area = sum(poly[i][0] * poly[(i + 1) % len(poly)][1] - poly[(i + 1) % len(poly)][0] * poly[i][1]
               for i in range(len(poly)))
    return poly if area > 0 else poly[::-1]


def points_drawing(rng, seed):
    d = Drawing('seed %d' % seed, auto=False)
    cx, cy, big = rng.uniform(-500, 500), rng.uniform(-500, 500), rng.uniform(400, 700)
    d.add_path(polygon_path(star(rng, cx, cy, big, rng.randint(5, 12))), 'region')
    # Islands and texts at separate places well inside the region.
    spots = []
    while len(spots) < 5:
        if len(spots) and rng.random() < 0.01:
            spots = []  # no room left beside the spots taken: start again
        a, r = rng.uniform(0, 2 * math.pi), rng.uniform(0, 0.45 * big)
        x, y = cx + r * math.cos(a), cy + r * math.sin(a)
        if all(math.hypot(x - sx, y - sy) > 0.27 * big for sx, sy in spots):
            spots.append((x, y))
    size = 0.11 * big
    d.add_path(polygon_path(regular(*spots[0], size, rng.randint(3, 6), rng.uniform(0, math.pi))), 'island')
    d.add_path(Path([Arc(round(spots[1][0], 3), round(spots[1][1], 3), round(size, 3))]), 'island')
    d.add_path(polygon_path(counter_clockwise(thin_triangle(rng, *spots[2], size))), 'island')
    for x, y in spots[3:]:
        length = rng.uniform(0.5, 1.4) * size
        angle = rng.uniform(0, 2 * math.pi)
        d.texts.append((round(x - length / 2, 3), round(y - length / 2, 3), round(length, 3), angle))
    while True:
        a, r = rng.uniform(0, 2 * math.pi), rng.uniform(0, 0.6 * big)
        p = (round(cx + r * math.cos(a), 3), round(cy + r * math.sin(a), 3))
        if d.in_area(*p) and distance_to_outlines(d, *p) > 5.0:
            d.point = p
            return d


def automatic_drawing(rng, seed):
    d = Drawing('seed %d' % seed, auto=True)
    cy, big = rng.uniform(-300, 300), rng.uniform(250, 400)
    d.add_path(polygon_path(star(rng, -1.5 * big, cy, big, rng.randint(5, 9))), 'region')
    d.add_path(polygon_path(star(rng, 1.5 * big, cy + rng.uniform(-big, big), big, rng.randint(5, 9))), 'region')
    angle = rng.uniform(0, 2 * math.pi)
    # One text in the middle of the first region, one between the regions.
    d.texts.append((round(-1.5 * big - 40, 3), round(cy - 10, 3), 80.0, angle))
    d.texts.append((round(-30.0, 3), round(cy, 3), 60.0, rng.uniform(0, 2 * math.pi)))
    return d


# The corpus: shapes in units of the paper, drawn at a scale s with every
# coordinate times s. Each gives its outlines as regions and islands, the
# indicated point of the points mode, and the extra lines that bound other
# faces (they are written but bound no part of the hatch area sought).

def rad(degrees):
    return math.radians(degrees)


def shape_slot(d, k):
    """Three sides and a half circle meeting them at tangents."""
    d.add_path(Path([(5 * k, -2.5 * k, 10 * k, -2.5 * k), Arc(10 * k, 0, 2.5 * k, rad(270), rad(90)),
                     (10 * k, 2.5 * k, 5 * k, 2.5 * k), (5 * k, 2.5 * k, 5 * k, -2.5 * k)]), 'region')
    d.point = (6 * k, 0.5 * k)


def shape_rounded_rectangle(d, k):
    """A rectangle with fillets of radius 1 at its corners; inside it a
    circle touching its top side and a second circle touching the first."""
    w, h, f = 12, 8, 1
    d.add_path(Path([(f * k, 0, (w - f) * k, 0), Arc((w - f) * k, f * k, f * k, rad(270), rad(360)),
                     (w * k, f * k, w * k, (h - f) * k), Arc((w - f) * k, (h - f) * k, f * k, 0, rad(90)),
                     ((w - f) * k, h * k, f * k, h * k), Arc(f * k, (h - f) * k, f * k, rad(90), rad(180)),
                     (0, (h - f) * k, 0, f * k), Arc(f * k, f * k, f * k, rad(180), rad(270))]), 'region')
    d.add_path(Path([Arc(4 * k, 6.5 * k, 1.5 * k)]), 'island')
    d.add_path(Path([Arc(4 * k + 2.5 * k * math.cos(rad(-40)), 6.5 * k + 2.5 * k * math.sin(rad(-40)), 1.0 * k)]),
               'island')
    d.point = (9 * k, 2 * k)


def shape_circle_on_line(d, k):
    """A square with a circle standing on its bottom side from inside and
    one touching its right side from outside."""
    d.add_path(polygon_path([(0, 0), (10 * k, 0), (10 * k, 10 * k), (0, 10 * k)]), 'region')
    d.add_path(Path([Arc(4 * k, 2 * k, 2 * k)]), 'island')
    outside = Arc(12 * k, 5 * k, 2 * k)
    d.items.append(outside)
    d.outside_regions.append(Path([outside]))
    d.point = (7 * k, 7 * k)


def shape_concentric(d, k):
    """Circles of radius 2, 4 and 6 about one centre, crossed by two
    diameters of the largest; the point lies between the first and second
    circle in the sector between the diameters."""
    c = 7 * k
    for r in (2, 4, 6):
        d.items.append(Arc(c, c, r * k))
    for a in (rad(20), rad(110)):
        dx, dy = 6 * k * math.cos(a), 6 * k * math.sin(a)
        d.items.append((c - dx, c - dy, c + dx, c + dy))
    d.regions.append(SectorPath(c, c, 2 * k, 4 * k, rad(20), rad(110)))
    d.outside_regions.append(Path([Arc(c, c, 6 * k)]))
    d.point = (c + 3 * k * math.cos(rad(65)), c + 3 * k * math.sin(rad(65)))


class SectorPath:
    """The part of a ring between two radii and two angles."""

    def __init__(self, cx, cy, r1, r2, a1, a2):
        self.cx, self.cy, self.r1, self.r2, self.a1, self.a2 = cx, cy, r1, r2, a1, a2

    def inside(self, x, y):
        d = math.hypot(x - self.cx, y - self.cy)
        return self.r1 < d < self.r2 and angle_in(math.atan2(y - self.cy, x - self.cx), self.a1, self.a2)


def shape_short_arc(d, k):
    """A quadrilateral whose short side is an arc of 0.4 degrees of radius 20."""
    cx, cy, r, a1, a2 = 8.0, 10.121152, 20.0, rad(30), rad(30.401548)
    arc = Arc(cx * k, cy * k, r * k, a1, a2)
    (xa, ya), (xb, yb) = arc.point(a1), arc.point(a2)
    d.add_path(Path([arc, (xb, yb, 14 * k, 24 * k), (14 * k, 24 * k, 12 * k, 12 * k), (12 * k, 12 * k, xa, ya)]),
               'region')
    d.point = (19 * k, 19 * k)


def shape_island_tips(d, k):
    """A square with two triangle islands, tips of about 50 and 10 degrees."""
    d.add_path(polygon_path([(0, 0), (20 * k, 0), (20 * k, 20 * k), (0, 20 * k)]), 'region')
    d.add_path(polygon_path([(10 * k, 10.015 * k), (11 * k, 6.015 * k), (14 * k, 8.015 * k)]), 'island')
    d.add_path(polygon_path([(2 * k, 14 * k), (9 * k, 15 * k), (8.8 * k, 16.2 * k)]), 'island')
    d.point = (5 * k, 5 * k)


def shape_region_tip(d, k):
    """A flat triangle whose sharp tips the hatch lines run into."""
    d.add_path(polygon_path([(0, 0), (20 * k, 0), (10 * k, 2.006 * k)]), 'region')
    d.point = (10 * k, 0.5 * k)


def shape_fine_spokes(d, k):
    """Three small circles about the top of a half disc, lines from their
    centre in five directions (most of them running out of the half disc),
    and a line just below the centre. Drawn with the coordinates of the
    paper at the scale 0.01, the tolerance is a hundred-thousandth of the
    drawing."""
    d.items += [(2.5 * k, 0, 2.5 * k, 2.5 * k), (2.5 * k, 2.5 * k, 2.5 * k, 5 * k)]
    d.items += [Arc(2.5 * k, 2.5 * k, r * k) for r in (0.25, 0.2, 0.15)]
    d.items += [(2.5 * k, 2.5 * k, 4.267767 * k, 4.267767 * k), (2.5 * k, 2.5 * k, 5 * k, 2.5 * k),
                (2.5 * k, 2.5 * k, 0.732233 * k, 4.267767 * k),
                (2.549997 * k, 2.4995 * k, 0.049997 * k, 2.4995 * k), (0, 0, 5 * k, 0)]
    half = Arc(2.5 * k, 0, 2.5 * k, 0, math.pi)
    d.items.append(half)
    # The lines that run out of the half disc bound nothing there; the area
    # is the half disc and the largest circle.
    d.regions += [Path([half, (0, 0, 5 * k, 0)]), Path([Arc(2.5 * k, 2.5 * k, 0.25 * k)])]


def proportional(scales=SCALES):
    """Each scale with coordinates in proportion to it, in both modes."""
    return [(scale, scale, auto) for scale in scales for auto in (False, True)]


# name, drawing, hatch angle (degrees), pitch in units of the paper (kept
# at 0.6 and above as these runs were first made; the program takes any pitch
# beyond the tolerance of the drawing), and the runs: (layer-group scale,
# factor of the coordinates, automatic mode).
SHAPES = [
    ('slot', shape_slot, 45, 0.6, proportional()),
    ('rounded_rectangle', shape_rounded_rectangle, 45, 0.6, proportional()),
    ('circle_on_line', shape_circle_on_line, 30, 0.6, proportional()),
    ('concentric', shape_concentric, 45, 0.6, proportional()),
    ('short_arc', shape_short_arc, 45, 0.6, proportional()),
    ('island_tips', shape_island_tips, 0, 1.0, proportional()),
    ('region_tip', shape_region_tip, 0, 1.0, proportional()),
    ('fine_spokes', shape_fine_spokes, 45, 1.0, [(0.01, 1, True)]),
]


def corpus_drawing(shape, scale, factor, auto):
    name, build, angle, pitch, _ = shape
    d = Drawing('%s at %g (%s)' % (name, scale, 'automatic' if auto else 'points'), auto, scale)
    build(d, factor)
    if auto:
        # Every closed outline is a region of its own; the hatch area is
        # the inside of any of them.
        d.regions = d.regions + d.islands + d.outside_regions
        d.islands = []
    return d, [angle], pitch * factor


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


def distance_to_outlines(d, x, y):
    best = math.inf
    for x1, y1, x2, y2 in d.edges():
        dx, dy = x2 - x1, y2 - y1
        t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)))
        best = min(best, math.hypot(x1 + t * dx - x, y1 + t * dy - y))
    for a in d.arcs:
        if angle_in(math.atan2(y - a.cy, x - a.cx), a.start, a.end):
            best = min(best, abs(math.hypot(x - a.cx, y - a.cy) - a.r))
        for p in (a.point(a.start), a.point(a.end)):
            best = min(best, math.hypot(p[0] - x, p[1] - y))
    return best


def crossings_on_line(d, family, v):
    """The u values where the line v of the family meets an outline."""
    us = []
    for x1, y1, x2, y2 in d.edges():
        (u1, v1), (u2, v2) = family.to_frame(x1, y1), family.to_frame(x2, y2)
        if (v1 - v) * (v2 - v) < 0:
            us.append(u1 + (v - v1) / (v2 - v1) * (u2 - u1))
        for u_end, v_end in ((u1, v1), (u2, v2)):
            if abs(v_end - v) < 1e-9 * d.scale:
                us.append(u_end)
    for a in d.arcs:
        uc, vc = family.to_frame(a.cx, a.cy)
        if abs(v - vc) < a.r:
            h = math.sqrt(a.r * a.r - (v - vc) ** 2)
            for u in (uc - h, uc + h):
                x, y = family.to_drawing(u, v)
                if angle_in(math.atan2(y - a.cy, x - a.cx), a.start, a.end):
                    us.append(u)
    return sorted(us)


def merged(stretches, gap):
    out = []
    for a, b in sorted(stretches):
        if out and a - out[-1][1] <= gap:
            out[-1] = (out[-1][0], max(out[-1][1], b))
        else:
            out.append((a, b))
    return out


def subtract(first, second):
    """The parts of the stretches of first (merged) outside those of second."""
    out = []
    for a, b in first:
        pieces = [(a, b)]
        for c, e in second:
            pieces = [p for s, t in pieces for p in ((s, min(t, c)), (max(s, e), t)) if p[1] > p[0]]
        out += pieces
    return out


def explained(d, family, v, u):
    """Whether the point u of line v lies where the program may see the
    outline differently: in the on-edge band of an edge the line does not
    cross, or within the chords' reach of an arc."""
    x, y = family.to_drawing(u, v)
    band = ON_EDGE_BAND * d.scale / 100
    margin = BOX_MARGIN * d.scale / 100
    for x1, y1, x2, y2 in d.edges():
        v1, v2 = family.to_frame(x1, y1)[1], family.to_frame(x2, y2)[1]
        if (v1 - v) * (v2 - v) < 0:
            continue  # crossed: the stretch is never judged on it
        if not (min(x1, x2) - margin <= x <= max(x1, x2) + margin and
                min(y1, y2) - margin <= y <= max(y1, y2) + margin):
            continue
        length = math.hypot(x2 - x1, y2 - y1)
        if abs((x - x1) * (y2 - y1) - (y - y1) * (x2 - x1)) / length < band:
            return True
    return any(a.within_chords_reach(x, y, band) for a in d.arcs)


def check_run(d, families, records):
    problems = []
    pieces = []
    for record in records:
        if record.startswith(' '):
            pieces.append(tuple(float(w) for w in record.split()))
        elif record[:2] not in ('ly', 'lt', 'lc', 'lg'):
            problems.append('unexpected record %r' % record)
    scale = d.scale / 100.0
    # Each piece on a line of one family, families one after the other.
    on_lines = [dict() for _ in families]
    last_family = 0
    for x1, y1, x2, y2 in pieces:
        length = math.hypot(x2 - x1, y2 - y1)
        if length < MATCH_TOLERANCE * scale:
            # A line through a corner of an island or text box writes the
            # stretch between the two edges' crossings there, of no length.
            if distance_to_outlines(d, x1, y1) > d.tolerance:
                problems.append('empty piece %r away from every outline' % ((x1, y1, x2, y2),))
            continue
        owner = None
        for i, f in enumerate(families):
            if abs((x2 - x1) * f.s - (y2 - y1) * f.c) / length < 1e-9:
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
        if max(abs(va - k * f.pitch), abs(vb - k * f.pitch)) > PITCH_GRID_TOLERANCE * max(scale, 1):
            problems.append('piece %r off the pitch grid (v = %r)' % ((x1, y1, x2, y2), va))
            continue
        if ub < ua:
            # Where a line touches an arc, the exact points on the arc of two
            # crossings with its chords may pass each other by a little.
            if length > d.tolerance:
                problems.append('piece %r runs against the sweep direction' % ((x1, y1, x2, y2),))
            continue
        on_lines[owner].setdefault(k, []).append((ua, ub))
    # On every line across the drawing, pieces and inside stretches agree but
    # for differences the program's bounds allow.
    gap = MATCH_TOLERANCE * max(scale, 1)
    for i, f in enumerate(families):
        vs = [f.to_frame(x, y)[1] for s in d.edges() for x, y in (s[:2], s[2:])]
        vs += [f.to_frame(a.cx, a.cy)[1] + sign * a.r for a in d.arcs for sign in (-1, 1)]
        for k in range(math.floor(min(vs) / f.pitch) - 1, math.ceil(max(vs) / f.pitch) + 2):
            v = k * f.pitch
            us = crossings_on_line(d, f, v)
            want = [(a, b) for a, b in zip(us, us[1:])
                    if b - a > gap and d.in_area(*f.to_drawing((a + b) / 2, v))]
            want = merged(want, gap)
            got = merged(on_lines[i].get(k, []), gap)
            for what, part in (('outside the hatch area', subtract(got, want)),
                               ('missing', subtract(want, got))):
                for a, b in part:
                    if b - a <= 1.5 * d.tolerance:
                        continue  # judged as a point
                    if all(explained(d, f, v, a + (b - a) * t / 8) for t in range(1, 8)):
                        continue
                    xa, ya = f.to_drawing(a, v)
                    xb, yb = f.to_drawing(b, v)
                    problems.append('family %d, line %d: hatch %s from (%.6g, %.6g) to (%.6g, %.6g)'
                                    % (i, k, what, xa, ya, xb, yb))
    return problems, len(pieces)


def run_hatch(runner, hatch, data, words, work):
    os.makedirs(work)
    proc, raw = run_program(runner, hatch, os.path.join(work, 'jwc_temp.txt'), data, words)
    if proc is None:
        return None, []
    return proc.returncode, raw.decode('cp932').replace('\r\n', '\n').split('\n')[:-1]


def check(args, d, angles, pitch, work):
    words = ['/s1', '/a' + ','.join('%g' % a for a in angles), '/p%r' % pitch]
    families = [Family(a, pitch, d.base) for a in angles]
    status, records = run_hatch(args.runner, args.hatch, d.exchange_file(), words, work)
    if status is None:
        return ['did not end within %g s' % RUN_BOUND], 0, words
    problems, count = check_run(d, families, records)
    if status != 0:
        problems.insert(0, 'exit status %d' % status)
    if count == 0:
        problems.append('no hatch written')
    return problems, count, words


def corpus_file(shape):
    """The file of the shape: its run at the scale 100 in the points mode, or its first run."""
    runs = shape[4]
    d, _, _ = corpus_drawing(shape, *next((r for r in runs if r[:2] == (100, 100) and not r[2]), runs[0]))
    return os.path.join(CORPUS, shape[0] + '.txt'), d.exchange_file()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--runner', default='')
    parser.add_argument('--hatch')
    parser.add_argument('--count', type=int, default=16)
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--write-corpus', action='store_true', help='write the corpus files and stop')
    args = parser.parse_args()
    if args.write_corpus:
        os.makedirs(CORPUS, exist_ok=True)
        for shape in SHAPES:
            name, data = corpus_file(shape)
            with open(name, 'wb') as f:
                f.write(data)
        return 0
    if not args.hatch:
        parser.error('--hatch is required')
    scratch = tempfile.mkdtemp(prefix='hatch-invariants-')
    failed = 0
    known = 0
    runs = []
    for n in range(args.count):
        seed = args.seed + n
        rng = random.Random(seed)
        d = automatic_drawing(rng, seed) if seed % 4 == 0 else points_drawing(rng, seed)
        d.base = (round(rng.uniform(-200, 200), 3), round(rng.uniform(-200, 200), 3))
        angles = [round(rng.uniform(0, 180), 1)]
        if rng.random() < 0.5:
            second = round(rng.uniform(0, 180), 1)
            if abs(second - angles[0]) > 1:  # two families, told apart by their angles
                angles.append(second)
        runs.append((d, angles, round(rng.uniform(15, 60), 1), None))
    for shape in SHAPES:
        name, data = corpus_file(shape)
        try:
            with open(name, 'rb') as f:
                stored = f.read()
        except OSError:
            stored = None
        if stored != data:
            print('%s: not the drawing the script makes (write it with --write-corpus)' % name)
            failed += 1
        for scale, factor, auto in shape[4]:
            d, angles, pitch = corpus_drawing(shape, scale, factor, auto)
            runs.append((d, angles, pitch, (shape[0], scale, auto)))
    try:
        for number, (d, angles, pitch, shape) in enumerate(runs):
            problems, count, words = check(args, d, angles, pitch, os.path.join(scratch, 'run%d' % number))
            title = '%s %s' % (d.name, ' '.join(words))
            verdict = 'FAILED' if problems else 'ok (%d pieces)' % count
            if shape in KNOWN:
                verdict = ('known: %s' % KNOWN[shape]) if problems else 'passes though known: take it off'
                known += 1 if problems else 0
            elif problems:
                failed += 1
            print('%-64s %s' % (title, verdict), flush=True)
            for p in problems[:6]:
                print('    ' + p)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print('%d drawings, %d failed, %d known' % (len(runs), failed, known))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
