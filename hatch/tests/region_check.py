#!/usr/bin/env python3
"""Checks the regions hatch finds against the exact faces of generated drawings.

Each family of drawings below has what real drawings have: leads, axis,
centre and dimension lines sticking out of shapes or running through them,
marks inside faces that close nothing (crosses, arrows), overlapping circles,
stacked arcs, lenses of two arcs, islands of lines and arcs, lines that
overhang a side or stop just short of it, thin gaps between parallel lines,
short arcs, outlines of short lines whose ends miss each other within the
tolerance, ellipses and elliptic arcs that lines and arcs end on, walls of
two lines with a door opening and the door's swing. A family draws in units
of the paper, from a fixed seed; every drawing is run at the layer-group
scales 0.1, 1, 10 and 100 with its coordinates in proportion, so that the
tolerance (0.005 x the scale) keeps its size against the drawing.

The faces are computed here, independently of hatch: every line and arc
(arcs as chords within a fifth of the tolerance of them) is noded, ends
within half the tolerance of another line or end are joined to it (the
generators put an end on what it meets, within a tenth of the tolerance, or
more than a tolerance clear of it; the loose outline's sides start a quarter
to nearly half the tolerance off the end before), and the noded lines are polygonized
(shapely). The modes:

  auto     no indicated point: the union of all faces must be hatched. On
           every hatch line (/s1, one angle, a pitch; lines through the base
           point at multiples of the pitch) the pieces must cover the
           stretches inside the faces and nothing outside them, but for the
           differences the program's bounds explain (those of
           hatch_invariants.py: shorter than 1.5 x the tolerance, in the
           on-edge band of an outline the line does not cross, or within the
           chords' reach of an arc). A drawing without a face must end with
           status 1 and one message; one with faces, with status 0 and no
           message.
  points   one run for every face roomy enough to click in: a point well
           clear of every line (at least FACE_CLEARANCE tolerances) must
           hatch exactly that face, less the closed figures inside it (its
           holes); the pitch is a twentieth of the face.
  outside  a point in no face (left of the drawing): the run must hatch
           nothing and say so, with one message and status 1; and that point
           after a point in the first face: the face must be hatched as
           above, with one message for the other point.
  breaks   /e0: every end of a line or arc that lies FREE_END tolerances or
           more from everything else gets exactly one break circle, an end
           on another line or arc none, and no circle is drawn elsewhere.

A pitch that the program refuses as too fine (below COARSE_PITCH drawing
units at the small scales) is a fault of its own; the run is then made again
at COARSE_PITCH, so that the regions are checked all the same.

Cases are (family, mode, scale), each run for the seeds; those with faults
not mended yet are listed in KNOWN, run and reported but not counted, and a
listed case that passes is reported to be taken off the list
(--list-known writes the entries for the faulty cases of a run).

    region_check.py --hatch build/native/hatch/hatch
    region_check.py --hatch build/native/hatch/hatch --only resistor --modes auto --scales 1 -v
"""
import argparse
import math
import os
import random
import shutil
import sys
import tempfile
import warnings

import hatch_invariants as inv
from hatch_output import run_hatch

try:
    from shapely.geometry import LineString, MultiLineString, Point
    from shapely.ops import polygonize, polylabel, unary_union
except ImportError:
    sys.exit('shapely is missing: install python3-shapely (tools/install-deps) and run this with /usr/bin/python3')

warnings.filterwarnings('ignore', module='shapely')

SCALES = (0.1, 1, 10, 100)
SEEDS = 2              # drawings of each family, as KNOWN was made
MODES = ('auto', 'points', 'outside', 'breaks')

SNAP = 0.5             # ends within this many tolerances of a line or end are joined to it
CHORD_SAGITTA = 0.2    # the chords of an arc stay within this many tolerances of it
JOINED_END = 0.1       # an end this many tolerances from another line or arc touches it
FREE_END = 2.0         # an end this many tolerances or more from everything is free
FACE_CLEARANCE = 4.0   # an indicated point lies at least this many tolerances from every line
SHORT = 1.5            # stretches this many tolerances long are judged as points (as in hatch_invariants)
MATCH = 1e-6           # stretches closer than this (at the scale 1) are one
PAPER_TOLERANCE = 0.005  # the tolerance in units of the paper, at every scale
COARSE_PITCH = 0.6     # drawing units: a pitch the program takes at every scale
FAR = (980.0, -900.0)  # paper units: where the far seeds lie (98 m from the origin at 1:100)
REFUSED_PITCH = 'ﾊﾟﾗﾒｰﾀが不正です。'  # the message of a refused option
NOTHING_FITS = 'ﾊｯﾁﾝｸﾞ範囲に対して間隔が大きすぎます。'  # regions found, no line falls in them


# --- drawings in units of the paper ------------------------------------------

def arc_point(cx, cy, r, degrees):
    a = math.radians(degrees)
    return cx + r * math.cos(a), cy + r * math.sin(a)


