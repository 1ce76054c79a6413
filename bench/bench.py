#!/usr/bin/env python3
"""Benchmark of hatch against ezdxf's hatch_polygons on the same polygons.

Started by bench/run, which installs the packages and builds the programs.
Each family of drawings is generated at growing sizes; every drawing is run
through hatch (median of --repeat runs, each with a time limit), once through
the stage-timing build for the time of each stage, and, where the family is
made of polygons, through ezdxf's hatch_polygons with the same hatch lines.
The result is a table (entities, pieces written, times, the peer's time over
hatch's, the growth exponent from the previous size, peak memory), the stage
breakdown, and a log-log plot of time against size.

With --compare every drawing is also run through hatch_reference (the
straightforward loops), and the exchange files must be the same bytes.
"""
import argparse
import json
import math
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, 'hatch', 'tests'))
import jwk  # noqa: E402

HEADER = ['lg0', 'ly0', 'lc1', 'lt1', 'hs' + ' 100' * 16,
          'hch 2.5 3 3.5 4 5 6 7 8 10 12', 'hcc 1 1 1 1 1 1 1 1 1 1', '#']
STAGES = ['intake', 'preparation', 'region_search', 'generation', 'writing']


def num(v):
    return ('%.4f' % v).rstrip('0').rstrip('.')


def seg(x1, y1, x2, y2):
    return ' %s %s %s %s' % (num(x1), num(y1), num(x2), num(y2))


def square(x, y, size):
    return [(x, y), (x + size, y), (x + size, y + size), (x, y + size)]


def outline(points):
    return [seg(*points[i], *points[(i + 1) % len(points)]) for i in range(len(points))]


# --- families: each size gives (records, option words, polygons for the peer or None, entities) ---

def diagonal_squares(count, points):
    rows, polygons = [], []
    for i in range(count):
        p = square(20 * i, 20 * i, 10)
        rows += outline(p)
        polygons.append(p)
        if points:
            rows.append('hp3 %s %s' % (num(20 * i + 5), num(20 * i + 5)))
    return rows, ['/s1', '/a0', '/p1'], polygons, 4 * count


