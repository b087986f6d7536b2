# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Call the qor library from Python.

    import qor
    library = qor.load("build/native/bin/libqor.so")   # or r"C:\\path\\qor.dll"; installed
                                                        # from a wheel, qor.load() alone
    library.call("wait=250")                            # blocks 250 ms, returns "Result=250"
    library.wait("wait=random")                         # returns the wait chosen, as an int

Every answer block the library hands out is copied into a Python string and released at once
with the C runtime's free(), so no call keeps any memory. The call releases the GIL while it
waits: other Python threads keep running, and several may wait at the same time.
"""

import ctypes
import ctypes.util
import os
import sys

__all__ = ["Library", "load"]

_PREFIX = "Result="


def _c_runtime_free():
    """free() of the C runtime whose malloc() the library's answers come from."""
    if sys.platform == "win32":
        runtime = ctypes.cdll.msvcrt  # the MinGW-built DLL allocates from msvcrt.dll
    else:
        runtime = ctypes.CDLL(ctypes.util.find_library("c"))
    free = runtime.free
    free.argtypes = [ctypes.c_void_p]
    free.restype = None
    return free


class Library:
    """A loaded qor library."""

    def __init__(self, path):
        self._library = ctypes.CDLL(os.fspath(path))
        function = self._library.QOR_Function
        function.argtypes = [ctypes.c_char_p]
        # c_void_p, not c_char_p: ctypes would turn the answer into bytes and lose the
        # pointer, and with it the only way to release the block.
        function.restype = ctypes.c_void_p
        self._function = function
        self._free = _c_runtime_free()

    def call(self, command):
        """Waits as `command` says (str, bytes or None) and returns the answer text. A str
        goes as UTF-8: the library reads bytes, and its rules look only at ASCII ones."""
        if isinstance(command, str):
            command = command.encode("utf-8")
        pointer = self._function(command)
        if not pointer:
            raise MemoryError("qor: the library could not allocate its answer")
        try:
            return ctypes.string_at(pointer).decode("ascii")
        finally:
            self._free(pointer)

    def wait(self, command):
        """Like call(), but returns the wait applied, in milliseconds."""
        return int(self.call(command)[len(_PREFIX):])


def _float_abi_problem(header, exists=os.path.exists):
    """Why the 32-bit ARM library whose ELF header is `header` cannot load here, or None: a
    hard-float library on a soft-float system, such as NI Linux Real-Time, told by its loader
    (ld-linux.so.3; a hard-float system has ld-linux-armhf.so.3)."""
    if len(header) < 40 or header[:5] != b"\x7fELF\x01" or header[18:20] != b"\x28\x00":
        return None
    hard_float = int.from_bytes(header[36:40], "little") & 0x400
    soft_system = exists("/lib/ld-linux.so.3") and not exists("/lib/ld-linux-armhf.so.3")
    if not (hard_float and soft_system):
        return None
    return ("qor: this wheel's library is for hard-float ARM Linux (armhf), and this system is "
            "soft-float, as NI Linux Real-Time is; take the library of the qor "
            "linux-armv7-softfp archive instead, and give its path to qor.load()")


def _bundled():
    """The library that a wheel installed beside this module."""
    name = "qor.dll" if sys.platform == "win32" else "libqor.so.1"
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), name)
    if not os.path.exists(path):
        raise OSError("qor: no library beside %s (a wheel installs one); give its path to "
                      "qor.load()" % __file__)
    return path


def load(path=None):
    """Loads the qor library at `path`, or without one, the library that came with this
    package."""
    if path is None:
        path = _bundled()
        with open(path, "rb") as file:
            problem = _float_abi_problem(file.read(52))
        if problem:
            raise OSError(problem)
    return Library(path)
