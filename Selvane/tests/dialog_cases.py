#!/usr/bin/env python3
"""Runs Selvane.exe under Wine and drives its real dialog in a virtual X display.

Each case gets a scratch folder of its own with a copy of the program in it,
starts the program one or more times (directly, or through a batch file under
Wine's cmd as a host batch file would), answers the windows it shows with
xdotool (typing a file name and Enter, Escape, Enter on a message box), and
then checks what the run left: the printed line, the exit code, the files in
the folder, and the texts of the message boxes.

The tests start their own Xvfb on a free display and use a Wine prefix of
their own inside the work folder. Wine runs in a Japanese locale, so the ANSI
code page is Shift-JIS as on the target machines; all expected texts are
compared as code page 932 bytes. Every wait has a deadline: a window that
never shows or a program that never ends fails the case, it never hangs it.
"""
import argparse
import os
import re
import select
import shutil
import subprocess
import sys
import time
import traceback

WINDOW_WAIT = 60      # seconds for a window to show (the first Wine start is slow)
CLOSE_WAIT = 30       # seconds for windows to close and the program to end
KEY_WAIT = 10         # seconds for a dialog to close before its keys count as lost
KEY_TRIES = 2
MESSAGE_CAPTION = 'Selvane'


class CaseFailure(Exception):
    pass


def wine_path(path):
    """The Windows name under which Wine shows a Unix path (drive Z: is /)."""
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def sjis(text):
    return text.encode('cp932')


def crlf(text):
    return sjis(text.replace('\n', '\r\n'))


# --- the display and Wine -------------------------------------------------

