# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""qor-call.exe double-clicked, and started every other way, under Wine.

Explorer starts a double-clicked console program in a new console of its own, whose window
closes when the program ends. The host program double_click.exe does the same on an X server
of this test's own (Xvfb), and reads the window: with no argument, qor-call must check its own
DLL, say "press Enter to close this window", wait, and end once Enter is pressed there. Given
an argument in such a console, it must end on its own. Started from a Unix terminal, where
Wine gives it a console of its own too but one whose window it never shows, it must make its
plain call and end, as from a command prompt. With no console at all (a pipe, as here) the
suite's other tests show the same.

Usage: double_click.py HOST PROGRAM EMULATOR...   (HOST and PROGRAM by their full paths)
Exits 77, reported as skipped, when Xvfb or script(1) is missing (script/bootstrap installs
Xvfb).
"""

import ctypes
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys

from qortest import REST, arguments, finish, require, skip
import qortest


def check(ok, what, output=""):
    qortest.check(ok, what, output, quiet=True)


def die_with_parent():
    """The X server ends with this test, also when CTest kills it at its time limit."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def start_x_server():
    """An Xvfb on a display number that it picks itself, and that number."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                               "-screen", "0", "1024x768x24"], pass_fds=[write_end],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              preexec_fn=die_with_parent)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], 30)
        chunk = os.read(read_end, 16) if ready else b""
        if not chunk:
            server.kill()
            require(False, "Xvfb starts")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def run(command, environment, seconds=150):
    """Its status and output, or None for a status when it ran out of time. Its input is a
    pipe that stays open and empty, so that a program that waits for a key waits until then."""
    silent, held = os.pipe()
    try:
        with subprocess.Popen(command, stdin=silent, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, env=environment) as process:
            os.close(silent)
            try:
                output, _ = process.communicate(timeout=seconds)
                status = process.returncode
            except subprocess.TimeoutExpired:
                process.kill()
                output, _ = process.communicate()
                output += b"\n(still running after %d s)" % seconds
                status = None
    finally:
        os.close(held)
    return status, output.decode("utf-8", "replace")


def windows(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def double_clicked(host, program, emulator):
    """As Explorer starts it: in a console window of its own, with and without an argument."""
    # A desktop of its own on the X server: Wine's first desktop, made when the prefix was,
    # has no display to show a window on. The program by its full path, since a bare name is
    # looked up beside the host program first.
    double_click = emulator + ["explorer", "/desktop=qor-double-click,1024x768",
                               windows(host), windows(program)]
    server, display = start_x_server()
    try:
        environment = dict(os.environ, QOR_WINE_DISPLAY=display)
        status, said = run(double_click, environment)
        check("exit: 0\nprompted: yes\nwaited: yes\n" in said and
              re.search(r"All [0-9]+ checks held", said) is not None,
              "double-clicked, it checks its own DLL, asks for Enter, waits, and ends on Enter",
              said)
        status, said = run(double_click + ["wait=5"], environment)
        check("exit: 0\nprompted: no\n" in said and "Result=5" in said,
              "in a console of its own but given an argument, it ends on its own", said)
    finally:
        server.terminate()
        server.wait()


def from_a_terminal(program, emulator):
    """A terminal of its own, from script(1), with nothing ever typed into it."""
    terminal = shlex.join(emulator + [os.path.basename(program)])
    status, said = run(["script", "-qec", terminal, "/dev/null"], dict(os.environ), 60)
    # What Wine writes to a terminal is laced with its escape sequences.
    said = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", said)
    check(status == 0 and "Result=250" in said and "press Enter" not in said,
          "started from a Unix terminal under Wine, it makes its plain call and ends", said)


def main():
    args = arguments(__doc__, ("host", {}), ("program", {}),
                     ("emulator", {"nargs": REST, "metavar": "EMULATOR"}))
    if not shutil.which("Xvfb") or not shutil.which("script"):
        skip("needs Xvfb and script(1) (script/bootstrap installs Xvfb)")
    program = os.path.abspath(args.program)
    os.chdir(os.path.dirname(program))
    double_clicked(os.path.abspath(args.host), program, args.emulator)
    from_a_terminal(program, args.emulator)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
