#!/usr/bin/env python3
"""Runs every batch file of host/ under Wine's cmd as the host would run it.

Each case gets a scratch folder holding hatch.exe, Selvane.exe, the batch file
and a jwc_temp.txt written as the host writes it for that job: the header
records, the selected entities, the indicated points and, for a reference
line, the "hhp1ln" marker before the picked line or an "hp1ln" record that
carries its ends. A case may also put files beside the programs (the
hatchlog.txt of an earlier run for the run-again job). The words a user would type
at run time are passed to the batch file as the host passes them, as its
arguments. The figure-file batch files show the real Selvane dialog in a
virtual X display, where the file is picked (or the dialog cancelled) with
xdotool, as in Selvane's own dialog tests.

Each run is then checked twice:
  - against a reference run of hatch.exe started directly with the words the
    batch file must pass, on a copy of the same input: jwc_temp.txt and
    hatchlog.txt must be the same bytes;
  - by what matters for the job: the number of hatch lines, their direction,
    or the message record the host shows.

Wine runs in a Japanese locale, so cmd reads the batch files as Shift-JIS and
Selvane's texts are Shift-JIS, as on the users' machines.
"""
import argparse
import math
import os
import shutil
import subprocess
import sys

# The helper modules are imported from the source tree, which keeps no compiled copies of them.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'Selvane', 'tests'))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'hatch', 'tests'))
import dialog_cases as ui  # noqa: E402  the display, Wine and dialog helpers
import jwk  # noqa: E402  figure files of the host's layout

HOST = os.path.join(HERE, '..')
RUN_WAIT = 120  # seconds for one batch run without a dialog


class CaseFailure(Exception):
    pass


# --- drawings as the host writes them ------------------------------------------

HEADER = '''hq
hk 0
hs 100 100 100 100 100 100 100 100 100 100 100 100 100 100 100 100
hcw 2 2.5 3 4 5 6 7 8 9 10
hch 2 2.5 3 4 5 6 7 8 9 10
hcd 0 0 0.5 0.5 0.5 0.5 1 1 1 1
hcc 1 1 2 2 3 3 4 4 5 5
hn {hn}
lg0
ly0
lc1
lt1
cn3
#
'''


def square(x0, y0, x1, y1):
    return [(x0, y0, x1, y0), (x1, y0, x1, y1), (x1, y1, x0, y1), (x0, y1, x0, y0)]


def exchange_file(lines, points=(), reference=None, picked=None):
    """The bytes of jwc_temp.txt: header, the selected lines, the picked
    reference line behind its marker (or, as picked, a record "hp1ln" that
    carries the line's ends), and the indicated points (N, x, y)."""
    xs = [v for s in lines for v in (s[0], s[2])]
    ys = [v for s in lines for v in (s[1], s[3])]
    text = HEADER.format(hn='%g %g %g %g' % (min(xs), min(ys), max(xs), max(ys)))
    text += ''.join(' %g %g %g %g\n' % s for s in lines)
    if reference:
        text += 'hhp1ln\n %g %g %g %g\n' % reference
    if picked:
        text += 'hp1ln %g %g %g %g\n' % picked
    text += ''.join('hp%d %g %g\n' % p for p in points)
    return text.replace('\n', '\r\n').encode('cp932')


