#!/usr/bin/env python3
"""Times whole sourcefit and arrayfit runs against a general-purpose least-squares peer.

Usage: bench/peer/run_peer_bench.py BUILD_DIR [--sizes 1000,10000,100000,1000000]
           [--records 10000,100000] [--channels 3,10] [--runs 3] [--only sourcefit|arrayfit]

Builds dipole_peer.cpp and array_peer.cpp with -O3 (they need the Debian package libceres-dev, a
benchmark extra of scripts/install-deps.sh: SUITE_BENCH_EXTRAS=1; without it the script says so
and stops with status 0), writes the surveys with make_survey.py and make_array_survey.py into
BUILD_DIR/bench/peer/, then runs, in turn on each survey:
- sourcefit (-Bg 1, and -Bg 1 -Deriv 2), dipole_peer with one residual block per point, and
  dipole_peer with blocks of 1024 points;
- arrayfit (-Ch C), array_peer with one block per point and array_peer with blocks of 1024.
Every figure is the median of the runs: wall seconds, the ratios ours / peer taken run by run,
and the peak resident sizes in MiB (a process started from here cannot read below this script's
own size, about 10 MiB). All answers go to the output files beside the surveys, so that they can
be compared.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
HEADER = "/usr/include/ceres/ceres.h"
BLOCK = ["-block", "1024"]


def build_peer(outdir, name):
    exe = os.path.join(outdir, name)
    sources = [os.path.join(HERE, name + ".cpp"), os.path.join(HERE, "peer_model.h")]
    if os.path.exists(exe) and all(os.path.getmtime(exe) >= os.path.getmtime(s) for s in sources):
        return exe
    cxx = shutil.which("g++") or "c++"
    subprocess.run([cxx, "-O3", "-std=c++17", "-I/usr/include/eigen3", sources[0], "-o", exe,
                    "-lceres", "-lglog", "-lgflags", "-lpthread"], check=True)
    return exe


def run_once(argv, stdin_path, stdout_path):
    """Wall seconds and peak resident bytes of one whole process."""
    with open(stdin_path, "rb") as fin, open(stdout_path, "wb") as fout:
        start = time.monotonic()
        proc = subprocess.Popen(argv, stdin=fin, stdout=fout, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.monotonic() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError("%s failed with status %d" % (argv[0], proc.returncode))
    return wall, usage.ru_maxrss * 1024


def paired(commands, survey, runs):
    """Runs the commands (label, argv, output) in turn, runs times; per command the median wall
    time and peak, and the medians of the first command's time over each other's, run by run."""
    walls = [[] for _ in commands]
    peaks = [[] for _ in commands]
    for _ in range(runs):
        for k, (_, argv, output) in enumerate(commands):
            wall, peak = run_once(argv, survey, output)
            walls[k].append(wall)
            peaks[k].append(peak)
    med = [statistics.median(w) for w in walls]
    mib = [statistics.median(p) / 2**20 for p in peaks]
    ratios = [statistics.median(a / b for a, b in zip(walls[0], walls[k]))
              for k in range(1, len(commands))]
    return med, mib, ratios


def row(cells):
    print("| " + " | ".join(cells) + " |")
    sys.stdout.flush()


def bench_sourcefit(build, outdir, sizes, runs):
    sourcefit = os.path.join(build, "sourcefit", "sourcefit")
    if not os.path.exists(sourcefit):
        print("run_peer_bench: %s is not built" % sourcefit, file=sys.stderr)
        return 1
    peer = build_peer(outdir, "dipole_peer")
    modes = [("-Bg 1", ["-Bg", "1"]), ("-Bg 1 -Deriv 2", ["-Bg", "1", "-Deriv", "2"])]
    row(["points", "options", "sourcefit s", "peer s, per point", "peer s, blocks",
         "ratio, per point", "ratio, blocks", "sourcefit MiB", "peer MiB, per point",
         "peer MiB, blocks"])
    row(["---:", "---"] + ["---:"] * 8)
    for size in sizes:
        survey = os.path.join(outdir, "survey-%d.txt" % size)
        if not os.path.exists(survey):
            subprocess.run([sys.executable, os.path.join(HERE, "make_survey.py"), str(size),
                            survey], check=True)
        points = sum(1 for _ in open(survey)) - 1
        for label, options in modes:
            out = lambda name: os.path.join(outdir, "%s-%d.out" % (name, size))
            med, mib, ratios = paired([
                ("sourcefit", [sourcefit] + options, out("sourcefit")),
                ("peer", [peer], out("peer")),
                ("peer blocks", [peer] + BLOCK, out("peer-blocks"))], survey, runs)
            row([str(points), label] + ["%.3f" % t for t in med] +
                ["%.2f" % r for r in ratios] + ["%.1f" % m for m in mib])
    return 0


def bench_arrayfit(build, outdir, records, channels, runs):
    arrayfit = os.path.join(build, "arrayfit", "arrayfit")
    if not os.path.exists(arrayfit):
        print("run_peer_bench: %s is not built" % arrayfit, file=sys.stderr)
        return 1
    peer = build_peer(outdir, "array_peer")
    row(["records", "channels", "arrayfit s", "peer s, per point", "peer s, blocks",
         "ratio, per point", "ratio, blocks", "arrayfit MiB", "peer MiB, per point",
         "peer MiB, blocks"])
    row(["---:", "---:"] + ["---:"] * 8)
    for count in records:
        for nch in channels:
            survey = os.path.join(outdir, "array-%d-%d.txt" % (count, nch))
            if not os.path.exists(survey):
                subprocess.run([sys.executable, os.path.join(HERE, "make_array_survey.py"),
                                str(count), str(nch), survey], check=True)
            out = lambda name: os.path.join(outdir, "%s-%d-%d.out" % (name, count, nch))
            ch = ["-Ch", str(nch)]
            med, mib, ratios = paired([
                ("arrayfit", [arrayfit] + ch, out("arrayfit")),
                ("peer", [peer] + ch, out("array-peer")),
                ("peer blocks", [peer] + ch + BLOCK, out("array-peer-blocks"))], survey, runs)
            row([str(count), str(nch)] + ["%.3f" % t for t in med] +
                ["%.2f" % r for r in ratios] + ["%.1f" % m for m in mib])
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--sizes", default="1000,10000,100000,1000000")
    parser.add_argument("--records", default="10000,100000")
    parser.add_argument("--channels", default="3,10")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", choices=["sourcefit", "arrayfit"])
    args = parser.parse_args()

    if not os.path.exists(HEADER):
        print("run_peer_bench: libceres-dev is not installed (SUITE_BENCH_EXTRAS=1 "
              "scripts/install-deps.sh installs it); nothing measured")
        return 0
    build = os.path.abspath(args.build)
    outdir = os.path.join(build, "bench", "peer")
    os.makedirs(outdir, exist_ok=True)
    numbers = lambda text: [int(s) for s in text.split(",") if s]
    status = 0
    if args.only != "arrayfit":
        status |= bench_sourcefit(build, outdir, numbers(args.sizes), args.runs)
    if args.only != "sourcefit":
        if args.only is None:
            print()
        status |= bench_arrayfit(build, outdir, numbers(args.records), numbers(args.channels),
                                 args.runs)
    return status


if __name__ == "__main__":
    sys.exit(main())
