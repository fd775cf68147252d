#!/usr/bin/env python3
"""Times whole sourcefit runs against a general-purpose least-squares peer on the same surveys.

Usage: bench/peer/run_peer_bench.py BUILD_DIR [--sizes 1000,10000,100000,1000000] [--runs 3]

Builds dipole_peer.cpp (it needs the Debian package libceres-dev, a benchmark extra of
scripts/install-deps.sh: SUITE_BENCH_EXTRAS=1; without it the script says so and stops with
status 0), writes the surveys with make_survey.py into BUILD_DIR/bench/peer/, then runs
sourcefit (-Bg 1, and -Bg 1 -Deriv 2) and the peer in turn on each survey. Every figure is the
median of the runs: wall seconds, the ratio sourcefit / peer taken run by run, and both peak
resident sizes in MiB (a process started from here cannot read below this script's own size,
about 10 MiB). Both answers go to the output files
beside the surveys, so that they can be compared.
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


def build_peer(outdir):
    exe = os.path.join(outdir, "dipole_peer")
    src = os.path.join(HERE, "dipole_peer.cpp")
    if os.path.exists(exe) and os.path.getmtime(exe) >= os.path.getmtime(src):
        return exe
    cxx = shutil.which("g++") or "c++"
    subprocess.run([cxx, "-O2", "-std=c++17", "-I/usr/include/eigen3", src, "-o", exe,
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--sizes", default="1000,10000,100000,1000000")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    if not os.path.exists(HEADER):
        print("run_peer_bench: libceres-dev is not installed (SUITE_BENCH_EXTRAS=1 "
              "scripts/install-deps.sh installs it); nothing measured")
        return 0
    sourcefit = os.path.join(os.path.abspath(args.build), "sourcefit", "sourcefit")
    if not os.path.exists(sourcefit):
        print("run_peer_bench: %s is not built" % sourcefit, file=sys.stderr)
        return 1
    outdir = os.path.join(os.path.abspath(args.build), "bench", "peer")
    os.makedirs(outdir, exist_ok=True)
    peer = build_peer(outdir)

    modes = [("-Bg 1", ["-Bg", "1"]), ("-Bg 1 -Deriv 2", ["-Bg", "1", "-Deriv", "2"])]
    print("| points | options | sourcefit s | peer s | ratio | sourcefit MiB | peer MiB |")
    print("| ---: | --- | ---: | ---: | ---: | ---: | ---: |")
    for size in [int(s) for s in args.sizes.split(",")]:
        survey = os.path.join(outdir, "survey-%d.txt" % size)
        if not os.path.exists(survey):
            subprocess.run([sys.executable, os.path.join(HERE, "make_survey.py"), str(size),
                            survey], check=True)
        points = sum(1 for _ in open(survey)) - 1
        for label, options in modes:
            ours, theirs, ratios, peaks, peerPeaks = [], [], [], [], []
            for _ in range(args.runs):
                a, peak = run_once([sourcefit] + options, survey,
                                   os.path.join(outdir, "sourcefit-%d.out" % size))
                b, peerPeak = run_once([peer], survey,
                                       os.path.join(outdir, "peer-%d.out" % size))
                ours.append(a)
                theirs.append(b)
                ratios.append(a / b)
                peaks.append(peak)
                peerPeaks.append(peerPeak)
            print("| %d | %s | %.3f | %.3f | %.2f | %.1f | %.1f |" % (
                points, label, statistics.median(ours), statistics.median(theirs),
                statistics.median(ratios), statistics.median(peaks) / 2**20,
                statistics.median(peerPeaks) / 2**20))
            sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