ROOM = square(0, 0, 1000, 1000) + square(400, 400, 600, 600)   # a room with a column
IN_ROOM = [(2, 0, 0), (3, 100, 100)]                            # base point, one region
ROOM_FILE = exchange_file(ROOM, IN_ROOM)
ROOM_AUTO_FILE = exchange_file(ROOM, [(2, 0, 0)])
ROOM_GRID_FILE = exchange_file(ROOM, [(2, 250, 250), (3, 100, 100)])   # grid points off the column
WALL = (0, 1200, 1000, 1700)                                    # reference line, 26.57 degrees
ROOM_REF_FILE = exchange_file(ROOM + [WALL], IN_ROOM, reference=WALL)
ROOM_PICKED_FILE = exchange_file(ROOM + [WALL], IN_ROOM, picked=WALL)
CHAIN_FILE = exchange_file([(0, 0, 1000, 0), (1000, 0, 1000, 800)], [(1, 500, 200), (2, 0, 0)])
BROKEN_FILE = exchange_file([(0, 0, 1000, 0), (1000, 0, 1000, 1000), (1000, 1000, 0, 1000), (0, 1000, 0, 30)])
FIGURE = jwk.figure(lines=[jwk.line(0, 0, 100, 100), jwk.line(0, 100, 100, 0)])
LONG_FOLDER = 'a' * 80
# The settings that an earlier single-line run at 30 degrees left behind.
LAST_RUN_LOG = '/s1\r\n/z0\r\n/a30.0\r\n/p100.0\r\n/w50.0\r\n'.encode('cp932')


# --- what a result must hold ---------------------------------------------------

def records(data):
    return data.decode('cp932').split('\r\n')


def line_records(data):
    out = []
    for r in records(data):
        if r.startswith(' '):
            out.append([float(v) for v in r.split()])
    return out


def lines_at_least(count, angle=None):
    """At least count hatch lines; with angle, all of them in that direction (degrees, mod 180)."""
    def check(data):
        found = line_records(data)
        if len(found) < count:
            raise CaseFailure('%d line records, expected at least %d' % (len(found), count))
        if angle is not None:
            for x1, y1, x2, y2 in found:
                if x1 == x2 and y1 == y2:
                    continue  # a hatch line that only touches a corner has no direction
                a = math.degrees(math.atan2(y2 - y1, x2 - x1)) % 180
                if min(abs(a - angle), 180 - abs(a - angle)) > 1e-6:
                    raise CaseFailure('a line at %.6f degrees, expected %.6f' % (a, angle))
    return check


def message(text, circles=None):
    """The message record text first among the records; with circles, that many circle records."""
    def check(data):
        found = records(data)
        if ('h#' + text) not in found:
            raise CaseFailure('no message record %r in %r' % (text, found[:5]))
        if circles is not None:
            n = sum(1 for r in found if r.startswith('ci '))
            if n != circles:
                raise CaseFailure('%d circles, expected %d' % (n, circles))
    return check


def only(expected_bytes):
    def check(data):
        if data != expected_bytes:
            raise CaseFailure('jwc_temp.txt holds %r, expected %r' % (data, expected_bytes))
    return check


class Case:
    def __init__(self, name, batch, drawing, words, check, typed=(), steps=None, files=None, absent=()):
        self.name = name
        self.batch = batch          # file name in host/
        self.drawing = drawing      # bytes of jwc_temp.txt before the run
        self.words = words          # what the batch file must pass to hatch (None: hatch must not run)
        self.check = check          # function(bytes of the result)
        self.typed = list(typed)    # words typed at run time, as batch arguments
        self.steps = steps          # dialog steps (ui.pick, ui.cancel); None: no dialog
        self.files = files or {}    # relative to the case folder (the program folder is prog/)
        self.absent = list(absent)  # names that must not be left in the program folder


FIGS = {'figs/tile.jwk': FIGURE}
WALL_ANGLE = math.degrees(math.atan2(500, 1000))

