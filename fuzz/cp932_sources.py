#!/usr/bin/env python3
"""Copies hatch's sources for the clang build of the fuzz targets.

hatch's string and character literals are written in UTF-8 and compiled into
code page 932 bytes (GCC's -fexec-charset=CP932). Clang only produces UTF-8
literals, so each copy has every non-ASCII character of a literal written out
as the octal escapes of its code page 932 bytes; comments and code outside
literals are copied unchanged. The program built from the copies sees the same
bytes as the one GCC builds.

usage: cp932_sources.py SOURCE_ROOT OUTPUT_ROOT RELATIVE_PATH...
"""
import os
import sys


def escape(ch):
    return ''.join('\\%03o' % b for b in ch.encode('cp932'))


def convert(text):
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            end = text.find('\n', i)
            end = n if end < 0 else end
            out.append(text[i:end])
            i = end
        elif text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            out.append(text[i:end])
            i = end
        elif c in '"\'':
            # A quote after a digit is a digit separator, not a literal.
            if c == "'" and i > 0 and text[i - 1].isalnum():
                out.append(c)
                i += 1
                continue
            out.append(c)
            i += 1
            while i < n and text[i] != c:
                if text[i] == '\\':
                    out.append(text[i:i + 2])
                    i += 2
                    continue
                out.append(text[i] if ord(text[i]) < 128 else escape(text[i]))
                i += 1
            out.append(c)
            i += 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def main():
    source_root, output_root, paths = sys.argv[1], sys.argv[2], sys.argv[3:]
    for rel in paths:
        with open(os.path.join(source_root, rel), encoding='utf-8') as f:
            text = f.read()
        converted = convert(text)
        target = os.path.join(output_root, rel)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        old = None
        if os.path.exists(target):
            with open(target, encoding='utf-8') as f:
                old = f.read()
        if old != converted:  # untouched copies keep their time, so nothing rebuilds
            with open(target, 'w', encoding='utf-8', newline='') as f:
                f.write(converted)


if __name__ == '__main__':
    main()
