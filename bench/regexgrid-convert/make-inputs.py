#!/usr/bin/env python3
"""Writes the inputs of the conversion benchmark: a receiver log of about SIZE megabytes made by
repeating a real 1 Hz log second after second (times, dates and checksums rewritten, positions
kept), and a magnetometer log over the same span, RATE readings a second (2 unless given).

Usage: make-inputs.py SOURCE_LOG SIZE_MB OUT_DIR [RATE]
Writes OUT_DIR/gps_L900.log and OUT_DIR/mag_L900.txt.
"""
import datetime
import math
import os
import re
import sys


def checksum(body):
    c = 0
    for b in body.encode():
        c ^= b
    return "%02X" % c


def main():
    source, size_mb, out_dir = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    rate = int(sys.argv[4]) if len(sys.argv) > 4 else 2
    with open(source, encoding="ascii", errors="replace") as f:
        sentences = [l.rstrip("\r\n") for l in f if l.startswith("$")]
    # The log's seconds: each sentence belongs to the second of the last time field seen.
    time_field = re.compile(r"^\$(GPGGA|GPRMC),(\d\d)(\d\d)(\d\d)\.(\d+),")
    block, first = [], None
    for s in sentences:
        m = time_field.match(s)
        if m:
            sec = int(m.group(2)) * 3600 + int(m.group(3)) * 60 + int(m.group(4))
            if first is None:
                first = sec
        block.append((sec - first if first is not None else 0, s[1:s.index("*")]))
    period = max(offset for offset, _ in block) + 1
    start = datetime.datetime(2014, 12, 31, 3, 7, 19)

    target = int(size_mb * 1e6)
    os.makedirs(out_dir, exist_ok=True)
    written = 0
    copy = 0
    last_second = 0
    with open(os.path.join(out_dir, "gps_L900.log"), "w", encoding="ascii", newline="\n") as out:
        while written < target:
            chunk = []
            for offset, body in block:
                second = copy * period + offset
                t = start + datetime.timedelta(seconds=second)
                fields = body.split(",")
                if fields[0] in ("GPGGA", "GPRMC"):
                    fields[1] = t.strftime("%H%M%S") + ".000"
                    if fields[0] == "GPRMC":
                        fields[9] = t.strftime("%d%m%y")
                        last_second = second
                body = ",".join(fields)
                chunk.append("$%s*%s\n" % (body, checksum(body)))
            text = "".join(chunk)
            out.write(text)
            written += len(text)
            copy += 1

    # RATE readings a second from the first to the last fix: a slow drift and a bump per minute
    # over a 48 000 nT background (at 2 a second the readings of earlier versions).
    with open(os.path.join(out_dir, "mag_L900.txt"), "w", encoding="ascii", newline="\n") as out:
        lines = []
        per_reading = 2.0 / rate
        for k in range(rate * last_second + 1):
            t = start + datetime.timedelta(milliseconds=k * 1000 // rate)
            h = k * per_reading  # the reading's position in half seconds
            field = 48120.0 + 0.001 * h + 25.0 * math.exp(-((h % 120) - 60) ** 2 / 18.0)
            lines.append("%s.%03d %.2f\n" % (t.strftime("%Y-%m-%d %H:%M:%S"), t.microsecond // 1000, field))
            if len(lines) >= 10000:
                out.write("".join(lines))
                lines = []
        out.write("".join(lines))


if __name__ == "__main__":
    main()
