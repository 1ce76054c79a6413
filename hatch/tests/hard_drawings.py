"""Drawings and checks of the pathological end-to-end cases (cases/hard_*).

Their generate scripts write large exchange files with write_exchange; their
check scripts read the result with read_result and test it with the checks
below, where a result is too large to keep as an expected file.
"""
import argparse
import math
import os
import shutil
import sys
import tempfile
import time

from hatch_output import run_program

HEADER = ['lg0', 'ly0', 'lc1', 'lt1', 'hs' + ' 100' * 16,
          'hch 2.5 3 3.5 4 5 6 7 8 10 12', 'hcc 1 1 1 1 1 1 1 1 1 1', '#']
CLOSING = ['lg0', 'ly0', 'lc1', 'lt1']
INTERRUPTION = 'hq処理を中断しました'


def number(value):
    return ('%.6f' % value).rstrip('0').rstrip('.')


def segment(x1, y1, x2, y2):
    return ' %s %s %s %s' % (number(x1), number(y1), number(x2), number(y2))


def square(x, y, size):
    """The four sides of a square, counter-clockwise from (x, y)."""
    return [segment(x, y, x + size, y), segment(x + size, y, x + size, y + size),
            segment(x + size, y + size, x, y + size), segment(x, y + size, x, y)]


def polygon(count, radius):
    """A regular polygon around the origin, turned by half a step so that no
    two neighbouring sides are nearly parallel to an axis together (such
    sides would be merged as collinear)."""
    points = [(radius * math.cos(2 * math.pi * (i + 0.5) / count),
               radius * math.sin(2 * math.pi * (i + 0.5) / count)) for i in range(count)]
    return [segment(*points[i], *points[(i + 1) % count]) for i in range(count)]


def write_exchange(rows, name='jwc_temp.txt'):
    with open(name, 'wb') as f:
        f.write(('\r\n'.join(HEADER + rows) + '\r\n').encode('cp932'))


def read_result(name='jwc_temp.txt'):
    """The records of the exchange file the run left, without line ends."""
    with open(name, 'rb') as f:
        text = f.read().decode('cp932')
    if not text.endswith('\r\n'):
        fail('the last record has no line end')
    return text[:-2].split('\r\n')


def fail(message):
    print(message)
    sys.exit(1)


def line_records(records):
    """The line records as tuples of four floats; every one must be finite."""
    lines = []
    for r in records:
        if not r.startswith(' '):
            continue
        fields = r.split()
        if len(fields) != 4:
            fail('a line record without four numbers: %r' % r)
        values = tuple(float(v) for v in fields)
        if not all(math.isfinite(v) for v in values):
            fail('a line record holds a number that is not finite: %r' % r)
        lines.append(values)
    return lines


def check_complete(records):
    """A complete result: it ends with the closing group, and no record but a
    message holds a number that is not finite."""
    if records[-4:] != CLOSING:
        fail('the result does not end with the closing group: %r' % records[-4:])
    for r in records:
        if not r.startswith('h') and ('nan' in r.lower() or 'inf' in r.lower()):
            fail('a record holds a number that is not finite: %r' % r)


def check_interrupted(records, before_output):
    """An interrupted run: the interruption record last; before it nothing
    (before_output true: the run was interrupted before the result was
    begun) or complete records of the result (before_output None: either).
    Returns the line records before it."""
    if records[-1] != INTERRUPTION:
        fail('the last record is not the interruption record: %r' % records[-1])
    if before_output and len(records) != 1:
        fail('%d records before the interruption record, none expected' % (len(records) - 1))
    for r in records[:-1]:
        if r.startswith('h'):
            fail('a message before the interruption record: %r' % r)
    return line_records(records[:-1])


def check_grid_interrupt(before_output, lines_expected=False):
    """The check of an interrupted run of the grid of squares: status 0, the
    interruption record last (see check_interrupted for before_output), and
    before it only hatch lines of the grid, none twice; with lines_expected,
    at least one of them."""
    expect_status(0)
    lines = check_interrupted(read_result(), before_output)
    if lines_expected and not lines:
        fail('no hatch line before the interruption record: the count of calls in env no longer '
             'falls into the sweep')
    if not set(lines) <= grid_hatch_lines() or len(set(lines)) != len(lines):
        fail('a line before the interruption is no hatch line of the grid, or is written twice')


def expect_status(want):
    got = int(sys.argv[1])
    if got != want:
        fail('exit status %d, expected %d' % (got, want))


# --- the drawings ---------------------------------------------------------

GRID_COLUMNS, GRID_ROWS = 24, 25   # squares of side 10, 20 apart
GRID_PITCH = 4


