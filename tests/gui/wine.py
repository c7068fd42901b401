"""Helpers for driving korvane.exe under Wine: Windows paths of Linux files, and the Windows
processes that are running."""
import os
import subprocess

WINE = os.environ.get("KORVANE_WINE", "wine")


def windows_path(path):
    """The path as a program under Wine sees it: Wine maps the Linux root to drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def processes_with(text):
    """Linux ids of the processes whose command line holds text. A Windows process under Wine
    is a Linux process whose command line is its Windows one, so this is quick enough to
    poll; wine_processes() is the slow, authoritative list."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command_line = f.read().decode(errors="replace")
        except OSError:
            continue
        if text in command_line:
            found.append(int(entry))
    return found


def wine_processes():
    """Executable names of the processes that the Wine server knows of."""
    listing = subprocess.run([os.path.join(os.path.dirname(WINE), "winedbg")
                              if os.path.isabs(WINE) else "winedbg", "--command", "info proc"],
                             capture_output=True, text=True, errors="replace", timeout=60).stdout
    names = []
    for line in listing.splitlines():
        quote = line.find("'")
        if quote >= 0:
            names.append(line[quote + 1:line.rfind("'")])
    return names


def unexpected_crash(stderr):
    """A crash report on the program's standard error, other than Wine 8's own at exit: its
    xinput DLL, which GLFW loads and frees again in glfwTerminate, leaves a thread running that
    now and then executes the unloaded code ("page fault on execute access")."""
    return [line for line in stderr.decode(errors="replace").splitlines()
            if "Unhandled" in line and "page fault on execute access" not in line]