class Sketch:
    """Lines (x1, y1, x2, y2), arcs (cx, cy, r, start, end) and elliptic
    arcs (cx, cy, r, flatness, tilt, start, end), angles in degrees
    counter-clockwise (an ellipse's start and end are parameter angles, see
    Ellipse), a whole circle or ellipse with start and end None."""

    def __init__(self):
        self.lines = []
        self.arcs = []
        self.ellipses = []

    def line(self, x1, y1, x2, y2):
        self.lines.append((x1, y1, x2, y2))

    def polyline(self, points, closed=False):
        ends = list(points) + ([points[0]] if closed else [])
        for (x1, y1), (x2, y2) in zip(ends, ends[1:]):
            self.line(x1, y1, x2, y2)

    def rectangle(self, x, y, w, h):
        self.polyline([(x, y), (x + w, y), (x + w, y + h), (x, y + h)], closed=True)

    def circle(self, cx, cy, r):
        self.arcs.append((cx, cy, r, None, None))

    def arc(self, cx, cy, r, start, end):
        """The arc and its end points (the written angles, rounded as they are written)."""
        start, end = round(start % 360, 6), round(end % 360, 6)
        self.arcs.append((cx, cy, r, start, end))
        return arc_point(cx, cy, r, start), arc_point(cx, cy, r, end)

    def ellipse(self, cx, cy, r, flatness, tilt, start=None, end=None):
        """The ellipse or elliptic arc, and the arc's end points."""
        if start is not None:
            start, end = round(start % 360, 6), round(end % 360, 6)
        self.ellipses.append((cx, cy, r, flatness, tilt, start, end))
        if start is None:
            return None
        e = Ellipse(cx, cy, r, flatness, tilt)
        return e.point(math.radians(start)), e.point(math.radians(end))

    def cross(self, x, y, size, turn=45):
        for a in (turn, turn + 90):
            dx, dy = size * math.cos(math.radians(a)), size * math.sin(math.radians(a))
            self.line(x - dx, y - dy, x + dx, y + dy)

    def arrow(self, x, y, direction, length, head):
        """An open arrow: a shaft from (x, y) and two barbs at its tip."""
        a = math.radians(direction)
        tx, ty = x + length * math.cos(a), y + length * math.sin(a)
        self.line(x, y, tx, ty)
        for side in (150, -150):
            b = a + math.radians(side)
            self.line(tx, ty, tx + head * math.cos(b), ty + head * math.sin(b))

    def moved(self, turn, dx, dy):
        """The sketch turned by turn degrees about the origin, then shifted."""
        c, s = math.cos(math.radians(turn)), math.sin(math.radians(turn))

        def at(x, y):
            return x * c - y * s + dx, x * s + y * c + dy

        out = Sketch()
        out.lines = [at(x1, y1) + at(x2, y2) for x1, y1, x2, y2 in self.lines]
        for cx, cy, r, start, end in self.arcs:
            if start is None:
                out.arcs.append(at(cx, cy) + (r, None, None))
            else:
                out.arcs.append(at(cx, cy) + (r, round((start + turn) % 360, 6), round((end + turn) % 360, 6)))
        # An ellipse turns by its tilt; its parameter angles stay.
        out.ellipses = [at(cx, cy) + (r, flatness, tilt + turn, start, end)
                        for cx, cy, r, flatness, tilt, start, end in self.ellipses]
        return out

    def size(self):
        rounds = self.arcs + [(cx, cy, r * max(1, abs(flatness))) for cx, cy, r, flatness, *_ in self.ellipses]
        xs = [x for l in self.lines for x in (l[0], l[2])] + [a[0] + s * a[2] for a in rounds for s in (-1, 1)]
        ys = [y for l in self.lines for y in (l[1], l[3])] + [a[1] + s * a[2] for a in rounds for s in (-1, 1)]
        return max(max(xs) - min(xs), max(ys) - min(ys))


class Ellipse(inv.Arc):
    """An ellipse or elliptic arc as the program reads a ci record with a
    flatness and a tilt: the point at parameter angle a is the centre plus
    (r cos a, flatness r sin a) turned by the tilt (written in degrees);
    start and end are parameter angles (radians here, as for Arc)."""

    def __init__(self, cx, cy, r, flatness, tilt, start=0.0, end=2 * math.pi):
        super().__init__(cx, cy, r, start, end)
        self.flatness, self.tilt = flatness, tilt

    def point(self, a):
        u, v = self.r * math.cos(a), self.flatness * self.r * math.sin(a)
        c, s = math.cos(math.radians(self.tilt)), math.sin(math.radians(self.tilt))
        return self.cx + u * c - v * s, self.cy + u * s + v * c

    def reach(self):
        """The longer semi-axis."""
        return self.r * max(1.0, abs(self.flatness))

    def record(self):
        # A whole ellipse has equal start and end angles.
        start, end = (0.0, 0.0) if self.whole() else arc_degrees(self)
        return 'ci %r %r %r %r %r %r %r' % (self.cx, self.cy, self.r, start, end, self.flatness, self.tilt)

    def nearest(self, x, y, span=None):
        """The distance from (x, y) to the nearest point of the ellipse, or
        of its part from span[0] to span[1] (parameter angles), by samples
        refined around the best."""
        start, end = span if span else (0.0, 2 * math.pi)
        width = (end - start) % (2 * math.pi) or 2 * math.pi

        def best_of(ts):
            return min((math.hypot(p[0] - x, p[1] - y), t) for t in ts for p in [self.point(t)])

        n = 720
        best = best_of([start + width * i / n for i in range(n + 1)])
        step = width / n
        for _ in range(4):
            lo = max(start, best[1] - step) if span else best[1] - step
            hi = min(start + width, best[1] + step) if span else best[1] + step
            best = min(best, best_of([lo + (hi - lo) * i / 20 for i in range(21)]))
            step /= 10
        return best[0]

    def within_chords_reach(self, x, y, band):
        # Chords by equal steps of the parameter angle stray from the
        # ellipse by at most what they would from the circle of its longer
        # semi-axis.
        reach = self.reach() * (1 - math.cos(inv.CHORD_STEP / 2)) + band
        span = None if self.whole() else (self.start - inv.CHORD_STEP, self.end + inv.CHORD_STEP)
        return self.nearest(x, y, span) <= reach


# Families: each draws one sketch from its random source.

def fam_resistor(rng):
    """A rectangle with a lead at the middle of each short side (or at a corner)."""
    k = Sketch()
    w, h, lead = rng.uniform(30, 50), rng.uniform(10, 16), rng.uniform(10, 25)
    k.rectangle(0, -h / 2, w, h)
    y = 0 if rng.random() < 0.75 else -h / 2
    k.line(-lead, y, 0, y)
    k.line(w + lead, y, w, y)
    return k


def fam_axis_through_box(rng):
    """A box with a long axis line through it and a short centre mark."""
    k = Sketch()
    w, h = rng.uniform(40, 70), rng.uniform(20, 35)
    k.rectangle(0, 0, w, h)
    y = h * rng.uniform(0.35, 0.65)
    k.line(-rng.uniform(5, 15), y, w + rng.uniform(5, 15), y)
    k.cross(w * 0.25, h * 0.8 if y < h / 2 else h * 0.2, min(w, h) * 0.06)
    return k


def fam_funnel_with_lead(rng):
    """A funnel (a trapezoid) with a lead from its bottom and two strokes above."""
    k = Sketch()
    top, bottom, h = rng.uniform(40, 60), rng.uniform(8, 14), rng.uniform(25, 40)
    k.polyline([(-top / 2, h), (-bottom / 2, 0), (bottom / 2, 0), (top / 2, h)], closed=True)
    k.line(0, 0, 0, -rng.uniform(10, 20))
    k.line(-top / 4, h + 4, -top / 4 + 6, h + 8)
    k.line(top / 4, h + 4, top / 4 - 6, h + 8)
    return k


def fam_box_with_bow_tie(rng):
    """A box with leads on two sides and a bow tie (two triangles meeting at a point) inside."""
    k = Sketch()
    w, h = rng.uniform(40, 60), rng.uniform(25, 40)
    k.rectangle(0, 0, w, h)
    k.line(-15, h / 2, 0, h / 2)
    k.line(w / 2, h, w / 2, h + 15)
    bx, by, bw, bh = w * 0.3, h * 0.3, w * 0.4, h * 0.4
    k.line(bx, by, bx + bw, by + bh)
    k.line(bx, by + bh, bx + bw, by)
    k.line(bx, by, bx, by + bh)
    k.line(bx + bw, by, bx + bw, by + bh)
    return k