def grid_squares():
    """Separate squares in rows of 24: a horizontal line across a row meets
    48 boundaries."""
    rows = []
    for i in range(GRID_COLUMNS):
        for j in range(GRID_ROWS):
            rows += square(20 * i + 1, 20 * j + 1, 10)
    return rows


def grid_hatch_lines():
    """The hatch of grid_squares at /a0 /p4: the multiples of 4 inside each
    square (its sides lie on odd coordinates, so no line runs along one)."""
    lines = set()
    for i in range(GRID_COLUMNS):
        for j in range(GRID_ROWS):
            x0, y0 = 20 * i + 1, 20 * j + 1
            for k in range(math.ceil(y0 / GRID_PITCH), math.floor((y0 + 10) / GRID_PITCH) + 1):
                lines.add((float(x0), float(k * GRID_PITCH), float(x0 + 10), float(k * GRID_PITCH)))
    return lines


def crossing_grid(count, step=10):
    """count + 1 horizontal and count + 1 vertical lines crossing each other."""
    size = count * step
    return ([segment(0, i * step, size, i * step) for i in range(count + 1)] +
            [segment(i * step, 0, i * step, size) for i in range(count + 1)])


def comb(teeth):
    """A rectangle whose right side, the side that the ray from the indicated
    point (50, 500) meets first, is crossed by that many short lines: with
    its top and bottom sides, teeth + 2 contacts on it."""
    rows = square(0, 0, 100)[:1] + [segment(100, 0, 100, 1000), segment(100, 1000, 0, 1000),
                                    segment(0, 1000, 0, 0)]
    rows += [segment(90, 10 + 19 * i, 110, 10 + 19 * i) for i in range(teeth)]
    return rows + ['hp3 50 500']


# --- concentric circles crossed by lines ----------------------------------
#
# Circles around one centre crossed by lines make many small faces with
# many ways between them; where a figure is not closed the tracer has to
# back out of all of them. Each drawing is given in units of the layer-group
# scale, so that it is the same figure on paper at every scale; run as a
# script, this file hatches every drawing of the family at the scales 1 and
# 100 and checks that each run ends, in time, with a complete result whose
# hatch stays within the figure.

def circle(cx, cy, r):
    return 'ci %s %s %s' % (number(cx), number(cy), number(r))


def spokes(u):
    """Five circles around (30, 30) crossed by six lines through the centre
    that stick out beyond the outer circle."""
    rows = [circle(30 * u, 30 * u, k * 4 * u) for k in range(1, 6)]
    for k in range(6):
        a = math.radians(30 * k + 7)
        dx, dy = 25 * u * math.cos(a), 25 * u * math.sin(a)
        rows.append(segment(30 * u - dx, 30 * u - dy, 30 * u + dx, 30 * u + dy))
    return rows, (30 * u, 30 * u, 25 * u), []


def off_centre(u):
    """Four circles crossed by three horizontal and three vertical lines off
    their centre, each ending on or short of the outer circle."""
    rows = [circle(30 * u, 30 * u, k * 5 * u) for k in range(1, 5)]
    for offset in (-7, 3, 11):
        half = math.sqrt(20 ** 2 - offset ** 2) * u
        rows.append(segment(30 * u - half, (30 + offset) * u, 30 * u + half * 0.9, (30 + offset) * u))
        rows.append(segment((30 + offset) * u, 30 * u - half * 0.9, (30 + offset) * u, 30 * u + half))
    return rows, (30 * u, 30 * u, 20 * u), []


def apex_circles(u, count=5):
    """A half disc whose apex carries count small circles crossed by lines
    from the apex, one of them running just below the apex and out of the
    half disc: the drawing that once kept the automatic search going."""
    s = 100 * u  # the drawing was found at 1/100 of this size
    rows = [segment(2.5 * s, 0, 2.5 * s, 2.5 * s), segment(2.5 * s, 2.5 * s, 2.5 * s, 5 * s)]
    rows += [circle(2.5 * s, 2.5 * s, (0.25 - 0.05 * k) * s) for k in range(count)
             if 0.25 - 0.05 * k > 0]
    rows += [segment(2.5 * s, 2.5 * s, 4.267767 * s, 4.267767 * s), segment(2.5 * s, 2.5 * s, 5 * s, 2.5 * s),
             segment(2.5 * s, 2.5 * s, 0.732233 * s, 4.267767 * s),
             segment(2.549997 * s, 2.4995 * s, 0.049997 * s, 2.4995 * s),
             segment(0, 0, 5 * s, 0), 'ci %s 0 %s 0 180 1 0' % (number(2.5 * s), number(2.5 * s))]
    return rows, (2.5 * s, 2.5 * s, 2.5 * s * math.sqrt(2)), []