CASES = [
    Case('line1', 'hatch_line1.bat', ROOM_FILE, '/s1 /a45 /p100', lines_at_least(10, 45)),
    # typed words override the defaults; a comma list passes whole through cmd
    Case('line1_typed', 'hatch_line1.bat', ROOM_FILE, '/s1 /a0,90 /p50,100', lines_at_least(20),
         typed=['/a0,90', '/p50,100']),
    Case('line2', 'hatch_line2.bat', ROOM_FILE, '/s2 /a45 /p200 /w30', lines_at_least(10, 45)),
    Case('line3', 'hatch_line3.bat', ROOM_FILE, '/s3 /a45 /p300 /w30', lines_at_least(10, 45)),
    Case('line1_auto', 'hatch_line1_auto.bat', ROOM_AUTO_FILE, '/s1 /a45 /p100', lines_at_least(10, 45)),
    Case('line2_auto', 'hatch_line2_auto.bat', ROOM_AUTO_FILE, '/s2 /a45 /p200 /w30', lines_at_least(10, 45)),
    Case('line3_auto', 'hatch_line3_auto.bat', ROOM_AUTO_FILE, '/s3 /a45 /p300 /w30', lines_at_least(10, 45)),
    # angle 0 from the picked line: every hatch line runs along it
    Case('line_ref', 'hatch_line_ref.bat', ROOM_REF_FILE, '/s1 /a0 /p100', lines_at_least(5, WALL_ANGLE)),
    # the same with the picked line's ends on the "hp1ln" record itself
    Case('line_ref_picked', 'hatch_line_ref.bat', ROOM_PICKED_FILE, '/s1 /a0 /p100', lines_at_least(5, WALL_ANGLE)),
    # crossed lines: two families, at 45 and at 135 degrees
    Case('cross', 'hatch_cross.bat', ROOM_FILE, '/s1 /a45,135 /p100', lines_at_least(20)),
    # run again: the settings of the last run, kept in hatchlog.txt, with a typed word on top
    Case('again', 'hatch_again.bat', ROOM_FILE, '/i /p200', lines_at_least(5, 30),
         typed=['/p200'], files={'prog/hatchlog.txt': LAST_RUN_LOG}),
    Case('brick', 'hatch_brick.bat', ROOM_FILE, '/s4 /t200,100 /a0', lines_at_least(30)),
    Case('brick_typed', 'hatch_brick.bat', ROOM_FILE, '/s4 /t300,150 /a0', lines_at_least(15),
         typed=['/t300,150']),
    Case('fan', 'hatch_fan.bat', ROOM_FILE, '/s7 /g5 /a0', lines_at_least(10)),
    Case('barb', 'hatch_barb.bat', ROOM_FILE, '/s8 /a0', lines_at_least(6)),
    Case('breaks', 'check_breaks.bat', BROKEN_FILE, '/e', message('断線箇所が確認されました。', circles=2)),
    # the band beside the open L on the side of point 1, hatched at 45 degrees
    Case('band', 'hatch_band.bat', CHAIN_FILE, '/o100 /s1 /a45 /p50', lines_at_least(10, 45)),
    Case('band_no_side', 'hatch_band.bat', exchange_file([(0, 0, 1000, 0), (1000, 0, 1000, 800)]),
         '/o100 /s1 /a45 /p50', message('ｵﾌｾｯﾄする側の指示点がありません')),
    # the figure file picked in the dialog reaches /f without its extension
    Case('figure_tile', 'hatch_figure_tile.bat', ROOM_FILE, '/s5 /a0 /g1 /f..\\figs\\tile',
         lines_at_least(100), steps=[ui.pick('figs\\tile')], files=FIGS, absent=['hatchfig.txt']),
    Case('figure_grid', 'hatch_figure_grid.bat', ROOM_GRID_FILE, '/s6 /a0 /g1 /w500 /p500 /f..\\figs\\tile',
         lines_at_least(8), steps=[ui.pick('figs\\tile.jwk')], files=FIGS, absent=['hatchfig.txt']),
    Case('figure_scatter', 'hatch_figure_scatter.bat', ROOM_FILE, '/s5 /r50 /a0 /g1 /f..\\figs\\tile',
         lines_at_least(20), steps=[ui.pick('figs\\tile')], files=FIGS, absent=['hatchfig.txt']),
    # a cancelled dialog: hatch does not run and the host shows why
    Case('figure_cancel', 'hatch_figure_tile.bat', ROOM_FILE, None,
         only('h#図形ファイルが選ばれていません\r\n'.encode('cp932')),
         steps=[ui.cancel()], files=FIGS, absent=['hatchfig.txt', 'hatchlog.txt']),
    # a name beyond the 75 bytes of /f is refused by hatch, never cut
    Case('figure_long_name', 'hatch_figure_tile.bat', ROOM_FILE,
         '/s5 /a0 /g1 /f..\\%s\\tile' % LONG_FOLDER, message('図形ﾌｧｲﾙ名は75ﾊﾞｲﾄ迄です。\r'),
         steps=[ui.pick('%s\\tile' % LONG_FOLDER)], files={LONG_FOLDER + '/tile.jwk': FIGURE},
         absent=['hatchfig.txt']),
]


