#!/usr/bin/env python3
"""The peer of the benchmark: ezdxf's hatch_polygons on polygons read from a
JSON file (a list of point lists), with the lines of /a0 /p1: horizontal,
one unit apart, through the origin. Prints the seconds of the hatching
alone (reading and importing left out) and the number of lines made."""
import json
import sys
import time

from ezdxf.math import Vec2
from ezdxf.render import hatching


def main():
    with open(sys.argv[1]) as f:
        polygons = [[Vec2(x, y) for x, y in p] for p in json.load(f)]
    baseline = hatching.HatchBaseLine(Vec2(0, 0), Vec2(1, 0), Vec2(0, 1))
    start = time.perf_counter()
    lines = sum(1 for _ in hatching.hatch_polygons(baseline, polygons))
    print('%.6f %d' % (time.perf_counter() - start, lines))


if __name__ == '__main__':
    main()
