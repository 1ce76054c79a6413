"""Runs hatch on an exchange file in a scratch folder and reads back what it wrote.

Shared by the checks that run hatch on generated drawings. hatch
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
EMULATOR_TRIES = 3


class Output:
    """What one run left behind: its exit status (None when it did not end in
    time) and the records of jwc_temp.txt (None when the file is gone)."""

    def __init__(self, status, records, errors=b''):
        self.status = status
        self.records = records
        self.errors = errors.decode('utf-8', errors='replace').strip()   # what the run wrote to stderr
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
        if self.errors:
            text += ', stderr ' + repr(self.errors[-300:])
        return text


def numbers_of(text):
    try:
        return [float(w) for w in text.split()]
    except ValueError:
        return []


def run_program(runner, hatch, path, data, words, bound=RUN_BOUND):
    """Writes data to the exchange file at path and runs hatch (under the
    runner, e.g. Wine, when given) with the option words in its folder:
    (the finished process, or None when it did not end within bound seconds;
    the bytes of the file afterwards, or None when it is gone).

    hatch ends every failure by writing a message into the exchange file, so
    a run under the runner that failed and left the file as it was written
    never got as far as hatch (an emulator that lost its server on a busy
    machine): such a run is made again, at most EMULATOR_TRIES times in all.
    What the last attempt wrote to stderr stays on the process."""
    command = shlex.split(runner) + [os.path.abspath(hatch)] + words
    for attempt in range(EMULATOR_TRIES if runner else 1):
        with open(path, 'wb') as f:
            f.write(data)
        try:
            proc = subprocess.run(command, cwd=os.path.dirname(path), stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=bound)
        except subprocess.TimeoutExpired:
            return None, None
        try:
            with open(path, 'rb') as f:
                raw = f.read()
        except OSError:
            return proc, None
        if proc.returncode == 0 or raw != data:
            break
    return proc, raw


def run_hatch(runner, hatch, data, words, work):
    """Runs hatch with the option words in the new folder work, on data as
    jwc_temp.txt (see run_program)."""
    os.makedirs(work)
    proc, raw = run_program(runner, hatch, os.path.join(work, 'jwc_temp.txt'), data, words)
    if proc is None:
        return Output(None, None)
    if raw is None:
        return Output(proc.returncode, None, proc.stderr)
    text = raw.decode('cp932', errors='replace')
    return Output(proc.returncode, text.replace('\r\n', '\n').split('\n')[:-1], proc.stderr)