def framed_spokes(u):
    """The spokes inside a square frame, with a point between frame and
    figure: point mode, and the figure becomes an island of the frame."""
    rows, _, _ = spokes(u)
    rows += square(0, 0, 60 * u)
    return rows + ['hp3 %s %s' % (number(2 * u), number(2 * u))], (30 * u, 30 * u, 30 * u * math.sqrt(2)), []


def open_rings(u):
    """Six rings open at the right (arcs of 20 to 340 degrees) crossed by
    eight lines through their centre: nothing closes around the middle, so
    the outer contour is searched through all the small faces."""
    rows = ['ci %s %s %s 20 340 1 0' % (number(30 * u), number(30 * u), number(k * 3.5 * u))
            for k in range(1, 7)]
    for k in range(8):
        a = math.radians(22.5 * k + 5)
        dx, dy = 23 * u * math.cos(a), 23 * u * math.sin(a)
        rows.append(segment(30 * u - dx, 30 * u - dy, 30 * u + dx, 30 * u + dy))
    return rows, (30 * u, 30 * u, 23 * u), []


def spokes_grid(u):
    """Nine spoked figures, 99 entities, in a frame with a point between
    them: point mode with nine islands."""
    rows = []
    for i in range(3):
        for j in range(3):
            for k in range(1, 6):
                rows.append(circle((20 + 40 * i) * u, (20 + 40 * j) * u, k * 3 * u))
            for k in range(6):
                a = math.radians(30 * k + 7)
                dx, dy = 17 * u * math.cos(a), 17 * u * math.sin(a)
                rows.append(segment((20 + 40 * i) * u - dx, (20 + 40 * j) * u - dy,
                                    (20 + 40 * i) * u + dx, (20 + 40 * j) * u + dy))
    rows += square(0, 0, 120 * u)
    return rows + ['hp3 %s %s' % (number(40 * u), number(2 * u))], (60 * u, 60 * u, 60 * u * math.sqrt(2)), []


CONCENTRIC = [('spokes', spokes), ('off_centre', off_centre), ('apex_circles', apex_circles),
              ('apex_circles_3', lambda u: apex_circles(u, 3)), ('framed_spokes', framed_spokes),
              ('open_rings', open_rings), ('spokes_grid', spokes_grid)]


def concentric_header(scale):
    return ['lg0', 'ly0', 'lc1', 'lt1', 'hs' + (' %s' % number(scale)) * 16, '#']


def run_concentric(runner, hatch, scratch, limit):
    """Hatches every drawing of the family at the scales 1 and 100; returns
    the number of failed runs."""
    failed = 0
    for scale in (1, 100):
        for name, make in CONCENTRIC:
            rows, (cx, cy, reach), _ = make(scale)
            work = os.path.join(scratch, '%s_%g' % (name, scale))
            os.makedirs(work)
            path = os.path.join(work, 'jwc_temp.txt')
            data = ('\r\n'.join(concentric_header(scale) + rows) + '\r\n').encode('cp932')
            words = ['/s1', '/a45', '/p%s' % number(scale)]
            began = time.time()
            proc, raw = run_program(runner, hatch, path, data, words, bound=limit)
            if proc is None:
                print('%-30s FAILED: no end within %d s' % ('%s at scale %g' % (name, scale), limit))
                failed += 1
                continue
            took = time.time() - began
            problems = []
            if proc.returncode != 0:
                problems.append('exit status %d' % proc.returncode)
            text = raw.decode('cp932')
            records = text[:-2].split('\r\n')
            if records[-4:] != CLOSING:
                problems.append('the result does not end with the closing group')
            pieces = [tuple(float(v) for v in r.split()) for r in records if r.startswith(' ')]
            if not pieces:
                problems.append('no hatch written')
            for p in pieces:
                for x, y in ((p[0], p[1]), (p[2], p[3])):
                    if math.hypot(x - cx, y - cy) > reach * 1.0001:
                        problems.append('a piece leaves the figure: %r' % (p,))
                        break
            label = '%s at scale %g' % (name, scale)
            print('%-30s %s (%.2f s, %d pieces)' % (label, 'FAILED' if problems else 'ok', took, len(pieces)))
            for p in problems[:5]:
                print('    ' + p)
            failed += 1 if problems else 0
    return failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--runner', default='')
    parser.add_argument('--hatch', required=True)
    parser.add_argument('--limit', type=int, default=120,
                        help='seconds a run may take before it counts as hung')
    args = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix='hatch-hard-')
    try:
        failed = run_concentric(args.runner, os.path.abspath(args.hatch), scratch, args.limit)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print('%d runs failed' % failed)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