def fam_overlapping_circles(rng):
    """Three circles, each overlapping the other two."""
    k = Sketch()
    r = rng.uniform(15, 25)
    turn = rng.uniform(0, 120)
    for i in range(3):
        cx, cy = arc_point(0, 0, r * rng.uniform(0.55, 0.75), turn + 120 * i)
        k.circle(cx, cy, r * rng.uniform(0.9, 1.1))
    return k


def fam_stacked_arcs(rng):
    """Bands between equal arcs stacked between two upright sides, closed by a top and a bottom line."""
    k = Sketch()
    w, step, n = rng.uniform(30, 50), rng.uniform(6, 10), rng.randint(3, 5)
    r = w * rng.uniform(0.6, 1.2)
    half = math.degrees(math.asin(w / 2 / r))
    sag = r - math.sqrt(r * r - w * w / 4)
    for i in range(n):
        cy = i * step - (r - sag)
        k.arc(w / 2, cy, r, 90 - half, 90 + half)
    top = (n - 1) * step + sag + step
    k.line(0, -step, 0, top)
    k.line(w, -step, w, top)
    k.line(0, -step, w, -step)
    k.line(0, top, w, top)
    return k


def fam_lenses(rng):
    """A lens of two arcs, and beside it a lens of an arc and a line with a crescent island."""
    k = Sketch()
    half, r = rng.uniform(12, 18), rng.uniform(20, 30)
    d = math.sqrt(r * r - half * half)
    a = math.degrees(math.asin(half / r))
    k.arc(-d, 0, r, -a, a)
    k.arc(d, 0, r, 180 - a, 180 + a)
    # The arc-and-line lens: the line is the chord of one arc.
    x0 = 2 * half + 10
    r2 = rng.uniform(1.0, 1.3) * half
    a2 = math.degrees(math.asin(half / r2))
    p, q = k.arc(x0, -math.sqrt(r2 * r2 - half * half), r2, 90 - a2, 90 + a2)
    k.line(p[0], p[1], q[0], q[1])
    # A crescent (two arcs of different radii through the same two points) inside it.
    top = r2 - math.sqrt(r2 * r2 - half * half)
    cy, hw = top * 0.45, half * 0.3
    for rr in (hw * 1.2, hw * 1.6):
        dd = math.sqrt(rr * rr - hw * hw)
        aa = math.degrees(math.asin(hw / rr))
        k.arc(x0, cy - dd, rr, 90 - aa, 90 + aa)
    return k


def fam_room_with_islands(rng):
    """A room with islands of lines and arcs (a circle, a rounded rectangle, a slot) and marks."""
    k = Sketch()
    w, h = rng.uniform(80, 110), rng.uniform(50, 70)
    k.rectangle(0, 0, w, h)
    k.circle(w * 0.2, h * 0.7, rng.uniform(5, 8))
    x, y, rw, rh, f = w * 0.45, h * 0.5, rng.uniform(15, 22), rng.uniform(10, 14), rng.uniform(1.5, 3)
    k.line(x + f, y, x + rw - f, y)
    k.arc(x + rw - f, y + f, f, 270, 0)
    k.line(x + rw, y + f, x + rw, y + rh - f)
    k.arc(x + rw - f, y + rh - f, f, 0, 90)
    k.line(x + rw - f, y + rh, x + f, y + rh)
    k.arc(x + f, y + rh - f, f, 90, 180)
    k.line(x, y + rh - f, x, y + f)
    k.arc(x + f, y + f, f, 180, 270)
    sx, sy, sl, sr = w * 0.15, h * 0.2, rng.uniform(12, 18), rng.uniform(2.5, 4)
    k.line(sx, sy - sr, sx + sl, sy - sr)
    k.arc(sx + sl, sy, sr, 270, 90)
    k.line(sx + sl, sy + sr, sx, sy + sr)
    k.arc(sx, sy, sr, 90, 270)
    k.cross(w * 0.8, h * 0.25, 3)
    k.arrow(w * 0.55, h * 0.2, rng.uniform(0, 360), 10, 2.5)
    return k


def fam_overhanging_lines(rng):
    """A rectangle split by two lines that overhang its sides by a little, a
    third that stops just short of a side (joined to it) and a fourth that
    stops clear of it (a mark that closes nothing)."""
    k = Sketch()
    w, h = rng.uniform(60, 90), rng.uniform(30, 45)
    k.rectangle(0, 0, w, h)
    t = PAPER_TOLERANCE
    over = rng.choice((1.3, 3.0, 10.0)) * t
    k.line(w * 0.3, -over, w * 0.3, h + over)
    k.line(w * 0.6, -over, w * 0.6, h + rng.choice((1.3, 3.0)) * t)
    k.line(w * 0.6, h * 0.5, w - rng.uniform(0.02, 0.05) * t, h * 0.5)
    k.line(w * 0.05, h * 0.5, w * 0.3 - rng.uniform(4, 8) * t, h * 0.5)
    return k


def fam_thin_gaps(rng):
    """Two boxes side by side a few tolerances apart, and a thin strip
    between two parallel lines closed at its ends."""
    k = Sketch()
    w, h = rng.uniform(25, 40), rng.uniform(20, 30)
    gap = rng.uniform(3, 8) * PAPER_TOLERANCE
    k.rectangle(0, 0, w, h)
    k.rectangle(w + gap, 0, w, h)
    strip = rng.uniform(8, 20) * PAPER_TOLERANCE
    k.rectangle(0, h + 5, 2 * w, strip)
    # A box whose bottom is a second line a few tolerances above the strip's top.
    k.rectangle(0, h + 5 + strip + gap, w, h * 0.5)
    return k


def fam_short_arcs(rng):
    """A lens of two arcs whose tips are cut off, one closed by a short arc,
    the other by a tiny line; and a box whose right side has a gap bridged by
    a short arc."""
    k = Sketch()
    t = PAPER_TOLERANCE
    half, r = rng.uniform(12, 18), rng.uniform(20, 30)
    d = math.sqrt(r * r - half * half)
    a = math.degrees(math.asin(half / r))
    # The arcs stop short of the tips by delta degrees: their ends lie e
    # (a few tolerances) either side of the lens's axis.
    top_e, bottom_e = rng.uniform(3, 8) * t, rng.uniform(3, 8) * t
    top_delta, bottom_delta = math.degrees(top_e / half), math.degrees(bottom_e / half)
    p1, p2 = k.arc(-d, 0, r, -a + bottom_delta, a - top_delta)
    q1, q2 = k.arc(d, 0, r, 180 - a + top_delta, 180 + a - bottom_delta)
    k.arc(0, p2[1], p2[0], 0, 180)
    k.line(p1[0], p1[1], q2[0], q2[1])
    x0, w, h = 2 * half + 10, rng.uniform(20, 30), rng.uniform(15, 25)
    gap = rng.uniform(5, 12) * t
    k.polyline([(x0 + w, h / 2 - gap / 2), (x0 + w, 0), (x0, 0), (x0, h), (x0 + w, h), (x0 + w, h / 2 + gap / 2)])
    k.arc(x0 + w, h / 2, gap / 2, 270, 90)
    return k


