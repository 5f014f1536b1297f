#!/usr/bin/python3
# Times one start of a desktop program on an X server, as a user sees it:
# from the spawn to the moment its main window maps, and to the moment the
# window shows drawn content. Prints "map_ms drawn_ms", then stops the
# program (SIGTERM, SIGKILL after 10 s).
#
#   DISPLAY=:14 bench/x_start_timer.py [--timeout S] [--cpu] -- COMMAND [ARGS...]
#
# --cpu adds a third figure, cpu_ms: the processor time the program (all its
# threads, not its children) had used when its drawn content showed, which a
# busy machine moves much less than the wall times.
#
# The main window is the first top-level window at least 400 x 300 px that
# maps (with a window manager: its frame). Drawn content: the first poll of
# the screen inside that window (inset by the frame's title bar and borders)
# that shows at least 6 distinct colours, sampled on 24 one-pixel rows; a
# window that has not drawn yet shows one flat colour (the root or the
# frame's backing). The screen is polled as fast as XGetImage allows (a few
# milliseconds on Xvfb).
#
# Only libX11 through ctypes: nothing to install beyond the X client library
# every Qt program here already uses.
import ctypes
import ctypes.util
import os
import select
import signal
import subprocess
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong


class XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("event", Window), ("window", Window),
                ("override_redirect", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", XMapEvent), ("pad", ctypes.c_long * 24)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p), ("root", Window),
                ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImageFuncs(ctypes.Structure):
    _fields_ = [("create_image", ctypes.c_void_p),
                ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)),
                ("get_pixel", ctypes.c_void_p), ("put_pixel", ctypes.c_void_p),
                ("sub_image", ctypes.c_void_p), ("add_pixel", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("f", XImageFuncs)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, Window, ctypes.c_long]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF
# The client area inside a window manager's frame: below its title bar,
# inside its borders (a frameless window loses a few pixels of its edge).
INSET_TOP, INSET_SIDE = 32, 8
MIN_COLOURS = 6
STRIPS = 24


def ms_since(t0):
    return (time.monotonic() - t0) * 1000.0


def distinct_colours(dpy, root, x, y, w, h):
    # Rows one pixel high, spread over the window, every 13th pixel of each:
    # a whole-window XGetImage moves megabytes per poll and holds up the X
    # server while the program draws, which delays what is being measured.
    seen = set()
    for k in range(STRIPS):
        image = x11.XGetImage(dpy, root, x, y + (h - 1) * k // (STRIPS - 1), w, 1,
                              ALL_PLANES, Z_PIXMAP)
        if not image:
            continue
        try:
            img = image.contents
            raw = ctypes.string_at(img.data, img.bytes_per_line)
            seen.update(memoryview(raw).cast("I")[0:img.width:13])
        finally:
            image.contents.f.destroy_image(ctypes.cast(image, ctypes.c_void_p))
        if len(seen) >= MIN_COLOURS:
            break
    return len(seen)


def process_cpu_ms(pid):
    # utime and stime of /proc/PID/stat: every thread of the process, ended
    # ones too, in clock ticks. The name field may hold spaces: split after it.
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")


def main(argv):
    timeout = 60.0
    with_cpu = False
    usage = "usage: x_start_timer.py [--timeout S] [--cpu] -- COMMAND [ARGS...]"
    if "--" not in argv:
        sys.exit(usage)
    split = argv.index("--")
    opts, command = argv[:split], argv[split + 1:]
    while opts:
        if opts[0] == "--timeout" and len(opts) >= 2:
            timeout = float(opts[1])
            opts = opts[2:]
        elif opts[0] == "--cpu":
            with_cpu = True
            opts = opts[1:]
        else:
            sys.exit(usage)
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("cannot open the X display " + os.environ.get("DISPLAY", "(DISPLAY unset)"))
    root = x11.XDefaultRootWindow(dpy)
    screen_w, screen_h = x11.XDisplayWidth(dpy, 0), x11.XDisplayHeight(dpy, 0)
    x11.XSelectInput(dpy, root, SUBSTRUCTURE_NOTIFY_MASK)
    x11.XSync(dpy, 0)
    fd = x11.XConnectionNumber(dpy)

    t0 = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    map_ms = drawn_ms = None
    region = None
    event = XEvent()
    try:
        while map_ms is None:
            if ms_since(t0) > timeout * 1000:
                sys.exit("no window mapped within %.0f s" % timeout)
            if child.poll() is not None:
                sys.exit("the program ended with status %d before its window mapped"
                         % child.returncode)
            if x11.XPending(dpy) == 0:
                select.select([fd], [], [], 0.05)
                continue
            x11.XNextEvent(dpy, ctypes.byref(event))
            if event.type != MAP_NOTIFY or event.xmap.event != root:
                continue
            attrs = XWindowAttributes()
            if not x11.XGetWindowAttributes(dpy, event.xmap.window, ctypes.byref(attrs)):
                continue
            if attrs.override_redirect or attrs.width < 400 or attrs.height < 300:
                continue
            map_ms = ms_since(t0)
            x = max(attrs.x, 0) + INSET_SIDE
            y = max(attrs.y, 0) + INSET_TOP
            region = (x, y, min(attrs.width, screen_w - x) - 2 * INSET_SIDE,
                      min(attrs.height, screen_h - y) - INSET_TOP - INSET_SIDE)
        while drawn_ms is None:
            if ms_since(t0) > timeout * 1000:
                sys.exit("the window drew nothing within %.0f s" % timeout)
            if distinct_colours(dpy, root, *region) >= MIN_COLOURS:
                drawn_ms = ms_since(t0)
                cpu_ms = process_cpu_ms(child.pid)
            else:
                time.sleep(0.002)  # leave the X server and the program their CPU
        if with_cpu:
            print("%.1f %.1f %.1f" % (map_ms, drawn_ms, cpu_ms))
        else:
            print("%.1f %.1f" % (map_ms, drawn_ms))
    finally:
        if child.poll() is None:
            child.send_signal(signal.SIGTERM)
            try:
                child.wait(timeout=10)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()


if __name__ == "__main__":
    main(sys.argv[1:])
