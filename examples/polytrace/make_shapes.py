#!/usr/bin/env python3
"""Writes the two small shapefiles of the polytrace example into a folder (default: here).

route.shp/.shx: a line file (shape type 3) of two shapes in local metres: a cable route of two
parts (a kink left out between them) and a straight tie line. marks.shp/.shx: a point file
(shape type 1) of three buoys in degrees. Only the .shp and .shx files are written, byte by byte
as the shapefile format lays them out (big-endian file and record headers, little-endian
contents), so that no library is needed.

Usage: make_shapes.py [FOLDER]
"""
import os
import struct
import sys

POINT = 1
ARC = 3


def box(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


def point_content(point):
    return struct.pack("<i2d", POINT, point[0], point[1])


def arc_content(parts):
    points = [p for part in parts for p in part]
    starts = []
    for part in parts:
        starts.append(sum(len(q) for q in parts[: len(starts)]))
    content = struct.pack("<i4d2i", ARC, *box(points), len(parts), len(points))
    content += struct.pack("<%di" % len(parts), *starts)
    for x, y in points:
        content += struct.pack("<2d", x, y)
    return content


def header(shape_type, length_bytes, points):
    # File code, five unused words, the length in 16-bit words; then version, type and extent.
    return (struct.pack(">7i", 9994, 0, 0, 0, 0, 0, length_bytes // 2) +
            struct.pack("<2i", 1000, shape_type) +
            struct.pack("<4d", *box(points)) + struct.pack("<4d", 0.0, 0.0, 0.0, 0.0))


def write(folder, name, shape_type, contents, points):
    records = b""
    index = b""
    offset = 100
    for number, content in enumerate(contents, start=1):
        index += struct.pack(">2i", offset // 2, len(content) // 2)
        record = struct.pack(">2i", number, len(content) // 2) + content
        records += record
        offset += len(record)
    with open(os.path.join(folder, name + ".shp"), "wb") as f:
        f.write(header(shape_type, 100 + len(records), points) + records)
    with open(os.path.join(folder, name + ".shx"), "wb") as f:
        f.write(header(shape_type, 100 + len(index), points) + index)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(folder, exist_ok=True)
    route = [[(0.0, 5.0), (10.5, 6.0), (20.0, 7.125)], [(30.0, 8.0), (40.25, 9.0)]]
    tie = [[(0.0, -20.0), (40.0, -20.0)]]
    write(folder, "route", ARC, [arc_content(route), arc_content(tie)],
          [p for shape in (route, tie) for part in shape for p in part])
    marks = [(170.50011, -45.87757), (170.50042, -45.87731), (170.50073, -45.87705)]
    write(folder, "marks", POINT, [point_content(p) for p in marks], marks)


if __name__ == "__main__":
    main()