def fam_dimension(rng):
    """A plate with a dimension below it: extension lines from its corners
    (starting clear of it, running past the dimension line), the dimension
    line with closed arrow heads, and a centre line sticking out of the plate."""
    k = Sketch()
    w, h = rng.uniform(50, 80), rng.uniform(20, 30)
    k.rectangle(0, 0, w, h)
    gap, y = rng.uniform(1, 2), -rng.uniform(8, 12)
    for x in (0, w):
        k.line(x, -gap, x, y - 2)
    k.line(0, y, w, y)
    for x, s in ((0, 1), (w, -1)):
        k.polyline([(x, y), (x + 3 * s, y + 0.8), (x + 3 * s, y - 0.8)], closed=True)
    k.line(w / 2, -3, w / 2, h + 3)
    return k


def fam_centre_lines(rng):
    """A circle with centre lines through it that stick out, and a smaller
    concentric circle with a lead."""
    k = Sketch()
    r = rng.uniform(15, 25)
    k.circle(0, 0, r)
    k.circle(0, 0, r * rng.uniform(0.3, 0.5))
    out = rng.uniform(3, 8)
    k.line(-r - out, 0, r + out, 0)
    k.line(0, -r - out, 0, r + out)
    k.line(r * 0.7, r * 0.7, r * 1.3, r * 1.3)
    return k


def fam_appliance(rng):
    """A half disc filled with level lines, with a lead on top."""
    k = Sketch()
    r = rng.uniform(15, 25)
    p, q = k.arc(0, 0, r, 180, 0)
    k.line(q[0], q[1], p[0], p[1])
    for i in range(1, rng.randint(3, 5)):
        y = -r * i / 5
        x = math.sqrt(r * r - y * y)
        k.line(-x, y, x, y)
    k.line(0, 0, 0, rng.uniform(8, 15))
    return k


def fam_open_marks(rng):
    """Only figures that close nothing: crosses, open arrows, leads, a lone arc."""
    k = Sketch()
    for i in range(3):
        k.cross(i * 15, 0, rng.uniform(2, 4), rng.uniform(0, 90))
    k.arrow(0, 15, rng.uniform(0, 360), 12, 3)
    k.polyline([(30, 10), (40, 10), (40, 20), (32, 20)])
    k.arc(50, 10, 6, rng.uniform(0, 90), rng.uniform(180, 300))
    return k


def fam_loose_outline(rng):
    """Blobs drawn as many short lines, each starting a quarter to nearly half
    the tolerance off the end of the one before in any direction (a curve or a
    site boundary drawn by hand, ends not snapped), each around a rectangle
    drawn the same way: hatch lines run through some of the gaps, and the
    searches start from pieces whose ends only meet within the tolerance."""
    k = Sketch()
    t = PAPER_TOLERANCE

    def loose(points):
        for i, (x1, y1) in enumerate(points):
            x2, y2 = points[(i + 1) % len(points)]
            a, off = rng.uniform(0, 2 * math.pi), rng.uniform(0.25, 0.45) * t
            k.line(x1 + off * math.cos(a), y1 + off * math.sin(a), x2, y2)

    for n in range(3):
        cx = 10 * n
        r, sides = rng.uniform(2.5, 3.5), rng.randint(500, 700)
        wave = [rng.uniform(0, 2 * math.pi) for _ in range(3)]
        blob = []
        for i in range(sides):
            a = 2 * math.pi * i / sides
            rho = r * (1 + 0.15 * math.sin(3 * a + wave[0]) + 0.08 * math.sin(5 * a + wave[1]) +
                       0.04 * math.sin(11 * a + wave[2]))
            blob.append((cx + rho * math.cos(a), rho * math.sin(a)))
        loose(blob)
        w, h, turn = rng.uniform(1.2, 1.6), rng.uniform(0.8, 1.2), math.radians(rng.uniform(0, 90))
        corners = [(cx + x * math.cos(turn) - y * math.sin(turn), x * math.sin(turn) + y * math.cos(turn))
                   for x, y in ((-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2))]
        rect = []
        for i, (x0, y0) in enumerate(corners):
            x1, y1 = corners[(i + 1) % 4]
            steps = max(1, round(math.hypot(x1 - x0, y1 - y0) / 0.03))
            rect += [(x0 + (x1 - x0) * j / steps, y0 + (y1 - y0) * j / steps) for j in range(steps)]
        loose(rect)
    return k


def fam_ellipses(rng):
    """A counter with an elliptic basin, drawn either with its radius across
    or with its radius upright and the second axis across (a flatness above
    1 when the basin is wider than tall), a drain circle in it, a centre
    line across both overhanging the basin, and two tap lines from the
    back edge ending on the basin's top; beside it a soap dish: a circle
    and an elliptic arc that ends on it at both ends."""
    k = Sketch()
    w, h = rng.uniform(70, 100), rng.uniform(45, 60)
    k.rectangle(0, 0, w, h)
    a, b = w * rng.uniform(0.22, 0.28), h * rng.uniform(0.28, 0.34)  # semi-axes across and up
    ex, ey = w * 0.36, h * 0.45
    jitter = rng.uniform(-8, 8)
    if rng.random() < 0.5:
        basin = Ellipse(ex, ey, a, b / a, jitter)
        top = 90.0  # the parameter angle of the basin's top
    else:
        basin = Ellipse(ex, ey, b, a / b, 90 + jitter)
        top = 0.0
    k.ellipse(ex, ey, basin.r, basin.flatness, basin.tilt)
    k.circle(ex, ey, min(a, b) * rng.uniform(0.12, 0.2))
    overhang = rng.uniform(2, 4)
    k.line(ex - a - overhang, ey, ex + a + overhang, ey)
    spread = rng.uniform(8, 25)
    for t in (top - spread, top + spread):
        x, y = basin.point(math.radians(t))
        k.line(x, y, x, h)
    # The soap dish: a circle through two points of a small ellipse, its
    # centre beyond them from the ellipse's, and the ellipse's arc between
    # them.
    dx, dy = w + 25, h / 2
    r = rng.uniform(2.5, 3.5)
    dish = Ellipse(dx, dy, r, rng.choice((rng.uniform(0.45, 0.8), rng.uniform(1.25, 1.6))), rng.uniform(0, 180))
    t1 = rng.uniform(0, 360)
    t2 = t1 + rng.uniform(40, 70)
    (x1, y1), (x2, y2) = k.ellipse(dish.cx, dish.cy, dish.r, dish.flatness, dish.tilt, t1, t2)
    mx, my = (x1 + x2) / 2, (y1 + y2) / 2
    nx, ny = -(y2 - y1), x2 - x1
    side = 1 if (mx - dx) * nx + (my - dy) * ny > 0 else -1
    away = side * rng.uniform(0.5, 0.8)
    cx, cy = mx + away * nx, my + away * ny
    k.circle(cx, cy, math.hypot(x1 - cx, y1 - cy))
    return k