def start_display():
    """Starts Xvfb on a display number it picks itself; returns (process, display)."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1024x768x24',
                             '-nolisten', 'tcp'],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b''
    deadline = time.time() + 30
    while not number.endswith(b'\n') and time.time() < deadline:
        ready, _, _ = select.select([read_end], [], [], 1)
        if ready:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    if not number.strip().isdigit():
        xvfb.kill()
        raise CaseFailure('Xvfb did not start')
    return xvfb, ':' + number.strip().decode()


def japanese_locale(work):
    """Environment for a Japanese locale; builds it in the work folder when the system lacks it."""
    env = {'LANG': 'ja_JP.UTF-8', 'LC_ALL': 'ja_JP.UTF-8'}
    installed = subprocess.run(['locale', '-a'], capture_output=True, text=True).stdout.lower()
    if 'ja_jp.utf8' in installed.replace('-', ''):
        return env
    locale_dir = os.path.join(work, 'locale')
    if not os.path.isdir(os.path.join(locale_dir, 'ja_JP.UTF-8')):
        os.makedirs(locale_dir, exist_ok=True)
        made = subprocess.run(['localedef', '-i', 'ja_JP', '-f', 'UTF-8',
                               os.path.join(locale_dir, 'ja_JP.UTF-8')], capture_output=True, text=True)
        if made.returncode not in (0, 1) or not os.path.isdir(os.path.join(locale_dir, 'ja_JP.UTF-8')):
            raise CaseFailure('cannot build the ja_JP.UTF-8 locale (package locales): ' + made.stderr)
    env['LOCPATH'] = locale_dir
    return env


def wineserver():
    for name in ('wineserver', '/usr/lib/wine/wineserver64', '/usr/lib/wine/wineserver'):
        found = shutil.which(name)
        if found:
            return found
    return None


def stop_wine(server, options):
    """Ends every process of the tests' own Wine prefix."""
    if not server:
        return
    env = dict(os.environ)
    env.update(options.env)
    subprocess.run([server, '-k'], env=env, timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([server, '-w'], env=env, timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run_cases(cases, run_one, options, failures_expected=()):
    """Runs run_one(case, options) for each case whose name holds options.only,
    on a display of its own and in a Wine prefix of its own under options.work;
    prints a line for each case and returns the exit status. A run fails by
    raising CaseFailure or one of failures_expected (printed as one line) or
    anything else (printed with its trace); the Wine processes of a failed run
    are ended, so that none of its windows misleads the next, and the case is
    run once more: it fails when that run fails too."""
    for tool in ('Xvfb', 'xdotool'):
        if not shutil.which(tool):
            print('missing %s (see tools/install-deps)' % tool)
            return 1

    xvfb, display = start_display()
    os.environ['DISPLAY'] = display  # for xdotool as well as for Wine
    options.env = japanese_locale(options.work)
    options.env.update({
        'DISPLAY': display,
        'WINEPREFIX': os.path.join(options.work, 'wineprefix'),
        'WINEDEBUG': '-all,+msgbox',  # the message box texts, for the checks
    })
    server = wineserver()
    failures = []
    try:
        # The first start creates the prefix; give it its own, longer deadline.
        env = dict(os.environ)
        env.update(options.env)
        subprocess.run([options.wine_run, 'cmd', '/c', 'exit'], env=env, timeout=600,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for case in cases:
            if options.only not in case.name:
                continue
            # Wine now and then fails to start a program at all under load;
            # a case fails only when it fails twice, and the first failure is
            # printed all the same.
            for attempt in (1, 2):
                verdict = 'FAIL' if attempt == 2 else 'once'
                try:
                    run_one(case, options)
                    print('ok   %s' % case.name)
                    break
                except (CaseFailure, subprocess.TimeoutExpired) + tuple(failures_expected) as failure:
                    print('%s %s: %s' % (verdict, case.name, failure))
                except Exception:
                    print('%s %s:' % (verdict, case.name))
                    traceback.print_exc(file=sys.stdout)
                stop_wine(server, options)
                sys.stdout.flush()
            else:
                failures.append(case.name)
            sys.stdout.flush()
    finally:
        stop_wine(server, options)
        xvfb.terminate()
        try:
            xvfb.wait(timeout=10)
        except subprocess.TimeoutExpired:
            xvfb.kill()
    print('%d failed' % len(failures) if failures else 'all cases passed')
    return 1 if failures else 0


# --- windows ----------------------------------------------------------------

def xdotool(*words, timeout=10):
    return subprocess.run(['xdotool', *words], capture_output=True, text=True, timeout=timeout)


def program_windows():
    """Visible windows of the program: {window id: title}."""
    found = xdotool('search', '--onlyvisible', '--classname', r'^selvane\.exe$')
    windows = {}
    for window in found.stdout.split():
        name = xdotool('getwindowname', window)
        if name.returncode == 0:
            windows[window] = name.stdout.rstrip('\n')
    return windows


def is_message(title):
    return title == MESSAGE_CAPTION


def is_dialog(title):
    return title not in ('', MESSAGE_CAPTION, 'Default IME')


def wait_for(predicate, what, run, seconds=WINDOW_WAIT):
    """Polls the program's windows until predicate picks one; returns its id."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        windows = program_windows()
        chosen = predicate(windows)
        if chosen:
            return chosen
        if run.process.poll() is not None and not windows:
            raise CaseFailure('the program ended before %s showed' % what)
        time.sleep(0.2)
    raise CaseFailure('%s did not show within %d s (windows: %s)' % (what, seconds, program_windows()))


def closed_within(window, seconds):
    """Whether the window is gone within the seconds."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        if window not in program_windows():
            return True
        time.sleep(0.2)
    return False


def wait_until_closed(run, window):
    if not closed_within(window, CLOSE_WAIT):
        raise CaseFailure('window %s did not close (windows: %s)' % (window, program_windows()))


def press(window, *keys, text=None):
    """Gives the window the keyboard focus, types text if any, then presses the keys."""
    if xdotool('windowfocus', '--sync', window).returncode != 0:
        raise CaseFailure('cannot focus window %s' % window)
    time.sleep(0.3)  # let Wine hand the focus to the control inside
    if text is not None:
        xdotool('type', '--delay', '40', text, timeout=30)
    if keys:
        xdotool('key', '--delay', '100', *keys)


# Steps of a run: what the user does in the windows that show.

def first(windows, accept, other_than=None):
    return next((i for i, title in windows.items() if accept(title) and i != other_than), None)


def in_dialog(*keys, text=None):
    """In the dialog: type text if any, press the keys, and see the dialog close.

    On a busy machine Wine may show the dialog before its controls take
    keys, and the keys are lost. When the dialog is still there, the only
    window of the program, after KEY_WAIT seconds, the name typed so far is
    selected and the keys are given again, at most KEY_TRIES times in all."""
    def step(run):
        dialog = wait_for(lambda w: first(w, is_dialog), 'the dialog', run)
        for attempt in range(1, KEY_TRIES + 1):
            if attempt > 1:
                windows = program_windows()
                if dialog not in windows:
                    return
                if len(windows) > 1:  # a question or message of the dialog: not lost keys
                    break
                if text is not None:
                    press(dialog, 'End', 'shift+Home')
            press(dialog, *keys, text=text)
            if closed_within(dialog, KEY_WAIT if attempt < KEY_TRIES else CLOSE_WAIT):
                return
        wait_until_closed(run, dialog)
    return step


def pick(name):
    """Type a file name and press Enter."""
    return in_dialog('Return', text=name)


def confirm():
    """Press Enter on the name the dialog shows."""
    return in_dialog('Return')


def cancel():
    return in_dialog('Escape')


def pick_and_answer_yes(name):
    """In a save dialog: type the name of an existing file, press Enter, and
    answer the question whether to replace it with Yes."""
    def step(run):
        dialog = wait_for(lambda w: first(w, is_dialog), 'the dialog', run)
        press(dialog, 'Return', text=name)
        # the question carries the dialog's title and stands beside it
        question = wait_for(lambda w: first(w, is_dialog, other_than=dialog) if dialog in w else None,
                            'the question whether to replace the file', run)
        if run.process.poll() is not None:
            raise CaseFailure('the program ended although the question was open')
        press(question, 'Return')
        wait_until_closed(run, dialog)
    return step


def acknowledge():
    """On a message box: press Enter."""
    def step(run):
        box = wait_for(lambda w: first(w, is_message), 'the message box', run)
        press(box, 'Return')
        wait_until_closed(run, box)
    return step


# --- runs and cases ---------------------------------------------------------

class Run:
    """One start of the program (or of a batch file) with the steps of its user."""

    def __init__(self, args=(), steps=(), stdout=None, exit_code=None, messages=0, batch=None):
        self.args = list(args)
        self.steps = list(steps)
        self.stdout = stdout          # expected bytes of standard output, None: not checked
        self.exit_code = exit_code    # None: not checked
        self.messages = messages      # texts of the message boxes in order, or only their number
        self.batch = batch            # run this batch file through cmd instead of the program
        self.process = None


def message_texts(stderr_text):
    """Message box texts from Wine's msgbox trace (its escaped UTF-16 form)."""
    texts = []
    for match in re.finditer(r'trace:msgbox:MSGBOX_OnInit L"((?:[^"\\]|\\.)*)"', stderr_text):
        escaped, text, i = match.group(1), '', 0
        while i < len(escaped):
            c = escaped[i]
            if c != '\\':
                text += c
                i += 1
            elif re.match(r'[0-9a-fA-F]{4}', escaped[i + 1:i + 5]):
                text += chr(int(escaped[i + 1:i + 5], 16))
                i += 5
            else:
                text += {'n': '\n', 'r': '\r', 't': '\t'}.get(escaped[i + 1], escaped[i + 1])
                i += 2
        texts.append(text)
    return texts


class Case:
    def __init__(self, name, runs, files=None, program_folder='prog', check=None):
        self.name = name
        self.runs = runs
        self.files = files or {}          # relative path: bytes, placed before the first run
        self.program_folder = program_folder
        self.check = check                # function(program folder), called after the runs


def run_one(run, folder, program, options):
    env = dict(os.environ)
    env.update(options.env)
    if run.batch:
        command = [options.wine_run, 'cmd', '/c', run.batch]
    else:
        command = [options.wine_run, os.path.join(program, 'Selvane.exe')] + run.args
    out_path = os.path.join(folder, 'run.stdout')
    err_path = os.path.join(folder, 'run.stderr')
    with open(out_path, 'wb') as out, open(err_path, 'wb') as err:
        run.process = subprocess.Popen(command, cwd=program, env=env, stdout=out, stderr=err)
        try:
            for step in run.steps:
                step(run)
            try:
                run.process.wait(timeout=CLOSE_WAIT)
            except subprocess.TimeoutExpired:
                raise CaseFailure('the program did not end after the last step (windows: %s)'
                                  % program_windows())
            if program_windows():
                raise CaseFailure('windows left open: %s' % program_windows())
        finally:
            if run.process.poll() is None:
                run.process.kill()
                run.process.wait()
    with open(out_path, 'rb') as f:
        stdout = f.read()
    with open(err_path, 'rb') as f:
        stderr = f.read().decode('utf-8', 'replace')
    problems = []
    if run.stdout is not None and stdout != run.stdout:
        problems.append('standard output %r, expected %r' % (stdout, run.stdout))
    if run.exit_code is not None and run.process.returncode != run.exit_code:
        problems.append('exit code %d, expected %d' % (run.process.returncode, run.exit_code))
    shown = message_texts(stderr)
    if shown != run.messages and len(shown) != run.messages:
        problems.append('message boxes %r, expected %r' % (shown, run.messages))
    if problems:
        raise CaseFailure('; '.join(problems))


def read_bytes(path):
    if not os.path.exists(path):
        return None
    with open(path, 'rb') as f:
        return f.read()


def expect_file(path, expected):
    actual = read_bytes(path)
    if actual != expected:
        raise CaseFailure('%s holds %r, expected %r' % (os.path.basename(path), actual, expected))


def expect_ini_entry(program, key, value):
    """Selvane.ini beside the program holds key=value in section Selvane (code page 932)."""
    data = read_bytes(os.path.join(program, 'Selvane.ini'))
    if data is None:
        raise CaseFailure('Selvane.ini is missing')
    lines = data.decode('cp932').replace('\r\n', '\n').split('\n')
    if '[Selvane]' not in lines or '%s=%s' % (key, value) not in lines:
        raise CaseFailure('Selvane.ini lacks %s=%s: %r' % (key, value, data))


def run_case(case, options):
    folder = os.path.join(options.work, 'cases', case.name)
    shutil.rmtree(folder, ignore_errors=True)
    program = os.path.join(folder, case.program_folder)
    os.makedirs(program)
    shutil.copy(options.exe, os.path.join(program, 'Selvane.exe'))
    for name, data in case.files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)
    for number, run in enumerate(case.runs, 1):
        try:
            run_one(run, folder, program, options)
        except CaseFailure as failure:
            raise CaseFailure('run %d: %s' % (number, failure))
    if case.check:
        case.check(program)


# --- the cases ---------------------------------------------------------------

def make_cases(root):
    """The cases, with their folders under root; expected outputs name absolute paths."""
    made = []

    def case(name, runs, files=None, program_folder='prog', check=None):
        made.append(Case(name, runs, files, program_folder, check))

    def where(name, program_folder='prog'):
        folder = os.path.join(root, name)
        return folder, os.path.join(folder, program_folder), wine_path(os.path.join(folder, program_folder))

    # Nothing remembered yet: the dialog starts in the folder that holds the
    # program folder; the choice is printed relative and without extension and
    # remembered in full. The next run starts there with the remembered name.
    # The program folder's name ends in a character whose second Shift-JIS byte
    # is a backslash, so a climb that cut bytes would go wrong.
    folder, program, _ = where('remember_and_restore', 'ソフト')
    up = wine_path(os.path.join(folder, 'up.txt'))
    case('remember_and_restore', program_folder='ソフト', files={'up.txt': b'x'}, runs=[
        Run(['-restore=plan', '-full=0', '-noext=1'], [pick('up.txt')], stdout=b'..\\up\r\n', exit_code=0),
        Run(['-restore=plan', '-restorename=1'], [confirm()], stdout=crlf(up + '\n'), exit_code=0),
    ], check=lambda program, up=up: expect_ini_entry(program, 'plan', up))

    # Escape: exit code 1, an empty line, nothing remembered.
    case('cancel', runs=[Run(['-restore=plan'], [cancel()], stdout=b'\r\n', exit_code=1)],
         check=lambda program: expect_file(os.path.join(program, 'Selvane.ini'), None))

    # -jww=1 without jwc_temp.txt: the message, then the dialog; a confirmed
    # choice still ends with exit code 0.
    _, _, win_program = where('missing_exchange_file')
    case('missing_exchange_file', files={'prog/a.txt': b'a'}, runs=[
        Run(['-jww=1'], [acknowledge(), pick('a.txt')], stdout=crlf(win_program + '\\a.txt\n'), exit_code=0,
            messages=['ファイル: jwc_temp.txt が見つかりません。'])])

    # The dialog starts in the folder of the drawing named by the first file=
    # line of jwc_temp.txt; the folder and the drawing's name hold characters
    # whose second Shift-JIS byte is a backslash.
    folder, _, _ = where('drawing_folder')
    drawing_folder = wine_path(os.path.join(folder, '図面', '表'))
    exchange = 'hq\nFile=C:\\elsewhere\\x.jww\nfile=%s\\図表ソ.jww\nfile=C:\\second\\y.jww\n' % drawing_folder
    case('drawing_folder', files={'prog/jwc_temp.txt': crlf(exchange), '図面/表/b.txt': b'b'}, runs=[
        Run(['-jww=1'], [pick('b.txt')], stdout=crlf(drawing_folder + '\\b.txt\n'), exit_code=0)])

    # Save dialog with a Japanese initial name, its full path through a
    # template: name and folder split at the real backslash.
    _, _, win_program = where('save_template')
    chosen = win_program + '\\表ソ.txt'
    case('save_template', files={
        'prog/t.txt': crlf('copy %%F%% %%selectfolder%%\\backup\nrem %%selectfilename%%\n%%selectfile%%\n')},
        runs=[Run(['-save=1', '-savename=表ソ.txt', '-key=F', '-template=t.txt', '-output=o.bat'],
                  [confirm()], stdout=crlf(chosen + '\n'), exit_code=0)],
        check=lambda program, chosen=chosen, win_program=win_program: expect_file(
            os.path.join(program, 'o.bat'),
            crlf('copy %s %s\\backup\nrem 表ソ.txt\n%%%%selectfile%%%%\n' % (chosen, win_program))))

    # A missing template: the message, exit code 1, the path still printed and remembered.
    # Nothing is remembered under k yet, so the dialog starts above the program folder.
    folder, _, _ = where('missing_template')
    chosen = wine_path(os.path.join(folder, 'a.txt'))
    def template_missing(program, chosen=chosen):
        expect_file(os.path.join(program, 'o.txt'), None)
        expect_ini_entry(program, 'k', chosen)
    case('missing_template', files={'a.txt': b'a'}, runs=[
        Run(['-template=none.txt', '-output=o.txt', '-restore=k'], [pick('a.txt'), acknowledge()],
            stdout=crlf(chosen + '\n'), exit_code=1, messages=['ファイル:none.txt が見つかりません。'])],
        check=template_missing)

    # A name the ANSI code page lacks a character of: its look-alike cafe.txt
    # lies beside it, and best-fit mapping would print that one. The choice is
    # refused with a message like a cancel; the older output file and the
    # settings file stay as they were.
    # Nothing is remembered under k yet, so the dialog starts above the program folder.
    folder, _, _ = where('name_outside_code_page')
    def nothing_written(program):
        expect_file(os.path.join(program, 'o.bat'), b'stale\r\n')
        expect_file(os.path.join(program, 'Selvane.ini'), None)
    case('name_outside_code_page', files={
        'café.txt': b'accent', 'cafe.txt': b'plain', 'prog/o.bat': b'stale\r\n',
        'prog/t.txt': crlf('call %%selectfile%%\n')},
        runs=[Run(['-savename=café.txt', '-restore=k', '-template=t.txt', '-output=o.bat'],
                  [confirm(), acknowledge()], stdout=b'\r\n', exit_code=1,
                  messages=['ファイル:%s\\café.txt のパスには、この環境の文字コードで表せない文字が含まれています。'
                            % wine_path(folder)])],
        check=nothing_written)

    # An output file that cannot be written (a folder of that name): the
    # message and exit code 1, so that the batch file does not call an older
    # one; the choice is still printed.
    _, _, win_program = where('unwritable_output')
    case('unwritable_output', files={
        'prog/a.txt': b'a', 'prog/o.bat/keep.txt': b'k', 'prog/t.txt': crlf('call %%selectfile%%\n')},
        runs=[Run(['-savename=a.txt', '-template=t.txt', '-output=o.bat'], [confirm(), acknowledge()],
                  stdout=crlf(win_program + '\\a.txt\n'), exit_code=1,
                  messages=['ファイル:o.bat に書き込めません。'])])

    # Saving over an existing file asks first (the dialog's own message box);
    # with -overwrite=1 no box shows and the program ends right after Enter.
    for name, args, step, boxes in (
            ('overwrite_question', ['-save=1'], pick_and_answer_yes('exists.txt'), 1),
            ('overwrite_without_question', ['-save=1', '-overwrite=1'], pick('exists.txt'), 0)):
        _, _, win_program = where(name)
        case(name, files={'prog/exists.txt': b'keep'},
             runs=[Run(args, [step], stdout=crlf(win_program + '\\exists.txt\n'), exit_code=0, messages=boxes)],
             check=lambda program: expect_file(os.path.join(program, 'exists.txt'), b'keep'))

    # A host batch file: the path captured with for /f (the default extension
    # completes the typed name), a cancel tested with errorlevel, and a run
    # whose output is not redirected (it climbs to the folder holding the
    # program folder, where nothing is remembered yet).
    folder, _, _ = where('batch_file')
    batch = ('@echo off\n'
             'for /f "delims=" %%a in (\'Selvane.exe -type=Drawing -ext=jww -full=0\') do set FILE=%%a\n'
             'echo chosen=%FILE%> result.txt\n'
             'Selvane.exe -restore=last > out.txt\n'
             'if errorlevel 1 echo cancelled>> result.txt\n'
             'Selvane.exe -restore=last -full=0\n'
             'if not errorlevel 1 echo confirmed>> result.txt\n')
    def batch_results(program, x=wine_path(os.path.join(folder, 'x.txt'))):
        expect_file(os.path.join(program, 'result.txt'), b'chosen=d.jww\r\ncancelled\r\nconfirmed\r\n')
        expect_file(os.path.join(program, 'out.txt'), b'\r\n')
        expect_ini_entry(program, 'last', x)
    case('batch_file', files={'prog/run.bat': crlf(batch), 'prog/d.jww': b'd', 'x.txt': b'x'},
         runs=[Run(batch='run.bat', steps=[pick('d'), cancel(), pick('x.txt')], stdout=b'..\\x.txt\r\n')],
         check=batch_results)
    return made


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--exe', required=True, help='the built Selvane.exe')
    parser.add_argument('--wine-run', required=True, help='script that runs a Windows program under Wine')
    parser.add_argument('--work', required=True, help='folder for the Wine prefix and the case folders')
    parser.add_argument('--only', default='', help='run only the cases whose name contains this text')
    options = parser.parse_args()
    options.exe = os.path.abspath(options.exe)
    options.work = os.path.abspath(options.work)
    options.wine_run = os.path.abspath(options.wine_run)
    os.makedirs(options.work, exist_ok=True)

    return run_cases(make_cases(os.path.join(options.work, 'cases')), run_case, options)


if __name__ == '__main__':
    sys.exit(main())
