#!/usr/bin/env python3
"""Runs the end-to-end cases of hatch.

Each folder under the cases directory is one run of the program in a scratch
folder:
  args        the command-line words (one line; blanks separate, quotes group)
  in/         files placed into the scratch folder before the run
  expect/     files that must exist afterwards with exactly these bytes;
              expect/stdout is the program's standard output, expect/status
              its exit status (0 when absent)
  absent      names of files that must not exist afterwards, one a line
  dirs        names of folders to make in the scratch folder before the run
  env         KEY=VALUE lines; the case then runs the build with test seams
  native-only the case runs only on the native build (the file says why)
  sigint      sends SIGINT to the running program: one line
              "when-absent NAME [DELAY]" or "when-present NAME [DELAY]"
              (waits until the file NAME in the scratch folder is gone, or
              was removed and written again between two looks, or has
              appeared, then DELAY seconds more). How far the run got depends
              on timing, so an expected file that ends with the interruption
              record is the complete run: the result must hold its leading
              lines, as many as were written, then the record; and a case
              that fails is run once more, failing only when it fails again
  generate    a Python script run in the scratch folder before the run, to
              make inputs too large to keep in the repository
  check       a Python script run in the scratch folder after the run, with
              the exit status as its argument, for results too large to
              keep: the case fails when it exits non-zero (what it printed
              is shown)

Text files (everything but *.bin) are written in the repository as UTF-8 with
LF line ends for readability; they are turned into the bytes the host and the
program use: code page 932, and CR LF for each LF. The token <CR> stands for a
lone carriage return, <BEL> for the bell character, <LF> for a bare line feed.
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

from hatch_output import EMULATOR_TRIES


def host_bytes(path):
    with open(path, 'rb') as f:
        data = f.read()
    if path.endswith('.bin'):
        return data
    text = data.decode('utf-8')
    text = text.replace('\n', '\r\n')
    text = text.replace('<CR>', '\r').replace('<BEL>', '\x07').replace('<LF>', '\n')
    return text.encode('cp932')


def same_number(want, got):
    """Whether two number fields agree: the same text, or both written in the
    program's number format (%1.15g) with values equal up to the last bits in
    which the maths libraries of the two builds differ."""
    if want == got:
        return True
    try:
        a, b = float(want), float(got)
    except ValueError:
        return False
    if ('%.15g' % b).encode() != got:
        return False
    return abs(a - b) <= 1e-9 * max(1.0, abs(a), abs(b))


def same_output(want, got):
    """Byte equality, except that numbers may differ in their last digits."""
    if want == got:
        return True
    want_lines, got_lines = want.split(b'\n'), got.split(b'\n')
    if len(want_lines) != len(got_lines):
        return False
    for w, g in zip(want_lines, got_lines):
        wf, gf = w.split(b' '), g.split(b' ')
        if len(wf) != len(gf) or not all(same_number(a, b) for a, b in zip(wf, gf)):
            return False
    return True


INTERRUPTION = 'hq処理を中断しました\r\n'.encode('cp932')


def same_interrupted_output(want, got):
    """For a real interrupt: got is a leading part of want's lines followed by
    the interruption record, which ends want too."""
    if not (want.endswith(INTERRUPTION) and got.endswith(INTERRUPTION)):
        return same_output(want, got)
    done = got[:-len(INTERRUPTION)]
    if done and not done.endswith(b'\n'):
        return False
    count = done.count(b'\n')
    want_lines = want[:-len(INTERRUPTION)].split(b'\n')
    if count > len(want_lines) - 1:
        return False
    return same_output(b'\n'.join(want_lines[:count]) + (b'\n' if count else b''), done)


def show(data):
    try:
        return data.decode('cp932')
    except UnicodeDecodeError:
        return repr(data)


def run_with_interrupt(command, work, env, rule):
    """Runs the program and interrupts it when the rule's file condition holds."""
    import signal
    import time
    when, name = rule[0], rule[1]
    delay = float(rule[2]) if len(rule) > 2 else 0.0
    out = open(os.path.join(work, '.stdout'), 'w+b')
    err = open(os.path.join(work, '.stderr'), 'w+b')
    target = os.path.join(work, name)

    def identity():
        """The file as it stands (None when absent): a file removed and made
        again by the time of the next look is a different file."""
        try:
            st = os.stat(target)
        except FileNotFoundError:
            return None
        return (st.st_ino, st.st_size, st.st_mtime_ns)

    original = identity()
    proc = subprocess.Popen(command, cwd=work, env=env, stdout=out, stderr=err)
    deadline = time.time() + 120
    while proc.poll() is None and time.time() < deadline:
        now = identity()
        present = now is not None
        # The program may remove its input and write its output there again
        # within a few milliseconds: a look that misses the gap sees the new
        # file, which counts as the old one gone.
        gone = not present or (original is not None and now != original)
        if (when == 'when-absent' and gone) or (when == 'when-present' and present):
            time.sleep(delay)
            if proc.poll() is None:
                proc.send_signal(signal.SIGINT)
            break
        time.sleep(0.002)
    try:
        proc.wait(timeout=300)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    out.seek(0)
    err.seek(0)
    result = subprocess.CompletedProcess(command, proc.returncode, out.read(), err.read())
    out.close()
    err.close()
    os.remove(os.path.join(work, '.stdout'))
    os.remove(os.path.join(work, '.stderr'))
    return result


def folder_state(folder):
    """Every file under the folder with its bytes."""
    state = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, 'rb') as f:
                state[os.path.relpath(path, folder)] = f.read()
    return state