def fam_floor_plan(rng):
    """A plan at 1:100 or 1:50: outer walls of two lines, an inner wall of two
    lines with a door opening closed by short jamb lines, and the door drawn
    open: its leaf square to the wall from the hinge, and the swing, a
    quarter circle from the leaf's end to the other jamb's corner."""
    k = Sketch()
    w, h, t = rng.uniform(60, 90), rng.uniform(40, 60), rng.uniform(1.2, 2.0)
    k.rectangle(0, 0, w, h)
    k.rectangle(t, t, w - 2 * t, h - 2 * t)
    xa = w * rng.uniform(0.45, 0.55)
    d0, dw = h * rng.uniform(0.2, 0.3), rng.uniform(8, 10)
    for x in (xa, xa + t):
        k.line(x, t, x, d0)
        k.line(x, d0 + dw, x, h - t)
    k.line(xa, d0, xa + t, d0)
    k.line(xa, d0 + dw, xa + t, d0 + dw)
    hinge = (xa + t, d0)
    k.line(hinge[0], hinge[1], hinge[0] + dw, hinge[1])
    k.arc(hinge[0], hinge[1], dw, 0, 90)
    return k


FAMILIES = [
    ('resistor', fam_resistor),
    ('axis_through_box', fam_axis_through_box),
    ('funnel_with_lead', fam_funnel_with_lead),
    ('box_with_bow_tie', fam_box_with_bow_tie),
    ('overlapping_circles', fam_overlapping_circles),
    ('stacked_arcs', fam_stacked_arcs),
    ('lenses', fam_lenses),
    ('room_with_islands', fam_room_with_islands),
    ('overhanging_lines', fam_overhanging_lines),
    ('thin_gaps', fam_thin_gaps),
    ('short_arcs', fam_short_arcs),
    ('dimension', fam_dimension),
    ('centre_lines', fam_centre_lines),
    ('appliance', fam_appliance),
    ('open_marks', fam_open_marks),
    ('loose_outline', fam_loose_outline),
    ('ellipses', fam_ellipses),
    ('floor_plan', fam_floor_plan),
]

# Families whose ends meet within the tolerance but farther apart than
# JOINED_END: the break check marks such ends, as a drafter closing them
# would want, and the breaks mode judges only ends that touch or stand clear.
# Their faces are drawn with the ends moved together, while the program
# closes each gap by a segment of its own: the outlines differ by up to the
# gap, which a hatch line running nearly along a side draws out into a
# longer difference. A difference within SNAP tolerances of the lines is
# taken as that.
LOOSE_ENDS = {'loose_outline'}

# Cases with faults not mended yet, (family, mode, scale), and the kinds of
# fault they show (as faults_of names them; --list-known writes the entries
# for the faulty cases of a run).
KNOWN = {
}


def sketch_of(family, seed):
    """The family's drawing for the seed: odd seeds turned and shifted, so that
    sides are slanted and ends on them are rounded; every fourth seed from 2
    placed far from the origin, as a plan in site coordinates is (FAR)."""
    rng = random.Random('%s %d' % (family[0], seed))
    k = family[1](rng)
    if seed % 2:
        k = k.moved(rng.uniform(5, 85), rng.uniform(-30, 30), rng.uniform(-30, 30))
    elif seed % 4 == 2:
        k = k.moved(0, *FAR)
    return k, rng


class Drawing(inv.Drawing):
    """A drawing with any number of indicated points (hp3, hp4, ...)."""

    def __init__(self, name, auto, scale):
        super().__init__(name, auto, scale)
        self.points = []

    def exchange_file(self):
        data = super().exchange_file()
        return data + ''.join('hp%d %r %r\r\n' % (3 + n, x, y) for n, (x, y) in enumerate(self.points)).encode('ascii')


def drawing_at(k, scale, name, auto):
    """The sketch as a drawing of the layer-group scale, coordinates in proportion."""
    d = Drawing(name, auto, scale)
    d.items = [tuple(v * scale for v in l) for l in k.lines]
    for cx, cy, r, start, end in k.arcs:
        if start is None:
            d.items.append(inv.Arc(cx * scale, cy * scale, r * scale))
        else:
            d.items.append(inv.Arc(cx * scale, cy * scale, r * scale, math.radians(start), math.radians(end)))
    for cx, cy, r, flatness, tilt, start, end in k.ellipses:
        if start is None:
            d.items.append(Ellipse(cx * scale, cy * scale, r * scale, flatness, tilt))
        else:
            d.items.append(Ellipse(cx * scale, cy * scale, r * scale, flatness, tilt, math.radians(start),
                                   math.radians(end)))
    return d


# --- the exact faces ------------------------------------------------------------

def arc_degrees(a):
    """The written start and end of an arc, degrees (a whole circle 0 to 360)."""
    if a.whole():
        return 0.0, 360.0
    return round(math.degrees(a.start), 6), round(math.degrees(a.end), 6)


def chords(a, tol):
    start, end = arc_degrees(a)
    span = (end - start) % 360 or 360
    # An ellipse's chords stray from it by at most what they would from the
    # circle of its longer semi-axis.
    reach = a.reach() if isinstance(a, Ellipse) else a.r
    step = math.degrees(2 * math.acos(max(-1.0, 1 - CHORD_SAGITTA * tol / reach))) if reach > 0 else 360
    n = max(1, math.ceil(span / min(step, 2.0)))
    points = [a.point(math.radians(start + span * i / n)) for i in range(n + 1)]
    return [p + q for p, q in zip(points, points[1:])]


