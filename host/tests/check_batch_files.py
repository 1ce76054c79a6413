#!/usr/bin/env python3
"""Checks the form of every batch file for the host.

  check_batch_files.py HOST_FOLDER

The host reads a batch file as Shift-JIS text with CR LF line ends: its first
line is the title shown in the file list, and the "REM #" lines up to
"REM #e" tell the host what to write into jwc_temp.txt and what to ask. So
each file must decode as code page 932, end every line (the last included)
with CR LF and hold no lone CR or LF, start with a REM title, and declare
#jww and #cd before #e, with every directive before #e and every command
after it.

The prompt of "REM #c" is shown by the host, which takes a slash in that
line as a separator of input fields: its text holds no slash, no full-width
blank and no full-width form of an ASCII character (full-width parentheses,
commas and slashes included), and names the values that hatch takes when
nothing is typed as "既定" followed by the words without their slash, each of
which the batch file must pass to hatch.exe.
"""
import glob
import os
import re
import sys


def problems_of(path):
    with open(path, 'rb') as f:
        data = f.read()
    found = []
    try:
        text = data.decode('cp932')
    except UnicodeDecodeError as error:
        return ['not Shift-JIS: %s' % error]
    if not data.endswith(b'\r\n'):
        found.append('the last line does not end with CR LF')
    if re.search(rb'\r(?!\n)|(?<!\r)\n', data):
        found.append('a line end other than CR LF')
    lines = text.split('\r\n')[:-1]
    if not lines or not re.match(r'REM \S', lines[0]) or lines[0].startswith('REM #'):
        found.append('the first line is no REM title')
    directives = [line[4:].split()[0] for line in lines if line.startswith('REM #')]
    for needed in ('#jww', '#cd', '#e'):
        if needed not in directives:
            found.append('no REM %s' % needed)
    if '#e' in directives:
        end = next(i for i, line in enumerate(lines) if line.startswith('REM #e') and line[4:].split()[0] == '#e')
        if directives.index('#e') != len(directives) - 1:
            found.append('a REM # line after REM #e')
        for line in lines[1:end]:
            if not line.startswith('REM #'):
                found.append('a command before REM #e: %r' % line)
        if not any(line.strip() and not line.upper().startswith('REM') for line in lines[end + 1:]):
            found.append('no command after REM #e')
    for line in lines:
        if line.startswith('REM #') and line[4:].split()[0] == '#c':
            found.extend(prompt_problems(line[len('REM #c'):].strip(), lines))
    return found


def is_full_width_form(c):
    """The full-width blank, or a full-width form of an ASCII character."""
    return c == '\u3000' or '\uff01' <= c <= '\uff5e'


def prompt_problems(prompt, lines):
    """What is wrong with the prompt text of a "REM #c" line."""
    found = []
    if not prompt:
        found.append('REM #c without a prompt')
    if '/' in prompt:
        found.append('a slash in the prompt of REM #c: %r' % prompt)
    wide = sorted(set(c for c in prompt if is_full_width_form(c)))
    if wide:
        found.append('full-width characters in the prompt of REM #c: %r' % ''.join(wide))
    if '例' in prompt:
        found.append('the prompt of REM #c says 例: a value taken when nothing is typed is 既定')
    # The words behind 既定 are what the batch file passes to hatch.exe.
    defaults = re.search(r'既定 ((?:[a-z][0-9.,]+ ?)+)', prompt)
    if defaults:
        passed = [w for line in lines if line.lower().startswith('hatch.exe') for w in line.split()]
        for word in defaults.group(1).split():
            if '/' + word not in passed:
                found.append('the prompt of REM #c names the default %s, which hatch.exe is not given' % word)
    return found


def main():
    folder = sys.argv[1]
    files = sorted(glob.glob(os.path.join(folder, '*.bat')))
    if not files:
        print('no batch files in %s' % folder)
        return 1
    failed = 0
    for path in files:
        found = problems_of(path)
        print('%s %s%s' % ('FAIL' if found else 'ok  ', os.path.basename(path),
                           ''.join('\n     ' + p for p in found)))
        failed += bool(found)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
