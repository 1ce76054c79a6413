#!/usr/bin/env python3
"""Makes the seed corpora of the fuzz targets (fuzz/corpus/TARGET/).

The seeds of the run, intake, options and figure targets are the small
end-to-end cases of hatch (hatch/tests/cases): their command lines and the
files they start with, in the bytes the host uses. Selvane's seeds are a
handful of typical runs written out here. Run it again after adding cases;
it replaces the corpora.
"""
import glob
import hashlib
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CASES = os.path.join(ROOT, 'hatch', 'tests', 'cases')
sys.path.insert(0, os.path.join(ROOT, 'hatch', 'tests'))
from run_cases import host_bytes  # noqa: E402

LIMIT = 12000  # bytes of one seed


def case_files(case_dir):
    """The files a case starts with: in/ converted, then what generate makes."""
    files = {}
    in_dir = os.path.join(case_dir, 'in')
    if os.path.isdir(in_dir):
        for name in sorted(os.listdir(in_dir)):
            files[name] = host_bytes(os.path.join(in_dir, name))
    generate = os.path.join(case_dir, 'generate')
    if os.path.exists(generate):
        work = tempfile.mkdtemp()
        try:
            for name, data in files.items():
                with open(os.path.join(work, name), 'wb') as f:
                    f.write(data)
            subprocess.run([sys.executable, generate], cwd=work, check=True)
            for name in sorted(os.listdir(work)):
                with open(os.path.join(work, name), 'rb') as f:
                    files[name] = f.read()
        finally:
            shutil.rmtree(work)
    return files


def case_words(case_dir):
    args = os.path.join(case_dir, 'args')
    if not os.path.exists(args):
        return []
    with open(args, encoding='utf-8') as f:
        return [w.encode('cp932') for w in shlex.split(f.read().strip())]


def interrupt_at(case_dir):
    env = os.path.join(case_dir, 'env')
    if os.path.exists(env):
        for line in open(env, encoding='utf-8'):
            if line.startswith('HATCH_INTERRUPT_AT='):
                return line.split('=', 1)[1].strip().encode()
    return None


def put(corpus, data):
    if len(data) > LIMIT:
        return
    os.makedirs(corpus, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(corpus, name), 'wb') as f:
        f.write(data)


def sections(words, files, extra=()):
    data = b' '.join(words) + b'\n'
    for name, content in list(files.items()) + list(extra):
        data += b'@@' + name.encode() + b'\n' + content + b'\n'
    return data


SELVANE = [
    b'"C:\\jww\\Selvane.exe" -type=JWW -ext=jww -full=0\n@@dialog\nok\nC:\\jww\\data\\plan.jww\n',
    b'Selvane -save=1 -overwrite=1 -savename=out -ext=txt -type=Text\n@@dialog\ncancel\n',
    b'Selvane -restore=last -restorename=1 -key=p -namekey=n -folderkey=f -template=t.txt -output=o.txt\n'
    b'@@ini\nlast=D:\\work\\a\\b.jww\n@@t.txt\nset P=%%p%%\nset N=%%n%%\nset F=%%f%%\n'
    b'@@dialog\nok\nD:\\work\\a\\c.jww\n',
    b'Selvane -jww=1 -noext=1 -full=0 -default=sub\n@@jwc_temp.txt\nhq\nfile=C:\\jww\\draw\\x.jww\n'
    b'@@dialog\nok\nC:\\jww\\draw\\x.jww\n',
    b'Selvane -jww=1\n@@dialog\nfail\n',
    b'Selvane -full=0 -template=t -output=o\n@@exe\n\\\\server\\share\\tools\\Selvane.exe\n@@t\n%%selectfile%%\n'
    b'@@dialog\nok\n\\\\server\\share\\x.txt\n@@ini\nab%%cd|%%cd\n',
]


def main():
    corpus_root = os.path.join(HERE, 'corpus')
    for target in ('run', 'intake', 'options', 'figure', 'selvane'):
        shutil.rmtree(os.path.join(corpus_root, target), ignore_errors=True)
    for case_dir in sorted(glob.glob(os.path.join(CASES, '*'))):
        if not os.path.isdir(case_dir):
            continue
        files = case_files(case_dir)
        words = case_words(case_dir)
        extra = []
        at = interrupt_at(case_dir)
        if at:
            extra.append(('interrupt', at))
        put(os.path.join(corpus_root, 'run'), sections(words, files, extra))
        exchange = files.get('jwc_temp.txt')
        if exchange:
            put(os.path.join(corpus_root, 'intake'), exchange)
        others = {n: d for n, d in files.items() if n != 'jwc_temp.txt' and not n.endswith('.jwk')}
        put(os.path.join(corpus_root, 'options'), sections(words, others))
        for name, data in files.items():
            if name.endswith('.jwk'):
                put(os.path.join(corpus_root, 'figure'),
                    b' '.join(w for w in words if not w.lower().startswith(b'/f')) + b'\n' + data)
    # The /m file read before the exchange file.
    room = host_bytes(os.path.join(CASES, 'hatch_square_0', 'in', 'jwc_temp.txt'))
    put(os.path.join(corpus_root, 'intake'), room + b'@@m\n' + room)
    for data in SELVANE:
        put(os.path.join(corpus_root, 'selvane'), data)


if __name__ == '__main__':
    main()