def noded_lines(d, tol):
    """Every line and chord of the drawing, its ends joined to the ends and
    lines within SNAP tolerances of them."""
    segments = list(d.segments) + [c for a in d.arcs for c in chords(a, tol)]
    eps = SNAP * tol
    # Ends within eps of each other become one point.
    cells = {}
    points = []

    def joined(x, y):
        cx, cy = math.floor(x / eps), math.floor(y / eps)
        for i in range(cx - 1, cx + 2):
            for j in range(cy - 1, cy + 2):
                for p in cells.get((i, j), ()):
                    if math.hypot(p[0] - x, p[1] - y) <= eps:
                        return p
        p = (x, y)
        cells.setdefault((cx, cy), []).append(p)
        points.append(p)
        return p

    segments = [joined(x1, y1) + joined(x2, y2) for x1, y1, x2, y2 in segments]
    segments = [s for s in segments if s[:2] != s[2:]]
    # An end within eps of a line's inside splits the line there.
    size = max(eps, max(max(abs(v) for v in s) for s in segments)) if segments else 1.0
    cell = max(eps * 4, size / 64)
    grid = {}
    for n, (x1, y1, x2, y2) in enumerate(segments):
        for i in range(math.floor((min(x1, x2) - eps) / cell), math.floor((max(x1, x2) + eps) / cell) + 1):
            for j in range(math.floor((min(y1, y2) - eps) / cell), math.floor((max(y1, y2) + eps) / cell) + 1):
                grid.setdefault((i, j), []).append(n)
    cuts = {}
    for p in points:
        for n in grid.get((math.floor(p[0] / cell), math.floor(p[1] / cell)), ()):
            x1, y1, x2, y2 = segments[n]
            if p in ((x1, y1), (x2, y2)):
                continue
            dx, dy = x2 - x1, y2 - y1
            t = ((p[0] - x1) * dx + (p[1] - y1) * dy) / (dx * dx + dy * dy)
            if 0 < t < 1 and math.hypot(x1 + t * dx - p[0], y1 + t * dy - p[1]) <= eps:
                cuts.setdefault(n, []).append((t, p))
    out = []
    for n, (x1, y1, x2, y2) in enumerate(segments):
        ends = [(x1, y1)] + [p for _, p in sorted(cuts.get(n, []))] + [(x2, y2)]
        out += [LineString([p, q]) for p, q in zip(ends, ends[1:]) if p != q]
    return out


def faces_of(d, tol):
    lines = noded_lines(d, tol)
    if not lines:
        return [], MultiLineString()
    noded = unary_union(lines)
    faces = [f for f in polygonize(noded) if f.area > (SHORT * tol) ** 2]
    faces.sort(key=lambda f: (round(f.centroid.y / tol), round(f.centroid.x / tol)))
    return faces, noded


# --- checking a hatch ---------------------------------------------------------------

def stretches(area, f, v, reach):
    """The stretches (u1, u2) of the hatch line v of the family inside the area."""
    a, b = f.to_drawing(-reach, v), f.to_drawing(reach, v)
    cut = LineString([a, b]).intersection(area)
    out = []
    for g in getattr(cut, 'geoms', [cut]):
        if g.is_empty or g.geom_type != 'LineString':
            continue
        us = sorted(f.to_frame(x, y)[0] for x, y in (g.coords[0], g.coords[-1]))
        out.append(tuple(us))
    return out


def check_hatch(d, area, f, output, tol):
    """Problems of the pieces written for the area, a shapely (multi)polygon."""
    problems = []
    scale = d.scale
    gap = MATCH * max(scale, 1)
    lines = {}
    for x1, y1, x2, y2 in output.lines:
        length = math.hypot(x2 - x1, y2 - y1)
        if length < gap:
            continue
        # The ends are written to 15 digits: far from the origin a short
        # piece turns by their rounding.
        rounding = 1e-13 * max(abs(x1), abs(y1), abs(x2), abs(y2))
        if abs((x2 - x1) * f.s - (y2 - y1) * f.c) > 1e-9 * length + rounding:
            problems.append('piece %r not at the hatch angle' % ((x1, y1, x2, y2),))
            continue
        (ua, va), (ub, vb) = f.to_frame(x1, y1), f.to_frame(x2, y2)
        k = round(va / f.pitch)
        if max(abs(va - k * f.pitch), abs(vb - k * f.pitch)) > inv.PITCH_GRID_TOLERANCE * max(scale / 100, 1):
            problems.append('piece %r off the pitch grid' % ((x1, y1, x2, y2),))
            continue
        lines.setdefault(k, []).append(tuple(sorted((ua, ub))))
    x0, y0, x1, y1 = area.bounds
    vs = [f.to_frame(x, y)[1] for x in (x0, x1) for y in (y0, y1)]
    reach = 4 * (max(x1 - x0, y1 - y0) + max(abs(x0), abs(x1), abs(y0), abs(y1)) + abs(f.base[0]) + abs(f.base[1]))
    ks = set(range(math.floor(min(vs) / f.pitch), math.ceil(max(vs) / f.pitch) + 1)) | set(lines)
    wrong = []
    for k in sorted(ks):
        v = k * f.pitch
        want = inv.merged([s for s in stretches(area, f, v, reach) if s[1] - s[0] > gap], gap)
        got = inv.merged(lines.get(k, []), gap)
        for what, part in (('outside the faces', inv.subtract(got, want)), ('missing', inv.subtract(want, got))):
            for a, b in part:
                if b - a <= SHORT * tol:
                    continue
                if all(inv.explained(d, f, v, a + (b - a) * t / 8) for t in range(1, 8)):
                    continue
                if d.name in LOOSE_ENDS and all(near_lines(d, f.to_drawing(a + (b - a) * t / 8, v), SNAP * tol)
                                                for t in range(1, 8)):
                    continue
                (xa, ya), (xb, yb) = f.to_drawing(a, v), f.to_drawing(b, v)
                wrong.append('line %d: hatch %s from (%.6g, %.6g) to (%.6g, %.6g)' % (k, what, xa, ya, xb, yb))
    problems += wrong[:4]
    if len(wrong) > 4:
        problems.append('... %d such stretches' % len(wrong))
    return problems


def hatch_words(angle, pitch):
    return ['/s1', '/a%g' % angle, '/p%r' % pitch]


def run_line_hatch(args, d, angle, pitch, work):
    """Runs /s1 at the angle and pitch: (output, pitch, notes). A pitch
    finer than the program takes today is refused with a message; that is
    noted, and the run is made again with the finest pitch it takes, so that
    the regions are still checked."""
    words = hatch_words(angle, pitch)
    output = run_hatch(args.runner, args.hatch, d.exchange_file(), words, work)
    if pitch >= COARSE_PITCH or output.status != 1 or output.messages != [REFUSED_PITCH]:
        return output, pitch, words, []
    notes = ['%s refused: %s' % (words[2], REFUSED_PITCH)]
    words = hatch_words(angle, COARSE_PITCH)
    return run_hatch(args.runner, args.hatch, d.exchange_file(), words, work + '-coarse'), COARSE_PITCH, words, notes


