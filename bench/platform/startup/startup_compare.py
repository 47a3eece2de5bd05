#!/usr/bin/env python3
"""The client's start beside a bare Qt window that paints the same accent
button and line of Chinese text (bench_startup_bare), measured in one run:
the two are started in turn, RUNS times each (the first of each pair
alternates), and the medians of start to first painted frame and of resident
memory at that frame are printed with the ratio of the client to the bare
window.

    bench/platform/startup/startup_compare.py [--runs N] [--settle S] [--build DIR]

Runs under its own `xvfb-run` when DISPLAY is not set. The client starts with
a fresh, empty LOCALAPPDATA, so it shows the sign-in screen over the demo
list, as on a first start. Each start is timed by tools/xshot/startup_probe.py.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(ROOT, "tools", "xshot"))
from startup_probe import probe, screen_reader  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__)
    parser.add_argument("--runs", type=int, default=10, help="starts of each program (default 10)")
    parser.add_argument("--settle", type=float, default=0.3,
                        help="seconds each program stays up after its first frame (default 0.3)")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder (default build/)")
    args = parser.parse_args()

    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24", sys.executable] + sys.argv)

    programs = {
        "client": os.path.join(args.build, "app", "VeltraIM"),
        "bare": os.path.join(args.build, "bench", "platform", "startup", "bench_startup_bare"),
    }
    for name, path in programs.items():
        if not os.access(path, os.X_OK):
            raise SystemExit("startup_compare: no %s at %s (build first)" % (name, path))

    # The machine's load beside the medians: a busy machine stretches both.
    load_before = os.getloadavg()[0]
    data = tempfile.mkdtemp(prefix="veltra-startup-")
    env = dict(os.environ, LOCALAPPDATA=data)
    reader = screen_reader()
    times = {name: [] for name in programs}
    memory = {name: [] for name in programs}
    try:
        for run in range(args.runs):
            order = list(programs) if run % 2 == 0 else list(reversed(programs))
            for name in order:
                # Each client start is a first start: nothing stored from the last.
                shutil.rmtree(data, ignore_errors=True)
                os.makedirs(data)
                ms, rss, _ = probe([programs[name]], args.settle, env, reader)
                times[name].append(ms)
                memory[name].append(rss / 1024)
                print("run %2d %-6s %6.0f ms %5.1f MiB" % (run + 1, name, ms, rss / 1024), flush=True)
    finally:
        shutil.rmtree(data, ignore_errors=True)

    median = {name: statistics.median(times[name]) for name in programs}
    mem = {name: statistics.median(memory[name]) for name in programs}
    print()
    for name in programs:
        print("%-6s first frame median %6.0f ms (min %.0f, max %.0f), resident %5.1f MiB"
              % (name, median[name], min(times[name]), max(times[name]), mem[name]))
    print("client / bare: %.2f× time, %.2f× memory (medians of %d alternating runs)"
          % (median["client"] / median["bare"], mem["client"] / mem["bare"], args.runs))
    print("load average (1 min): %.1f before, %.1f after, on %d CPUs" % (load_before, os.getloadavg()[0], os.cpu_count()))


if __name__ == "__main__":
    main()
