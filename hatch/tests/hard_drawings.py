"""Drawings and checks of the pathological end-to-end cases (cases/hard_*).

Their generate scripts write large exchange files with write_exchange; their
check scripts read the result with read_result and test it with the checks
below, where a result is too large to keep as an expected file.
"""
import math
import sys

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
    48 boundaries, one short of what the crossing table holds."""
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
