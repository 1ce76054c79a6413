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
