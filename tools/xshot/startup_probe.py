#!/usr/bin/env python3
"""Measures a program's start on an X display (Xvfb): the time from starting
the process until its first frame is on the screen, and its resident memory.

    tools/xshot/startup_probe.py PROGRAM [--settle SECONDS]   (DISPLAY must be set)

"On the screen" means the window is mapped and its pixels are no longer the
blank the X server gives a new window: the display is read until it holds the
sign-in button's accent colour. The display is read in this process through
libX11 (a few milliseconds a look), or with `xwd` where libX11 cannot be
loaded. Resident memory (VmRSS) is read at the first frame and again after
--settle seconds. bench/platform/startup/startup_compare.py uses probe() to set the
client beside a bare Qt window.
"""
import ctypes
import ctypes.util
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xshot import mask_shift, xwd_pixels  # noqa: E402

ACCENT = (0x07, 0xC1, 0x60)


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as the colour masks.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class _Xlib:
    """The root window read with XGetImage, and a search for one colour in it."""
    ZPIXMAP = 2

    def __init__(self):
        path = ctypes.util.find_library("X11")
        if not path:
            raise OSError("no libX11")
        x = ctypes.CDLL(path)
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        self.x = x
        self.display = x.XOpenDisplay(None)
        if not self.display:
            raise OSError("cannot open the display")
        self.root = x.XDefaultRootWindow(self.display)
        self.width = x.XDisplayWidth(self.display, 0)
        self.height = x.XDisplayHeight(self.display, 0)
        self.pattern = None

    def has_colour(self, rgb):
        image = self.x.XGetImage(self.display, self.root, 0, 0, self.width, self.height, 0xFFFFFFFF, self.ZPIXMAP)
        if not image:
            return False
        try:
            im = image.contents
            step = im.bits_per_pixel // 8
            if step not in (3, 4):
                raise SystemExit("startup_probe: unsupported display depth (%d bits per pixel)" % im.bits_per_pixel)
            v = 0
            for channel, mask in zip(rgb, (im.red_mask, im.green_mask, im.blue_mask)):
                v |= (channel << mask_shift(mask)) & mask
            pattern = v.to_bytes(4, "little" if im.byte_order == 0 else "big")
            pattern = pattern[:3] if im.byte_order == 0 else pattern[1:]
            data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            at = data.find(pattern)
            while at >= 0:
                if (at % im.bytes_per_line) % step == 0:
                    return True
                at = data.find(pattern, at + 1)
            return False
        finally:
            self.x.XDestroyImage(image)


def _xwd_has_colour(rgb):
    data = subprocess.run(["xwd", "-silent", "-root"], capture_output=True).stdout
    if len(data) < 100:
        return False
    width, height, pixel = xwd_pixels(data)
    # Sample a coarse grid: the accent-coloured sign-in button is large.
    return any(pixel(x, y) == rgb for y in range(0, height, 8) for x in range(0, width, 8))


def screen_reader():
    """A function that tells whether the display shows a colour."""
    try:
        return _Xlib().has_colour
    except OSError:
        return _xwd_has_colour


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def probe(command, settle=2.0, env=None, has_colour=None):
    """Starts the command and returns (ms to the first frame, KiB resident then, KiB after settle s)."""
    has_colour = has_colour or screen_reader()
    if has_colour(ACCENT):
        raise SystemExit("startup_probe: the accent colour is on the display before the start")
    start = time.monotonic()
    # In a session of its own, the program is scheduled as a group of its own
    # (the kernel's autogroups), as a program started from the desktop is:
    # sharing the probe's session, it would share one CPU share with the
    # probe's loop below and with the display, and a busy machine would charge
    # it the probe's work in proportion to its own.
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                            start_new_session=True)
    try:
        while not has_colour(ACCENT):
            if proc.poll() is not None:
                raise SystemExit("startup_probe: %s ended with %d" % (command[0], proc.returncode))
            if time.monotonic() - start > 30:
                raise SystemExit("startup_probe: no frame within 30 s")
        first_frame = (time.monotonic() - start) * 1000
        rss_first = rss_kib(proc.pid)
        time.sleep(settle)
        rss_settled = rss_kib(proc.pid)
        return first_frame, rss_first, rss_settled
    finally:
        proc.terminate()
        proc.wait()
        # The window must be gone before the next look at the display.
        deadline = time.monotonic() + 5
        while has_colour(ACCENT) and time.monotonic() < deadline:
            time.sleep(0.01)


def main(argv):
    if len(argv) < 2:
        raise SystemExit(__doc__)
    settle = float(argv[3]) if len(argv) >= 4 and argv[2] == "--settle" else 2.0
    first_frame, rss_first, rss_settled = probe([argv[1]], settle)
    print("first frame %.0f ms, resident %d MiB at first frame, %d MiB after %.0f s"
          % (first_frame, rss_first // 1024, rss_settled // 1024, settle))


if __name__ == "__main__":
    main(sys.argv)
