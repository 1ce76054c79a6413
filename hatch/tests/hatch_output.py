"""Runs hatch on an exchange file in a scratch folder and reads back what it wrote.

Shared by the region checks (region_fixtures.py, region_check.py). hatch
writes its result into jwc_temp.txt (code page 932, CR LF):

  ' x1 y1 x2 y2'   a line (a hatch piece)
  'ci x y r'       a circle (the break check marks a free end with one)
  'h#text'         a message the host shows
  'ly..', 'lt..'   attributes of what follows
"""
import os
import shlex
import subprocess

RUN_BOUND = 60.0   # seconds a run may take (a slow emulator on a busy machine included)


class Output:
    """What one run left behind: its exit status (None when it did not end in
    time) and the records of jwc_temp.txt (None when the file is gone)."""

    def __init__(self, status, records):
        self.status = status
        self.records = records
        self.lines = []      # (x1, y1, x2, y2)
        self.circles = []    # (x, y, r) of whole circles
        self.messages = []   # the texts of h# records
        for record in records or []:
            if record.startswith(' '):
                numbers = numbers_of(record)
                if len(numbers) == 4:
                    self.lines.append(tuple(numbers))
            elif record.startswith('ci '):
                numbers = numbers_of(record[3:])
                if len(numbers) == 3:
                    self.circles.append(tuple(numbers))
            elif record.startswith('h#'):
                self.messages.append(record[2:].rstrip('\r\n'))

    def ended(self):
        """Whether the run ended as every run must: in time, with status 0 or
        1, the exchange file written again, and a failure told by exactly one
        message record."""
        if self.status not in (0, 1) or self.records is None:
            return False
        return self.status == 0 or len(self.messages) == 1

    def describe(self):
        if self.status is None:
            return 'did not end within %g s' % RUN_BOUND
        if self.records is None:
            return 'exit status %d, jwc_temp.txt gone' % self.status
        text = 'exit status %d, %d lines, %d circles' % (self.status, len(self.lines), len(self.circles))
        if self.messages:
            text += ', messages ' + ' | '.join(repr(m) for m in self.messages)
        return text


def numbers_of(text):
    try:
        return [float(w) for w in text.split()]
    except ValueError:
        return []


def run_hatch(runner, hatch, data, words, work):
    """Runs hatch (under the runner, e.g. Wine, when given) with the option
    words in the new folder work, on data as jwc_temp.txt."""
    os.makedirs(work)
    with open(os.path.join(work, 'jwc_temp.txt'), 'wb') as f:
        f.write(data)
    command = shlex.split(runner) + [os.path.abspath(hatch)] + words
    try:
        proc = subprocess.run(command, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=RUN_BOUND)
    except subprocess.TimeoutExpired:
        return Output(None, None)
    try:
        with open(os.path.join(work, 'jwc_temp.txt'), 'rb') as f:
            text = f.read().decode('cp932', errors='replace')
    except OSError:
        return Output(proc.returncode, None)
    return Output(proc.returncode, text.replace('\r\n', '\n').split('\n')[:-1])
