"""Figure files (.jwk) of the host's record layout, for the end-to-end cases.

A case's `generate` script imports this module and writes the figure file
into the scratch folder:

    import os, sys
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
    import jwk
    jwk.write('fig.jwk', lines=[jwk.line(0, 0, 10, 0)])

Layout: a 200-byte block starting with "jw_cad(c)sym"; a 200-byte block of
text "lines\\t,arcs,points,0"; then 22-byte line records, 32-byte arc
records and 12-byte point records, little-endian, without padding.
"""
import struct


def line(x1, y1, x2, y2, line_type=1, colour=1, layer=0):
    """A line record: four float32, then line type, colour and layer bytes."""
    return struct.pack('<4f3B3x', x1, y1, x2, y2, line_type, colour, layer)


def fixed(degrees):
    """An angle as the file holds it: degrees with 16 fractional bits."""
    return int(round(degrees * 65536))


def arc(cx, cy, r, flatness=1.0, start=0.0, end=0.0, tilt=0.0, line_type=1, colour=1, layer=0):
    """An arc record; equal start and end make a full circle or ellipse."""
    return struct.pack('<3fH3i3B3x', cx, cy, r, int(round(flatness * 10000)),
                       fixed(start), fixed(end), fixed(tilt), line_type, colour, layer)


def point(x, y, layer=0, pen=0):
    """A point record: two float32, then layer and pen bytes."""
    return struct.pack('<2f2B2x', x, y, layer, pen)


def figure(lines=(), arcs=(), points=(), counts=None):
    """The bytes of a whole figure file; counts overrides the header text."""
    if counts is None:
        counts = '%d\t,%d,%d,0' % (len(lines), len(arcs), len(points))
    head = b'jw_cad(c)sym'.ljust(200, b'\0') + counts.encode('ascii').ljust(200, b'\0')
    return head + b''.join(lines) + b''.join(arcs) + b''.join(points)


def write(name, lines=(), arcs=(), points=(), counts=None):
    with open(name, 'wb') as f:
        f.write(figure(lines, arcs, points, counts))
