#!/usr/bin/env python3
"""Checks the unpacked release folder that tools/release has packed.

  release_check.py FOLDER VERSION

- hatch.exe and Selvane.exe are stripped: no symbol table, no debug sections;
- each carries version information whose file and product versions are
  VERSION (in the fixed part as in the texts), with a product name and a
  file description;
- Selvane.exe carries its manifest as resource 1: the common controls of
  version 6 (the system's visual style) and DPI awareness;
- CHANGELOG.md has an entry for VERSION in Japanese and in English;
- the sample figure file is a figure file, and the sample exchange file is
  Shift-JIS text with CR LF that holds lines and an indicated point.
Prints one line for each finding and ends with status 1 when there is one.
"""
import os
import re
import struct
import sys

RT_VERSION = 16
RT_MANIFEST = 24


class PE:
    """The parts of a PE file that the checks need."""

    def __init__(self, path):
        with open(path, 'rb') as f:
            self.data = data = f.read()
        if data[:2] != b'MZ':
            raise ValueError('not an executable')
        pe = struct.unpack_from('<I', data, 0x3c)[0]
        if data[pe:pe + 4] != b'PE\0\0':
            raise ValueError('no PE header')
        coff = pe + 4
        (_, sections, _, self.symbol_table, self.symbols, optional_size, _) = struct.unpack_from('<HHIIIHH', data, coff)
        optional = coff + 20
        magic = struct.unpack_from('<H', data, optional)[0]
        directories = optional + (112 if magic == 0x20b else 96)
        self.resource_rva, self.resource_size = struct.unpack_from('<II', data, directories + 2 * 8)
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, vaddr, raw_size, raw_ptr = struct.unpack_from('<8sIIII', data, table + 40 * i)
            self.sections.append((name.rstrip(b'\0').decode('latin-1'), vaddr, max(vsize, raw_size), raw_ptr))

    def offset(self, rva):
        for _, vaddr, size, raw_ptr in self.sections:
            if vaddr <= rva < vaddr + size:
                return rva - vaddr + raw_ptr
        raise ValueError('address %#x in no section' % rva)

    def resources(self):
        """{(type, id): bytes} of the resources with numeric type and id (first language)."""
        found = {}
        if not self.resource_rva:
            return found
        base = self.offset(self.resource_rva)

        def entries(at):
            named, ids = struct.unpack_from('<HH', self.data, base + at + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from('<II', self.data, base + at + 16 + 8 * i)
                yield name, target

        for kind, at_kind in entries(0):
            for name, at_name in entries(at_kind & 0x7fffffff):
                for _, at_lang in entries(at_name & 0x7fffffff):
                    rva, size = struct.unpack_from('<II', self.data, base + at_lang)
                    key = (kind, name)
                    if key not in found and not (kind | name) & 0x80000000:
                        found[key] = self.data[self.offset(rva):self.offset(rva) + size]
        return found


def version_texts(blob):
    """The StringFileInfo values of a version resource, by key."""
    text = blob.decode('utf-16-le', errors='replace')
    values = {}
    for key in ('FileDescription', 'FileVersion', 'ProductName', 'ProductVersion', 'OriginalFilename'):
        m = re.search(key + '\0+([^\0]*)\0', text)
        if m:
            values[key] = m.group(1)
    return values


def fixed_versions(blob):
    """File and product versions of the fixed part, as 'a.b.c.d'."""
    at = blob.find(struct.pack('<I', 0xFEEF04BD))
    if at < 0:
        return None, None
    fms, fls, pms, pls = struct.unpack_from('<IIII', blob, at + 8)
    show = lambda ms, ls: '%d.%d.%d.%d' % (ms >> 16, ms & 0xffff, ls >> 16, ls & 0xffff)
    return show(fms, fls), show(pms, pls)


def check_program(path, version, findings, manifest=False):
    name = os.path.basename(path)
    try:
        pe = PE(path)
        resources = pe.resources()
    except (OSError, ValueError, struct.error) as error:
        findings.append('%s: %s' % (name, error))
        return
    if pe.symbols or pe.symbol_table:
        findings.append('%s: not stripped (%d symbols)' % (name, pe.symbols))
    debug = [s[0] for s in pe.sections if s[0].startswith('.debug') or s[0].startswith('/')]
    if debug:
        findings.append('%s: debug sections %s' % (name, ' '.join(debug)))
    blob = resources.get((RT_VERSION, 1))
    if blob is None:
        findings.append('%s: no version information' % name)
    else:
        fixed = '%s.0' % version
        if fixed_versions(blob) != (fixed, fixed):
            findings.append('%s: fixed versions %s, expected %s' % (name, fixed_versions(blob), fixed))
        texts = version_texts(blob)
        for key in ('FileVersion', 'ProductVersion'):
            if texts.get(key) != version:
                findings.append('%s: %s is %r, expected %r' % (name, key, texts.get(key), version))
        for key in ('ProductName', 'FileDescription'):
            if not texts.get(key):
                findings.append('%s: no %s' % (name, key))
        if texts.get('OriginalFilename') != name:
            findings.append('%s: OriginalFilename is %r' % (name, texts.get('OriginalFilename')))
    if manifest:
        text = resources.get((RT_MANIFEST, 1), b'').decode('utf-8', errors='replace')
        if not text:
            findings.append('%s: no manifest' % name)
        else:
            if not re.search(r'name="Microsoft\.Windows\.Common-Controls"\s+version="6\.0\.0\.0"', text):
                findings.append('%s: the manifest asks for no common controls of version 6' % name)
            if '<dpiAware' not in text or '<dpiAwareness' not in text:
                findings.append('%s: the manifest declares no DPI awareness' % name)


def check_changelog(path, version, findings):
    try:
        with open(path, encoding='utf-8') as f:
            text = f.read()
    except OSError as error:
        findings.append('CHANGELOG.md: %s' % error)
        return
    heading = re.search(r'^## %s\b.*$' % re.escape(version), text, re.M)
    if not heading:
        findings.append('CHANGELOG.md: no entry "## %s"' % version)
        return
    entry = text[heading.end():]
    following = re.search(r'^## ', entry, re.M)
    entry = entry[:following.start()] if following else entry
    if not re.search(r'[\u3040-\u30ff\u4e00-\u9fff]', entry):
        findings.append('CHANGELOG.md: the entry of %s has no Japanese' % version)
    if not re.search(r'\b(the|and|is|are)\b', entry):
        findings.append('CHANGELOG.md: the entry of %s has no English' % version)


def check_samples(folder, findings):
    figure = os.path.join(folder, 'sample', 'leaf.jwk')
    try:
        with open(figure, 'rb') as f:
            if not f.read().startswith(b'jw_cad(c)sym'):
                findings.append('sample/leaf.jwk: not a figure file')
    except OSError as error:
        findings.append('sample/leaf.jwk: %s' % error)
    exchange = os.path.join(folder, 'sample', 'room.txt')
    try:
        with open(exchange, 'rb') as f:
            data = f.read()
        text = data.decode('cp932')
        if re.search(rb'\r(?!\n)|(?<!\r)\n', data) or not data.endswith(b'\r\n'):
            findings.append('sample/room.txt: a line end other than CR LF')
        lines = text.split('\r\n')
        if not any(line.startswith(' ') for line in lines) or not any(re.match(r'hp\d+ ', line) for line in lines):
            findings.append('sample/room.txt: no line records or no indicated point')
    except (OSError, UnicodeDecodeError) as error:
        findings.append('sample/room.txt: %s' % error)


def main():
    folder, version = sys.argv[1], sys.argv[2]
    findings = []
    check_program(os.path.join(folder, 'hatch.exe'), version, findings)
    check_program(os.path.join(folder, 'Selvane.exe'), version, findings, manifest=True)
    check_changelog(os.path.join(folder, 'CHANGELOG.md'), version, findings)
    check_samples(folder, findings)
    for finding in findings:
        print('release: %s' % finding, file=sys.stderr)
    return 1 if findings else 0


if __name__ == '__main__':
    sys.exit(main())