def run_case(case_dir, args, scratch_root):
    name = os.path.basename(case_dir)
    wine = bool(args.runner.strip())
    if args.no_sigint and os.path.exists(os.path.join(case_dir, 'sigint')):
        return True, 'skipped (real interrupt timing)'
    if wine and os.path.exists(os.path.join(case_dir, 'native-only')):
        return True, 'skipped (native only)'
    work = os.path.join(scratch_root, name)
    os.makedirs(work)
    in_dir = os.path.join(case_dir, 'in')
    if os.path.isdir(in_dir):
        for entry in sorted(os.listdir(in_dir)):
            with open(os.path.join(work, entry), 'wb') as f:
                f.write(host_bytes(os.path.join(in_dir, entry)))
    dirs_file = os.path.join(case_dir, 'dirs')
    if os.path.exists(dirs_file):
        for entry in open(dirs_file).read().split():
            os.makedirs(os.path.join(work, entry), exist_ok=True)
    words = []
    args_file = os.path.join(case_dir, 'args')
    if os.path.exists(args_file):
        with open(args_file, encoding='utf-8') as f:
            words = shlex.split(f.read().strip())
    env = dict(os.environ)
    program = args.hatch
    env_file = os.path.join(case_dir, 'env')
    if os.path.exists(env_file):
        program = args.seams
        with open(env_file, encoding='utf-8') as f:
            for line in f:
                if '=' in line:
                    key, value = line.strip().split('=', 1)
                    env[key] = value
    generate = os.path.join(case_dir, 'generate')
    if os.path.exists(generate):
        made = subprocess.run([sys.executable, generate], cwd=work, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
        if made.returncode != 0:
            return False, 'generate failed:\n' + made.stderr.decode('utf-8', 'replace')
    command = (shlex.split(args.runner) + shlex.split(args.wrapper) + [program] +
               [w.encode('cp932') for w in words])
    sigint_file = os.path.join(case_dir, 'sigint')
    if os.path.exists(sigint_file):
        proc = run_with_interrupt(command, work, env, open(sigint_file).read().split())
    else:
        # A failed run under an emulator that left every file as it was may
        # never have got as far as the program (an emulator that lost its
        # server on a busy machine): it is made again, at most
        # EMULATOR_TRIES times in all. A program that fails without
        # touching a file fails alike every time.
        before = folder_state(work)
        for attempt in range(EMULATOR_TRIES if wine else 1):
            proc = subprocess.run(command, cwd=work, env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=900 if args.wrapper else 300)
            if proc.returncode == 0 or folder_state(work) != before:
                break
    problems = []
    expect_dir = os.path.join(case_dir, 'expect')
    want_status = 0
    if os.path.isdir(expect_dir):
        for entry in sorted(os.listdir(expect_dir)):
            path = os.path.join(expect_dir, entry)
            if entry == 'status':
                want_status = int(open(path).read().strip())
                continue
            want = host_bytes(path)
            if entry == 'stdout':
                got = proc.stdout
            else:
                target = os.path.join(work, entry)
                if not os.path.exists(target):
                    problems.append('%s was not written' % entry)
                    continue
                got = open(target, 'rb').read()
            compare = same_interrupted_output if os.path.exists(sigint_file) else same_output
            if not compare(want, got):
                problems.append('%s differs:\n--- expected\n%s\n--- got\n%s' % (entry, show(want), show(got)))
    if proc.returncode != want_status:
        problems.append('exit status %d, expected %d' % (proc.returncode, want_status))
    check = os.path.join(case_dir, 'check')
    if os.path.exists(check):
        checked = subprocess.run([sys.executable, check, str(proc.returncode)], cwd=work,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if checked.returncode != 0:
            problems.append('check failed:\n' + checked.stdout.decode('utf-8', 'replace'))
    absent_file = os.path.join(case_dir, 'absent')
    if os.path.exists(absent_file):
        for entry in open(absent_file).read().split():
            if os.path.exists(os.path.join(work, entry)):
                problems.append('%s exists but should not' % entry)
    if problems and proc.stderr:
        problems.append('stderr: ' + show(proc.stderr))
    return not problems, '\n'.join(problems)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--runner', default='')
    parser.add_argument('--hatch', required=True)
    parser.add_argument('--seams', required=True)
    # A command put in front of the program on every run, such as valgrind;
    # unlike --runner it is no emulator, so native-only cases still run.
    parser.add_argument('--wrapper', default='')
    parser.add_argument('--only', default='')
    parser.add_argument('--no-sigint', action='store_true',
                        help='skip the cases that send a real interrupt (their timing is off under valgrind)')
    parser.add_argument('cases')
    args = parser.parse_args()
    args.cases = os.path.abspath(args.cases)
    args.hatch = os.path.abspath(args.hatch)
    args.seams = os.path.abspath(args.seams)
    names = sorted(d for d in os.listdir(args.cases) if os.path.isdir(os.path.join(args.cases, d)))
    if args.only:
        names = [n for n in names if args.only in n]
    failed = 0
    scratch = tempfile.mkdtemp(prefix='hatch-cases-')
    try:
        for name in names:
            case_dir = os.path.join(args.cases, name)
            ok, detail = run_case(case_dir, args, scratch)
            if not ok and os.path.exists(os.path.join(case_dir, 'sigint')):
                # When a real interrupt lands depends on the machine's load:
                # such a case fails only when it fails twice.
                print('%-50s %s' % (name, 'once'))
                print('    ' + detail.replace('\n', '\n    '))
                shutil.rmtree(os.path.join(scratch, name), ignore_errors=True)
                ok, detail = run_case(case_dir, args, scratch)
            print('%-50s %s' % (name, 'ok' if ok else 'FAILED'))
            if detail and not ok:
                print('    ' + detail.replace('\n', '\n    '))
            elif detail:
                print('    ' + detail)
            failed += 0 if ok else 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print('%d passed, %d failed' % (len(names) - failed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