def run_auto(args, d, faces, rng, tol, size, work):
    angle = rng.choice((0, 30, 45, 90, round(rng.uniform(0, 180), 1)))
    pitch = float('%.6g' % (size / 30 * d.scale))
    output, pitch, words, problems = run_line_hatch(args, d, angle, pitch, work)
    title = 'auto %s' % ' '.join(words)
    if not output.ended():
        return title, problems + ['did not end normally: ' + output.describe()]
    if not faces:
        if output.status == 1 and len(output.messages) == 1 and not output.lines:
            return title, problems
        return title, problems + ['no closed outline, yet not one message with status 1: ' + output.describe()]
    found = check_hatch(d, unary_union(faces), inv.Family(angle, pitch, d.base), output, tol)
    if not output.lines:
        return title, problems + nothing_written(output, found, '%d faces' % len(faces))
    if output.status != 0 or output.messages:
        problems.append(output.describe())
    return title, problems + found


def clear_point(face, noded, tol):
    """A point of the face well clear of every line of the drawing, or None."""
    x0, y0, x1, y1 = face.bounds
    candidates = [polylabel(face, max(x1 - x0, y1 - y0) / 100).coords[0], face.representative_point().coords[0]]
    for i in range(1, 8):
        for j in range(1, 8):
            candidates.append((x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * j / 8))
    best, room = None, FACE_CLEARANCE * tol
    for x, y in candidates:
        p = Point(x, y)
        if face.contains(p):
            clearance = noded.distance(p)
            if clearance >= room:
                best, room = (x, y), clearance
    return best


def nothing_written(output, found, what):
    """The problems of a run that wrote no line where the exact faces have
    the stretches found on them. A face thinner than the pitch across the
    lines may hold none: the run then says that the pitch is too large, with
    that one message and status 1."""
    if found:
        return ['nothing hatched, ' + what]
    if output.status != 1 or output.messages != [NOTHING_FITS]:
        return ['no line in the faces, yet not the message of a pitch too large: ' + output.describe()]
    return []


def face_problems(d, face, angle, pitch, output, problems, tol, messages=0):
    """The problems of a points run that must hatch the face and write the
    given number of messages (one for points that found no region)."""
    if not output.ended():
        return problems + ['did not end normally: ' + output.describe()]
    found = check_hatch(d, face, inv.Family(angle, pitch, d.base), output, tol)
    if not output.lines:
        return problems + nothing_written(output, found, 'face')
    if len(output.messages) != messages:
        problems.append(('not one message for the point in no face: ' if messages else '') + output.describe())
    elif output.status != 0 and not messages:
        problems.append(output.describe())
    return problems + found


def face_points(faces, noded, tol, most=0):
    """(number, face, point) for every face roomy enough to click in (at most
    most of them, spread over the order of their places, the first among them)."""
    chosen = range(len(faces))
    if most and len(faces) > most:
        chosen = sorted({n * len(faces) // most for n in range(most)})
    out = []
    for n in chosen:
        point = clear_point(faces[n], noded, tol)
        if point is not None:
            out.append((n, faces[n], point))
    return out


def face_pitch(face):
    x0, y0, x1, y1 = face.bounds
    return float('%.6g' % (max(x1 - x0, y1 - y0) / 20))


def run_points(args, d, faces, noded, rng, tol, work):
    """A run for every face (or --faces of them) with a point well inside it."""
    results = []
    for n, face, point in face_points(faces, noded, tol, args.faces):
        angle = rng.choice((0, 30, 45, 90))
        d.points = [point]
        output, pitch, words, problems = run_line_hatch(args, d, angle, face_pitch(face),
                                                        os.path.join(work, 'face%d' % n))
        title = 'points face %d at (%.6g, %.6g) %s' % (n, point[0], point[1], ' '.join(words))
        results.append((title, face_problems(d, face, angle, pitch, output, problems, tol)))
    return results


def run_outside(args, d, faces, noded, rng, tol, work):
    """A run with a point in no face, which must find nothing and say so
    (one message, status 1); and one with that point after a point in the
    first face, which must hatch the face and tell of the other point."""
    x0, y0, x1, y1 = noded.bounds
    size = max(x1 - x0, y1 - y0)
    outside = (x0 - size / 4, (y0 + y1) / 2)  # left of the drawing, clear of every line
    d.points = [outside]
    output, pitch, words, problems = run_line_hatch(args, d, 0, float('%.6g' % (size / 20)),
                                                    os.path.join(work, 'outside'))
    title = 'point at (%.6g, %.6g) in no face %s' % (outside[0], outside[1], ' '.join(words))
    if not (output.status == 1 and len(output.messages) == 1 and not output.lines):
        problems.append('point in no face, yet not one message with status 1: ' + output.describe())
    results = [(title, problems)]
    for n, face, point in face_points(faces, noded, tol, 1):
        angle = rng.choice((0, 30, 45, 90))
        d.points = [point, outside]
        output, pitch, words, problems = run_line_hatch(args, d, angle, face_pitch(face), os.path.join(work, 'both'))
        title = 'points in face %d and in no face %s' % (n, ' '.join(words))
        results.append((title, face_problems(d, face, angle, pitch, output, problems, tol, messages=1)))
    return results


# --- the break check -------------------------------------------------------------

def near_lines(d, point, reach):
    """Whether the point lies within reach of a line of the drawing."""
    return any(distance_to_segment(point[0], point[1], s) <= reach for s in d.items if isinstance(s, tuple))


def distance_to_segment(x, y, s):
    x1, y1, x2, y2 = s
    dx, dy = x2 - x1, y2 - y1
    t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy or 1)))
    return math.hypot(x1 + t * dx - x, y1 + t * dy - y)


def distance_to_arc(x, y, a):
    if isinstance(a, Ellipse):
        return a.nearest(x, y, None if a.whole() else (a.start, a.end))
    if a.whole() or inv.angle_in(math.atan2(y - a.cy, x - a.cx), a.start, a.end):
        return abs(math.hypot(x - a.cx, y - a.cy) - a.r)
    return min(math.hypot(px - x, py - y) for px, py in (a.point(a.start), a.point(a.end)))


def free_ends(d):
    """Every end of a line or arc with the distance to the nearest other line or arc."""
    items = d.items
    ends = []
    for n, item in enumerate(items):
        if isinstance(item, inv.Arc):
            if item.whole():
                continue
            start, end = arc_degrees(item)
            points = [item.point(math.radians(start)), item.point(math.radians(end))]
        else:
            points = [item[:2], item[2:]]
        for x, y in points:
            near = min((distance_to_arc(x, y, o) if isinstance(o, inv.Arc) else distance_to_segment(x, y, o)
                        for m, o in enumerate(items) if m != n), default=math.inf)
            ends.append((x, y, near))
    return ends