# --- running -------------------------------------------------------------------

def read(path):
    if not os.path.exists(path):
        return None
    with open(path, 'rb') as f:
        return f.read()


def prepare(folder, case, options):
    os.makedirs(folder)
    shutil.copy(options.hatch, os.path.join(folder, 'hatch.exe'))
    with open(os.path.join(folder, 'jwc_temp.txt'), 'wb') as f:
        f.write(case.drawing)


def run_case(case, options):
    root = os.path.join(options.work, 'cases', case.name)
    shutil.rmtree(root, ignore_errors=True)
    prog, ref = os.path.join(root, 'prog'), os.path.join(root, 'ref')
    prepare(prog, case, options)
    shutil.copy(options.selvane, os.path.join(prog, 'Selvane.exe'))
    shutil.copy(os.path.join(HOST, case.batch), os.path.join(prog, case.batch))
    for name, data in case.files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)
    env = dict(os.environ)
    env.update(options.env)

    if case.steps is None:
        done = subprocess.run([options.wine_run, 'cmd', '/c', case.batch] + case.typed, cwd=prog, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=RUN_WAIT)
        # What cmd and Wine said goes with any failure of the case.
        said = 'cmd ended with %d; it printed %r and %r' % (done.returncode, done.stdout[-500:], done.stderr[-500:])
    else:
        ui.run_one(ui.Run(batch=case.batch, steps=case.steps), root, prog, options)
        said = ''
    try:
        check_run(case, options, env, prog, ref)
    except CaseFailure as failure:
        raise CaseFailure('%s\n%s' % (failure, said) if said else failure)


def check_run(case, options, env, prog, ref):
    """What the batch run left in prog, against a direct run of hatch in ref."""

    result = read(os.path.join(prog, 'jwc_temp.txt'))
    if result is None:
        raise CaseFailure('jwc_temp.txt is missing after the run')
    for name in case.absent:
        if os.path.exists(os.path.join(prog, name)):
            raise CaseFailure('%s was left in the folder' % name)

    if case.words is not None:
        prepare(ref, case, options)
        # What the case puts beside the programs (a log of an earlier run) goes beside the direct run too.
        for name, data in case.files.items():
            if name.startswith('prog/'):
                with open(os.path.join(ref, name[len('prog/'):]), 'wb') as f:
                    f.write(data)
        subprocess.run([options.wine_run, os.path.join(ref, 'hatch.exe')] + case.words.split(), cwd=ref,
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=RUN_WAIT)
        for name in ('jwc_temp.txt', 'hatchlog.txt'):
            want, got = read(os.path.join(ref, name)), read(os.path.join(prog, name))
            if want != got:
                raise CaseFailure('%s differs from that of hatch %s:\n%r\n%r'
                                  % (name, case.words, (got or b'')[:300], (want or b'')[:300]))
    case.check(result)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--hatch', required=True, help='the built hatch.exe')
    parser.add_argument('--selvane', required=True, help='the built Selvane.exe')
    parser.add_argument('--wine-run', required=True, help='script that runs a Windows program under Wine')
    parser.add_argument('--work', required=True, help='folder for the Wine prefix and the case folders')
    parser.add_argument('--only', default='', help='run only the cases whose name contains this text')
    options = parser.parse_args()
    for name in ('hatch', 'selvane', 'work', 'wine_run'):
        setattr(options, name, os.path.abspath(getattr(options, name)))
    os.makedirs(options.work, exist_ok=True)
    return ui.run_cases(CASES, run_case, options, failures_expected=(CaseFailure,))


if __name__ == '__main__':
    sys.exit(main())
