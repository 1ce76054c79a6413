#!/usr/bin/env python3
"""Draws exchange files as an SVG picture.

  preview.py --out picture.svg drawing.txt [result.txt]

The first file (the drawing as the host hands it over) is drawn in dark grey:
lines, circles and arcs, points, text boxes with their text, indicated points
as small crosses. A second file (the result that hatch wrote) is drawn on top
in red, so that a glance shows what a run added.
"""
import argparse
import math
import re

TEXT_TAGS = ('ch', 'cv', 'cs', 'cr', 'co', 'cp', 'ct', 'ck', 'cz', 'c2')


def numbers(text):
    out = []
    for word in text.split():
        try:
            out.append(float(word))
        except ValueError:
            break
    return out


def read_drawing(path):
    """Returns the shapes of one exchange file: polylines, points, texts, marks."""
    with open(path, 'rb') as f:
        lines = f.read().decode('cp932', errors='replace').splitlines()
    heights = [0.0] * 11
    scale = 1.0
    text_type = 0
    shapes = {'paths': [], 'points': [], 'texts': [], 'marks': []}
    for line in lines:
        m = re.match(r'cn(\d+)', line)
        if m:
            text_type = int(m.group(1))
            if line.startswith('cn0 '):
                v = numbers(line[4:])
                if len(v) >= 2:
                    heights[0] = v[1]
            continue
        if line.startswith(' '):
            v = numbers(line)
            if len(v) == 4:
                shapes['paths'].append([(v[0], v[1]), (v[2], v[3])])
        elif line.startswith('ci'):
            v = numbers(line[2:])
            if len(v) < 3:
                continue
            cx, cy, r = v[:3]
            rest = v[3:7]
            start, end, flat, tilt = rest + [0.0, 360.0, 1.0, 0.0][len(rest):]
            if start == end:
                start, end = 0.0, 360.0
            while end <= start:
                end += 360.0
            steps = max(8, int((end - start) / 3))
            t = math.radians(tilt)
            pts = []
            for i in range(steps + 1):
                a = math.radians(start + (end - start) * i / steps)
                x, y = r * math.cos(a), flat * r * math.sin(a)
                pts.append((cx + x * math.cos(t) - y * math.sin(t), cy + x * math.sin(t) + y * math.cos(t)))
            shapes['paths'].append(pts)
        elif line.startswith('pt'):
            v = numbers(line[2:])
            if len(v) >= 2:
                shapes['points'].append((v[0], v[1]))
        elif line[:2] in TEXT_TAGS:
            v = numbers(line[2:].split('"')[0])
            if len(v) >= 4:
                x, y, dx, dy = v[:4]
                h = heights[text_type] * scale if 0 <= text_type <= 10 else 0
                length = math.hypot(dx, dy)
                a = math.atan2(dy, dx)
                corners = [(0, 0), (length, 0), (length, h), (0, h), (0, 0)]
                box = [(x + px * math.cos(a) - py * math.sin(a), y + px * math.sin(a) + py * math.cos(a))
                       for px, py in corners]
                text = line.split('"', 1)[1] if '"' in line else ''
                shapes['texts'].append((box, text, x, y, h, math.degrees(a)))
        elif line.startswith('hs'):
            v = numbers(line[2:])
            if v:
                scale = v[0] if v[0] > 0 else 1.0
        elif line.startswith('hch'):
            v = numbers(line[3:])
            for i, h in enumerate(v[:10]):
                heights[i + 1] = h
        elif re.match(r'hp\d', line):
            v = numbers(re.sub(r'^hp\d+', '', line))
            if len(v) >= 2:
                shapes['marks'].append((v[0], v[1]))
    return shapes


def bounds(drawings):
    xs, ys = [], []
    for d in drawings:
        for p in d['paths']:
            xs += [q[0] for q in p]
            ys += [q[1] for q in p]
        for box, *_ in d['texts']:
            xs += [q[0] for q in box]
            ys += [q[1] for q in box]
        for x, y in d['points'] + d['marks']:
            xs.append(x)
            ys.append(y)
    if not xs:
        return 0, 0, 1, 1
    return min(xs), min(ys), max(xs), max(ys)


def svg(drawings, colours, square=False):
    x0, y0, x1, y1 = bounds(drawings)
    size = max(x1 - x0, y1 - y0, 1e-9)
    if square:
        # The shorter side is widened on both sides to the longer one.
        x0, x1 = (x0 + x1 - size) / 2, (x0 + x1 + size) / 2
        y0, y1 = (y0 + y1 - size) / 2, (y0 + y1 + size) / 2
    margin = size * 0.05
    width = 800
    k = width / (size + 2 * margin)
    w = (x1 - x0 + 2 * margin) * k
    h = (y1 - y0 + 2 * margin) * k

    def sx(x):
        return (x - x0 + margin) * k

    def sy(y):
        return h - (y - y0 + margin) * k

    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%.0f" height="%.0f" viewBox="0 0 %.2f %.2f">' % (w, h, w, h),
           '<rect width="100%" height="100%" fill="white"/>']
    for d, colour in zip(drawings, colours):
        for p in d['paths']:
            out.append('<polyline fill="none" stroke="%s" stroke-width="1" points="%s"/>' % (
                colour, ' '.join('%.2f,%.2f' % (sx(x), sy(y)) for x, y in p)))
        for box, text, x, y, th, angle in d['texts']:
            out.append('<polyline fill="none" stroke="%s" stroke-width="0.5" stroke-dasharray="3,2" points="%s"/>' % (
                colour, ' '.join('%.2f,%.2f' % (sx(px), sy(py)) for px, py in box)))
            out.append('<text x="%.2f" y="%.2f" font-size="%.2f" fill="%s" transform="rotate(%.2f %.2f %.2f)">%s</text>' % (
                sx(x), sy(y), max(th * k, 6), colour, -angle, sx(x), sy(y),
                text.replace('&', '&amp;').replace('<', '&lt;')))
        for x, y in d['points']:
            out.append('<circle cx="%.2f" cy="%.2f" r="2" fill="%s"/>' % (sx(x), sy(y), colour))
        for x, y in d['marks']:
            out.append('<path d="M%.2f %.2fl8 8m0 -8l-8 8" stroke="blue" stroke-width="1.5"/>' % (sx(x) - 4, sy(y) - 4))
    out.append('</svg>')
    return '\n'.join(out) + '\n'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--out', required=True)
    parser.add_argument('--square', action='store_true', help='a square picture, the drawing in its middle')
    parser.add_argument('files', nargs='+')
    args = parser.parse_args()
    drawings = [read_drawing(p) for p in args.files[:2]]
    with open(args.out, 'w', encoding='utf-8') as f:
        f.write(svg(drawings, ['#333333', '#d62728'], square=args.square))


if __name__ == '__main__':
    main()