def run_breaks(args, d, tol, work):
    output = run_hatch(args.runner, args.hatch, d.exchange_file(), ['/e0'], work)
    if not output.ended():
        return '/e0', ['did not end normally: ' + output.describe()]
    problems = []
    if output.status != 0:
        problems.append(output.describe())
    ends = free_ends(d)

    def at(x, y, c):
        return math.hypot(c[0] - x, c[1] - y) <= tol

    for x, y, near in ends:
        count = sum(1 for c in output.circles if at(x, y, c))
        if near >= FREE_END * tol and count != 1:
            problems.append('free end (%.6g, %.6g) has %d break circles' % (x, y, count))
        elif near <= JOINED_END * tol and count:
            problems.append('joined end (%.6g, %.6g) has %d break circles' % (x, y, count))
    stray = [c for c in output.circles if not any(at(x, y, c) for x, y, near in ends if near > JOINED_END * tol)]
    problems += ['break circle at (%.6g, %.6g), where no end is free' % c[:2] for c in stray[:4]]
    if len(stray) > 4:
        problems.append('... %d such circles' % len(stray))
    # Ends that meet are one place: each problem is told once.
    return '/e0', list(dict.fromkeys(problems))


# --- driver ------------------------------------------------------------------------

# The kinds of fault a problem line shows, by the words it holds.
FAULTS = [
    ('refused', 'fine pitch refused'),
    ('did not end', 'run did not end normally'),
    ('no closed outline', 'no message for a drawing without a closed outline'),
    ('in no face', 'no message for a point in no face'),
    ('nothing hatched', 'face left unhatched'),
    ('pitch too large', 'no message for a face the lines miss'),
    ('hatch missing', 'hatch missing'),
    ('outside the faces', 'hatch outside the face'),
    ('exit status', 'wrong status or message'),
    ('free end', 'free end not reported'),
    ('joined end', 'joined end reported'),
    ('where no end is free', 'break circle where no end is free'),
    ('piece', 'piece off its hatch line'),
]


def faults_of(runs):
    """The kinds of fault the problems of the runs show (each problem the
    first kind whose words it holds), in the order of FAULTS."""
    found = {next((kind for words, kind in FAULTS if words in p), 'other')
             for _, problems in runs for p in problems if not p.startswith('...')}
    return ', '.join(kind for _, kind in FAULTS + [(None, 'other')] if kind in found)


def run_case(args, family, mode, scale, seed, work):
    """The runs of one drawing in one mode: a list of (title, problems)."""
    k, rng = sketch_of(family, seed)
    size = k.size()
    tol = 0.005 * scale
    d = drawing_at(k, scale, family[0], mode == 'auto')
    d.base = (round(rng.uniform(-size, size), 3) * scale, round(rng.uniform(-size, size), 3) * scale)
    if mode == 'breaks':
        return [run_breaks(args, d, tol, work)]
    faces, noded = faces_of(d, tol)
    if mode == 'auto':
        return [run_auto(args, d, faces, rng, tol, size, work)]
    if mode == 'outside':
        return run_outside(args, d, faces, noded, rng, tol, work)
    return run_points(args, d, faces, noded, rng, tol, work)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--runner', default='', help='the emulator that runs the program (Wine), if any')
    parser.add_argument('--hatch', required=True)
    parser.add_argument('--only', nargs='*', help='families to run (names, or the start of names)')
    parser.add_argument('--modes', nargs='*', choices=MODES, default=MODES)
    parser.add_argument('--scales', nargs='*', type=float, default=SCALES)
    parser.add_argument('--seeds', type=int, default=SEEDS, help='drawings of each family')
    parser.add_argument('--seed', type=int, help='only the drawing of this seed')
    parser.add_argument('--faces', type=int, default=0,
                        help='in the points mode, at most this many faces of a drawing (0: every face)')
    parser.add_argument('-v', '--verbose', action='store_true', help='show every run, not only the faulty')
    parser.add_argument('--list-known', action='store_true',
                        help='end with the faulty cases written as the entries of KNOWN')
    args = parser.parse_args()
    families = [f for f in FAMILIES if not args.only or any(f[0].startswith(o) for o in args.only)]
    seeds = [args.seed] if args.seed else list(range(1, args.seeds + 1))
    seed_names = ', '.join(str(n) for n in seeds)
    every_seed = set(range(1, SEEDS + 1)) <= set(seeds)  # the seeds KNOWN was made with
    scratch = tempfile.mkdtemp(prefix='hatch-region-check-')
    failed, known, mended, cases = [], [], [], 0
    faulty = []
    try:
        for family in families:
            for mode in args.modes:
                if mode == 'breaks' and family[0] in LOOSE_ENDS:
                    continue
                for scale in args.scales:
                    key = (family[0], mode, scale)
                    name = '%s %s at %g' % key
                    cases += 1
                    runs = []
                    for seed in seeds:
                        work = os.path.join(scratch, '%s-%s-%g-%d' % (family[0], mode, scale, seed))
                        runs += [('seed %d %s' % (seed, t), p) for t, p in run_case(args, family, mode, scale,
                                                                                       seed, work)]
                    bad = [(t, p) for t, p in runs if p]
                    if bad:
                        faulty.append((key, faults_of(bad)))
                    if key in KNOWN:
                        verdict = 'PASSES though known: take it off KNOWN'
                        if not every_seed:
                            verdict = 'passes with seed %s, though known for seeds 1 to %d' % (seed_names, SEEDS)
                        if bad:
                            verdict = 'known: %s' % KNOWN[key]
                            if faults_of(bad) != KNOWN[key]:
                                verdict += ' (now: %s)' % faults_of(bad)
                        (known if bad else mended).append(name)
                    else:
                        verdict = 'FAILED: %s' % faults_of(bad) if bad else 'ok'
                        if bad:
                            failed.append(name)
                    print('%-44s %d runs  %s' % (name, len(runs), verdict), flush=True)
                    for title, problems in runs if args.verbose else bad:
                        print('    %s%s' % (title, '' if problems else ': ok'))
                        for p in problems:
                            print('        ' + p)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print('%d cases: %d failed, %d known, %d known that pass now' % (cases, len(failed), len(known), len(mended)))
    for name in mended:
        print('  passes now, take it off KNOWN: ' + name if every_seed else
              '  passes with seed %s, known for seeds 1 to %d: %s' % (seed_names, SEEDS, name))
    if args.list_known:
        for key, kinds in faulty:
            print('    %r: %r,' % (key, kinds))
    return 1 if failed or not cases else 0


if __name__ == '__main__':
    sys.exit(main())