def room_with_islands(count):
    """Islands in rows of at most 23 (the layout of the first measurements,
    kept so that they compare)."""
    columns = min(count, 23)
    rows_of_islands = math.ceil(count / columns)
    room = [(0, 0), (30 * columns + 20, 0), (30 * columns + 20, 30 * rows_of_islands + 20),
            (0, 30 * rows_of_islands + 20)]
    rows, polygons = outline(room), [room]
    for k in range(count):
        p = square(20 + 30 * (k % columns), 20 + 30 * (k // columns), 10)
        rows += outline(p)
        polygons.append(p)
    rows.append('hp3 5 5')
    return rows, ['/s1', '/a0', '/p1'], polygons, 4 + 4 * count


def wavy_region(sides):
    """A ring whose radius waves by a tenth 25 times round: 400 across up to
    1999 sides, and in proportion to the sides beyond, so that a side stays
    about 1.3 long (well above the tolerance, 0.5)."""
    radius = 400 * max(1.0, sides / 1999)
    points = []
    for i in range(sides):
        a = 2 * math.pi * (i + 0.5) / sides
        r = radius * (1 + 0.1 * math.sin(25 * a))
        points.append((round(r * math.cos(a), 4), round(r * math.sin(a), 4)))
    return outline(points), ['/s1', '/a0', '/p1'], [points], sides


def loose_wavy_region(sides):
    """The wavy region with every side starting 0.003 off the end of the one
    before, in a direction that turns from side to side, as hand-drawn sides
    that meet within the tolerance do."""
    rows, words, polygons, entities = wavy_region(sides)
    points = polygons[0]
    starts = [(x + 0.003 * math.cos(2.4 * i), y + 0.003 * math.sin(2.4 * i)) for i, (x, y) in enumerate(points)]
    rows = [seg(*starts[i], *points[(i + 1) % len(points)]) for i in range(len(points))]
    return rows, words, polygons, entities


def table_of_lines(lines, points):
    """lines horizontal and lines upright lines 10 apart, every one crossed
    by all the others. With points, one point in each of 100 cells drawn at
    random (a fixed seed), and the peer hatches those cells; without, the
    automatic mode hatches the table's outline."""
    far = 10 * (lines - 1)
    rows = [seg(0, 10 * k, far, 10 * k) for k in range(lines)] + [seg(10 * k, 0, 10 * k, far) for k in range(lines)]
    if not points:
        return rows, ['/s1', '/a0', '/p1'], [square(0, 0, far)], 2 * lines
    cells = random.Random(lines).sample([(i, j) for i in range(lines - 1) for j in range(lines - 1)], 100)
    rows += ['hp3 %s %s' % (num(10 * i + 3), num(10 * j + 7)) for i, j in cells]
    return rows, ['/s1', '/a0', '/p1'], [square(10 * i, 10 * j, 10) for i, j in cells], 2 * lines


def tiled_floor(side):
    """side by side tiles of 3 by 3 with joints of 1 (a floor or a wall of
    tiles drawn tile by tile), hatched in the automatic mode: every tile's
    outline, and so every probe from it, runs past rows and columns of
    others."""
    rows, polygons = [], []
    for i in range(side):
        for j in range(side):
            p = square(4 * i, 4 * j, 3)
            rows += outline(p)
            polygons.append(p)
    return rows, ['/s1', '/a0', '/p1'], polygons, 4 * side * side


def arcs_among_lines(cells):
    """Cells of 10 by 10 on a diagonal, 20 apart: every other one has its
    bottom in two overlapping pieces (merged) and a half circle for its left
    side; the others are squares with a circle across all four sides (cut 8
    times)."""
    rows = []
    for k in range(cells):
        x = y = 20 * k
        if k % 2 == 0:
            rows += [seg(x, y, x + 6, y), seg(x + 4, y, x + 10, y), seg(x + 10, y, x + 10, y + 10),
                     seg(x + 10, y + 10, x, y + 10)]
            rows.append('ci %s %s 5 90 270 1 0' % (num(x), num(y + 5)))
        else:
            rows += outline(square(x, y, 10))
            rows.append('ci %s %s 6' % (num(x + 5), num(y + 5)))
    return rows, ['/s1', '/a0', '/p1'], None, 5 * cells


def broken_squares(lines):
    """Squares on a grid, the right side of each stopping 1 short of the top."""
    count = lines // 4
    side = math.ceil(math.sqrt(count))
    rows = []
    for k in range(count):
        x, y = 20 * (k % side), 20 * (k // side)
        rows += [seg(x, y, x + 10, y), seg(x + 10, y, x + 10, y + 9), seg(x + 10, y + 10, x, y + 10),
                 seg(x, y + 10, x, y)]
    return rows, ['/e0'], None, 4 * count


def brick_room(side):
    return outline(square(0, 0, side)), ['/s4', '/t20,10', '/a0'], None, 4


def figure_room(side):
    return outline(square(0, 0, side)), ['/s5', '/ffig'], None, 4


def figure_file(folder):
    jwk.write(os.path.join(folder, 'fig.jwk'), lines=[
        jwk.line(0, 0, 10, 0), jwk.line(10, 0, 10, 10), jwk.line(10, 10, 0, 10), jwk.line(0, 10, 0, 0),
        jwk.line(0, 0, 10, 10)])


# name, title, sizes, maker, measure of size for the growth exponent
FAMILIES = [
    ('squares_auto', 'separate squares, automatic', [1000, 2000, 3000, 10000, 30000],
     lambda n: diagonal_squares(n, False), 'entities'),
    ('squares_points', 'separate squares, one point each', [1000, 2000, 3000, 10000, 30000],
     lambda n: diagonal_squares(n, True), 'entities'),
    ('room_islands', 'room with islands, one point', [100, 300, 1000], room_with_islands, 'entities'),
    ('wavy', 'one wavy region', [199, 599, 1999, 6000, 20000], wavy_region, 'entities'),
    ('wavy_loose', 'one wavy region, sides meeting within the tolerance', [199, 1999, 20000], loose_wavy_region,
     'entities'),
    ('table_points', 'table of lines, 100 points in cells', [21, 51, 101], lambda n: table_of_lines(n, True),
     'entities'),
    ('table_auto', 'table of lines, automatic', [21, 51, 101], lambda n: table_of_lines(n, False), 'entities'),
    ('tiles_auto', 'tiled floor, automatic', [30, 60, 120], tiled_floor, 'entities'),
    ('arcs_lines', 'circles and arcs among lines', [500, 1500, 5000], arcs_among_lines, 'entities'),
    ('breaks', 'break check', [3000, 10000, 30000], broken_squares, 'entities'),
    ('brick', 'brick hatch over a room', [300, 1000, 3000], brick_room, 'pieces'),
    ('figure', 'tiled figure over a room', [100, 300, 1000], figure_room, 'pieces'),
]


# --- running ---

def run_program(program, folder, words, limit):
    """Runs the program in the folder; (seconds, peak MB, exit status, stderr)
    or None when it ran out of time."""
    err = open(os.path.join(folder, '.stderr'), 'w+b')
    start = time.perf_counter()
    # GNU time reports the peak memory of the program alone: a child forked
    # from this interpreter would count the interpreter's memory as well.
    memory = os.path.join(folder, '.memory')
    proc = subprocess.Popen(['/usr/bin/time', '-q', '-f', '%M', '-o', memory, program] + words, cwd=folder,
                            stdout=subprocess.DEVNULL, stderr=err, start_new_session=True)
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            break
        if time.perf_counter() - start > limit:
            # The whole group: GNU time does not pass its kill on to the program.
            os.killpg(proc.pid, signal.SIGKILL)
            os.wait4(proc.pid, 0)
            err.close()
            return None
        time.sleep(0.002)
    seconds = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err.seek(0)
    text = err.read().decode('ascii', 'replace')
    err.close()
    os.remove(os.path.join(folder, '.stderr'))
    with open(memory) as f:
        peak_mb = int(f.read().split()[-1]) / 1024.0
    os.remove(memory)
    return seconds, peak_mb, proc.returncode, text


def prepare(folder, rows, words):
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    with open(os.path.join(folder, 'jwc_temp.txt'), 'wb') as f:
        f.write(('\r\n'.join(HEADER + rows) + '\r\n').encode('cp932'))
    if '/ffig' in words:
        figure_file(folder)


def pieces_of(folder):
    with open(os.path.join(folder, 'jwc_temp.txt'), 'rb') as f:
        data = f.read()
    return sum(1 for r in data.split(b'\r\n') if r.startswith(b' ') or r.startswith(b'ci ') or r.startswith(b'pt '))


def run_peer(polygons, folder, limit):
    """ezdxf's hatch_polygons on the polygons with the lines of /a0 /p1:
    (seconds, lines) or None when it ran out of time."""
    path = os.path.join(folder, 'polygons.json')
    with open(path, 'w') as f:
        json.dump(polygons, f)
    try:
        done = subprocess.run([sys.executable, os.path.join(HERE, 'peer.py'), path], stdout=subprocess.PIPE,
                              timeout=limit, check=True)
    except subprocess.TimeoutExpired:
        return None
    seconds, lines = done.stdout.split()
    return float(seconds), int(lines)


def exponent(previous, current):
    (n0, t0), (n1, t1) = previous, current
    if n1 == n0 or t0 <= 0 or t1 <= 0:
        return None
    return math.log(t1 / t0) / math.log(n1 / n0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--build', required=True, help='the native build folder')
    parser.add_argument('--max-entities', type=int, default=0,
                        help='leave out drawings of more entities (0: none left out)')
    parser.add_argument('--families', default='', help='comma-separated family names (all by default)')
    parser.add_argument('--timeout', type=float, default=120, help='seconds allowed for one run')
    parser.add_argument('--repeat', type=int, default=3, help='runs of hatch per drawing (the median counts)')
    parser.add_argument('--compare', action='store_true', help='also run hatch_reference and compare the bytes')
    parser.add_argument('--plot', default=os.path.join(ROOT, 'docs', 'benchmark.png'))
    parser.add_argument('--json', default='', help='write the results here as well')
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    program = os.path.join(build, 'hatch', 'hatch')
    timed = os.path.join(build, 'hatch', 'hatch_stage_times')
    reference = os.path.join(build, 'hatch', 'hatch_reference')
    wanted = set(args.families.split(',')) if args.families else None
    scratch = tempfile.mkdtemp(prefix='hatch-bench-')
    results = []
    mismatches = 0
    print('%d cores; time limit %g s per run; medians of %d runs' % (os.cpu_count(), args.timeout, args.repeat))
    print()
    print('| drawing | entities | pieces | hatch s | ezdxf s | ezdxf/hatch | exponent | peak MB |')
    print('|---|---:|---:|---:|---:|---:|---:|---:|')
    try:
        for name, title, sizes, maker, measure in FAMILIES:
            if wanted and name not in wanted:
                continue
            previous = None
            stopped = False
            for size in sizes:
                rows, words, polygons, entities = maker(size)
                if args.max_entities and entities > args.max_entities:
                    continue
                label = '%s (%d)' % (title, size)
                if stopped:
                    print('| %s | %d | | not run: a smaller size ran out of time | | | | |' % (label, entities))
                    continue
                folder = os.path.join(scratch, name)
                times, peaks, outcome = [], [], None
                for i in range(args.repeat):
                    prepare(folder, rows, words)
                    outcome = run_program(program, folder, words, args.timeout)
                    if outcome is None:
                        break
                    times.append(outcome[0])
                    peaks.append(outcome[1])
                    if outcome[0] > 20:
                        break  # a long run is not repeated
                if outcome is None:
                    print('| %s | %d | | timeout (> %g s) | | | | |' % (label, entities, args.timeout))
                    results.append({'family': name, 'title': title, 'size': size, 'entities': entities,
                                    'timeout': True})
                    stopped = True
                    continue
                pieces = pieces_of(folder)
                with open(os.path.join(folder, 'jwc_temp.txt'), 'rb') as f:
                    output = f.read()
                seconds = statistics.median(times)
                # The stage-timing build as often as hatch itself: the stages
                # of one run move with the machine's load as much as the whole.
                staged_runs = []
                for i in range(len(times)):
                    prepare(folder, rows, words)
                    staged = run_program(timed, folder, words, args.timeout)
                    if staged is None:
                        break
                    stages = {}
                    for line in staged[3].splitlines():
                        parts = line.split()
                        if len(parts) == 3 and parts[0] == 'stage':
                            stages[parts[1]] = float(parts[2])
                    staged_runs.append(stages)
                if args.compare:
                    prepare(folder, rows, words)
                    ref = run_program(reference, folder, words, args.timeout)
                    if ref is None:
                        compared = 'reference out of time'
                    else:
                        with open(os.path.join(folder, 'jwc_temp.txt'), 'rb') as f:
                            same = f.read() == output
                        compared = 'same bytes' if same else 'DIFFERENT'
                        mismatches += 0 if same else 1
                    label += ' [%s]' % compared
                peer = run_peer(polygons, folder, args.timeout) if polygons else None
                size_measure = entities if measure == 'entities' else pieces
                slope = exponent(previous, (size_measure, seconds)) if previous else None
                previous = (size_measure, seconds)
                peer_text = ('%.3f' % peer[0]) if peer else ('timeout' if polygons else '—')
                ratio = ('%.2f' % (peer[0] / seconds)) if peer else '—'
                print('| %s | %d | %d | %.3f | %s | %s | %s | %.1f |' % (
                    label, entities, pieces, seconds, peer_text, ratio,
                    '%.2f' % slope if slope is not None else '', max(peaks)), flush=True)
                results.append({'family': name, 'title': title, 'size': size, 'entities': entities,
                                'pieces': pieces, 'seconds': seconds, 'peak_mb': max(peaks),
                                'peer_seconds': peer[0] if peer else None, 'stages': staged_runs,
                                'measure': size_measure})
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print()
    print('Time per stage (s), from the stage-timing build, median of as many runs as hatch had; the last '
          'column is the geometric stages (preparation, region search, generation) over intake plus writing, '
          'the median of the runs\' ratios, with the lowest and highest in brackets.')
    print()
    print('| drawing | entities | intake | preparation | region search | generation | writing | geometric / io |')
    print('|---|---:|---:|---:|---:|---:|---:|---:|')
    for r in results:
        runs = r.get('stages')
        if not runs:
            continue
        ratios = []
        for s in runs:
            io = s.get('intake', 0) + s.get('writing', 0)
            geometric = s.get('preparation', 0) + s.get('region_search', 0) + s.get('generation', 0)
            if io > 0:
                ratios.append(geometric / io)
        medians = [statistics.median(s.get(k, 0) for s in runs) for k in STAGES]
        ratio_text = ('%.2f (%.2f–%.2f)' % (statistics.median(ratios), min(ratios), max(ratios))
                      if ratios else '—')
        print('| %s (%d) | %d | %s | %s |' % (r['title'], r['size'], r['entities'],
                                             ' | '.join('%.3f' % m for m in medians), ratio_text))

    print()
    print('Growth exponent from the smallest to the largest size that finished:')
    for name, title, *_ in FAMILIES:
        done = [r for r in results if r['family'] == name and not r.get('timeout')]
        if len(done) >= 2:
            e = exponent((done[0]['measure'], done[0]['seconds']), (done[-1]['measure'], done[-1]['seconds']))
            print('  %-40s %.2f  (%s %d to %d)' % (title, e, 'entities' if done[0]['measure'] == done[0]['entities']
                                                  else 'pieces', done[0]['measure'], done[-1]['measure']))
    if args.json:
        with open(args.json, 'w') as f:
            json.dump(results, f, indent=1)
    if args.plot:
        plot(results, args.plot)
        print()
        print('plot written to', os.path.relpath(args.plot, os.getcwd()))
    if mismatches:
        print('%d drawings differ from the reference' % mismatches)
        return 1
    return 0


def plot(results, path):
    import matplotlib
    matplotlib.use('Agg')
    import matplotlib.pyplot as plt
    fig, ax = plt.subplots(figsize=(8, 5.5))
    colours = plt.rcParams['axes.prop_cycle'].by_key()['color']
    for i, (name, title, *_) in enumerate(FAMILIES):
        done = [r for r in results if r['family'] == name and not r.get('timeout')]
        if not done:
            continue
        colour = colours[i % len(colours)]
        xs = [r['measure'] for r in done]
        ax.plot(xs, [r['seconds'] for r in done], 'o-', color=colour, label='hatch: ' + title)
        peer = [(r['measure'], r['peer_seconds']) for r in done if r.get('peer_seconds')]
        if peer:
            ax.plot(*zip(*peer), 's--', color=colour, alpha=0.6, label='ezdxf: ' + title)
    ax.set_xscale('log')
    ax.set_yscale('log')
    ax.set_xlabel('entities (pieces for the brick and figure rooms)')
    ax.set_ylabel('seconds')
    ax.grid(True, which='both', alpha=0.3)
    ax.legend(fontsize=7)
    fig.tight_layout()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    fig.savefig(path, dpi=100)


if __name__ == '__main__':
    sys.exit(main())
