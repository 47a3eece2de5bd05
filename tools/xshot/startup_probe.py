#!/usr/bin/env python3
"""Measures the client's start on an X display (Xvfb): the time from starting
the process until its first frame is on the screen, and its resident memory.

    tools/xshot/startup_probe.py CLIENT [--settle SECONDS]   (DISPLAY must be set)

"On the screen" means the window is mapped and its pixels are no longer the
blank the X server gives a new window: the display is read with `xwd` until
the window's area holds the sign-in button's accent colour. Resident memory
(VmRSS) is read after the first frame and again after --settle seconds.
"""
import subprocess
import sys
import time

from xshot import xwd_pixels

ACCENT = (0x07, 0xC1, 0x60)


def window_has_accent():
    data = subprocess.run(["xwd", "-silent", "-root"], capture_output=True).stdout
    if len(data) < 100:
        return False
    width, height, pixel = xwd_pixels(data)
    # Sample a coarse grid: the accent-coloured sign-in button is large.
    return any(pixel(x, y) == ACCENT for y in range(0, height, 8) for x in range(0, width, 8))


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def main(argv):
    if len(argv) < 2:
        raise SystemExit(__doc__)
    settle = float(argv[3]) if len(argv) >= 4 and argv[2] == "--settle" else 2.0
    start = time.monotonic()
    proc = subprocess.Popen([argv[1]], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not window_has_accent():
            if proc.poll() is not None:
                raise SystemExit("startup_probe: the client ended with %d" % proc.returncode)
            if time.monotonic() - start > 30:
                raise SystemExit("startup_probe: no frame within 30 s")
        first_frame = time.monotonic() - start
        rss_first = rss_kib(proc.pid)
        time.sleep(settle)
        rss_settled = rss_kib(proc.pid)
        print("first frame %.0f ms, resident %d MiB at first frame, %d MiB after %.0f s"
              % (first_frame * 1000, rss_first // 1024, rss_settled // 1024, settle))
    finally:
        proc.terminate()
        proc.wait()


if __name__ == "__main__":
    main(sys.argv)
