#!/usr/bin/env python3
"""The conversion of the benchmark written as a plain script: GPS fixes of a receiver log
(recommended-minimum sentences with a fix and a good checksum, south and west negative)
interpolated linearly to the times of a magnetometer log, with the positions also in decimal
degrees, written as the same tab-separated table. With "dense" last (the conversion of dense.task) the
table also has the anomaly over 48 120 nT and the field in microtesla.

Usage: convert.py GPS_LOG MAG_LOG OUT_TABLE [dense]
"""
import datetime
import functools
import math
import os
import re
import sys

RMC = re.compile(r"(\$GPRMC,(\d\d)(\d\d)(\d\d(?:\.\d+)?),A,(\d+\.\d+),([NS]),(\d+\.\d+),([EW]),[^,]*,[^,]*,"
                 r"(\d\d)(\d\d)(\d\d)[^*]*)\*([0-9A-F]{2})")
MAG = re.compile(r"(\d{4})-(\d\d)-(\d\d)\s+(\d\d):(\d\d):([\d.]+)\s+([\d.]+)")
BASE = datetime.date(1980, 2, 29)


@functools.lru_cache(maxsize=None)
def day_seconds(year, month, day):
    return (datetime.date(year, month, day) - BASE).days * 86400.0


def xor_of_bytes(data):
    """The XOR of all bytes, folding the bytes read as one integer onto halves of itself."""
    x = int.from_bytes(data, "little")
    bits = 8 * len(data)
    while bits > 8:
        half = (bits + 15) // 16 * 8
        x = (x & ((1 << half) - 1)) ^ (x >> half)
        bits = half
    return x


def degrees(v):
    a = abs(v)
    return (-1 if v < 0 else 1) * (math.floor(a / 100) + (a - math.floor(a / 100) * 100) / 60)


def time_text(t):
    whole = math.floor(t)
    ms = int(round((t - whole) * 1000))
    if ms == 1000:
        whole, ms = whole + 1, 0
    day, second = divmod(int(whole), 86400)
    date = BASE + datetime.timedelta(days=day)
    return "%02d/%02d/%02d %02d:%02d:%02d.%03d" % (date.month, date.day, date.year % 100, second // 3600,
                                                  second // 60 % 60, second % 60, ms)


def main():
    gps, mag, out_path = sys.argv[1:4]
    dense = sys.argv[4:5] == ["dense"]
    line_name = re.match(r"gps_(L\d+)", os.path.basename(gps)).group(1)
    times, lats, lons = [], [], []
    with open(gps, encoding="latin-1") as f:
        for line in f:
            m = RMC.search(line)
            if not m:
                continue
            if xor_of_bytes(m.group(1)[1:].encode("latin-1")) != int(m.group(12), 16):
                continue
            year = int(m.group(11))
            year += 2000 if year <= 80 else 1900
            t = day_seconds(year, int(m.group(10)), int(m.group(9))) + int(m.group(2)) * 3600 + \
                int(m.group(3)) * 60 + float(m.group(4))
            lat, lon = float(m.group(5)), float(m.group(7))
            times.append(t)
            lats.append(-lat if m.group(6) == "S" else lat)
            lons.append(-lon if m.group(8) == "W" else lon)

    with open(mag, encoding="latin-1") as f, open(out_path, "w", newline="\n") as out:
        if dense:
            out.write("anomaly\tlat\tlatdeg\tlinename\tlon\tlondeg\tmag\tmicrotesla\tdate time\n")
        else:
            out.write("lat\tlatdeg\tlinename\tlon\tlondeg\tmag\tdate time\n")
        j = 0
        rows = []
        for line in f:
            m = MAG.search(line)
            if not m:
                continue
            t = day_seconds(int(m.group(1)), int(m.group(2)), int(m.group(3))) + int(m.group(4)) * 3600 + \
                int(m.group(5)) * 60 + float(m.group(6))
            while j + 1 < len(times) and times[j + 1] <= t:
                j += 1
            if times[j] == t or j + 1 == len(times):
                lat, lon = lats[j], lons[j]
            else:
                offset, width = t - times[j], times[j + 1] - times[j]
                lat = lats[j] + (lats[j + 1] - lats[j]) * offset / width
                lon = lons[j] + (lons[j + 1] - lons[j]) * offset / width
            field = float(m.group(7))
            if dense:
                rows.append("%.7f\t%.6f\t%.7f\t%s\t%.6f\t%.7f\t%.2f\t%.7f\t %s\n" % (
                    field - 48120, lat, degrees(lat), line_name, lon, degrees(lon), field, field / 1000,
                    time_text(t)))
            else:
                rows.append("%.6f\t%.7f\t%s\t%.6f\t%.7f\t%.2f\t %s\n" % (
                    lat, degrees(lat), line_name, lon, degrees(lon), field, time_text(t)))
            if len(rows) >= 10000:
                out.write("".join(rows))
                rows = []
        out.write("".join(rows))


if __name__ == "__main__":
    main()
