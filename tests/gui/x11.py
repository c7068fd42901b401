"""Small X11 helpers for the GUI tests: find a window, read its geometry, and close it the
way a window manager does (WM_DELETE_WINDOW), which xdotool 3.2016 cannot do."""
import ctypes
import ctypes.util
import os
import subprocess
import time

_x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
_x.XOpenDisplay.restype = ctypes.c_void_p
_x.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x.XInternAtom.restype = ctypes.c_ulong
_x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_x.XFlush.argtypes = [ctypes.c_void_p]
_x.XCloseDisplay.argtypes = [ctypes.c_void_p]


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


def close_window(window_id):
    display = _x.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open display")
    try:
        event = _Event()
        event.client.type = 33  # ClientMessage
        event.client.window = window_id
        event.client.message_type = _x.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = _x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        _x.XSendEvent(display, window_id, 0, 0, ctypes.byref(event))
        _x.XFlush(display)
    finally:
        _x.XCloseDisplay(display)


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True,
                          text=True).stdout


def _alive(pid):
    """Whether the process runs: not gone, and not a zombie waiting for its parent."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def wait_for_window(name, pid=None, timeout=60.0):
    """The id of the first visible window titled exactly name."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"],
                               capture_output=True, text=True).stdout.split()
        if found:
            return int(found[0])
        if pid is not None and not _alive(pid):
            raise RuntimeError("the program exited before its window appeared")
        time.sleep(0.05)
    raise TimeoutError(f"no window named {name}")


def wait_for_program_window(proc, name="korvane", timeout=60.0):
    """The window of the program started as proc (stderr a pipe). When none appears, the
    program is stopped and the failure says where its threads were and what it wrote."""
    try:
        return wait_for_window(name, proc.pid, timeout)
    except RuntimeError:
        _, err = proc.communicate()
        raise RuntimeError(f"the program exited ({proc.returncode}) before its window appeared; "
                           f"stderr {err!r}")
    except TimeoutError:
        threads = []
        for task in sorted(os.listdir(f"/proc/{proc.pid}/task")):
            try:
                with open(f"/proc/{proc.pid}/task/{task}/stat") as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
                with open(f"/proc/{proc.pid}/task/{task}/wchan") as f:
                    threads.append(f"{task}:{state}:{f.read()}")
            except OSError:
                pass
        proc.kill()
        _, err = proc.communicate()
        raise TimeoutError(f"no window named {name}; threads {threads}; stderr {err!r}")


def wait_until(condition, timeout):
    """Whether condition() came true within timeout seconds, asked every 0.1 s."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return condition()


def geometry(window_id):
    """(x, y, width, height) of the window."""
    values = {}
    for line in xdotool("getwindowgeometry", "--shell", window_id).splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value)
    return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]


def screenshot(window_id, path):
    subprocess.run(["import", "-window", str(window_id), str(path)], check=True)


_resource_display = None


def set_resources(text):
    """Sets the X resources that programs read at start (RESOURCE_MANAGER on the root window);
    None removes them. The connection stays open for the rest of the run: Xvfb resets, and
    forgets them, when its last client leaves."""
    global _resource_display
    if _resource_display is None:
        _resource_display = _x.XOpenDisplay(None)
        if not _resource_display:
            raise RuntimeError("cannot open display")
    display = _resource_display
    _x.XDefaultRootWindow.restype = ctypes.c_ulong
    _x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    root = _x.XDefaultRootWindow(display)
    atom = _x.XInternAtom(display, b"RESOURCE_MANAGER", 0)
    if text is None:
        _x.XDeleteProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
        _x.XDeleteProperty(display, root, atom)
        # The connection stays open: were it the last, Xvfb would reset while the next program
        # connects, and that program may then never show its window.
        _x.XFlush(display)
    else:
        data = text.encode()
        _x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                       ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_char_p, ctypes.c_int]
        _x.XChangeProperty(display, root, atom, 31, 8, 0, data, len(data))  # XA_STRING
        _x.XFlush(display)


def read_text(window_id, box, languages="eng", threshold=None):
    """The text that Tesseract reads in box (x, y, width, height) of the window: light text on
    a dark ground, so the crop is inverted and enlarged first. threshold (a percentage) makes
    everything darker than it ground, for white text over a coloured fill such as the bar's."""
    x, y, width, height = box
    shot = subprocess.run(["import", "-window", str(window_id), "png:-"], check=True,
                          capture_output=True).stdout
    levels = ["-threshold", f"{threshold}%"] if threshold is not None else []
    page = subprocess.run(["convert", "png:-", "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                           "-colorspace", "Gray", "-negate", *levels, "-resize", "300%", "png:-"],
                          input=shot, check=True, capture_output=True).stdout
    return subprocess.run(["tesseract", "stdin", "stdout", "-l", languages, "--psm", "6"],
                          input=page, check=True, capture_output=True).stdout.decode()


def find_word(window_id, box, word, languages="eng"):
    """Where Tesseract reads word in box (x, y, width, height) of the window (as a word, or the
    start of one that runs into the next): the centre of its first match in window
    coordinates, or None."""
    x, y, width, height = box
    shot = subprocess.run(["import", "-window", str(window_id), "png:-"], check=True,
                          capture_output=True).stdout
    page = subprocess.run(["convert", "png:-", "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                           "-colorspace", "Gray", "-negate", "-resize", "300%", "png:-"],
                          input=shot, check=True, capture_output=True).stdout
    table = subprocess.run(["tesseract", "stdin", "stdout", "-l", languages, "--psm", "6", "tsv"],
                           input=page, check=True, capture_output=True).stdout.decode()
    for row in table.splitlines()[1:]:
        fields = row.split("\t")
        if len(fields) == 12 and fields[11].strip().startswith(word):
            left, top, w, h = (int(v) for v in fields[6:10])
            return (x + (left + w // 2) // 3, y + (top + h // 2) // 3)
    return None
