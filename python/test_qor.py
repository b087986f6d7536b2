# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Tests of the Python wrapper against a built library, named by QOR_LIBRARY; the commands
are the cases of the rules' table (tests/support on the module path)."""

import os
import threading
import time
import unittest

import qor
import rules

# The longer waits of the table are the unit tests', which need not wait them.
LONGEST_WAIT = 250


def load():
    return qor.load(os.environ["QOR_LIBRARY"])


# The first 40 bytes of a 32-bit ARM library's ELF header, with its float ABI's flags.
def arm_header(flags):
    return b"\x7fELF\x01\x01\x01" + bytes(11) + b"\x28\x00" + bytes(16) + flags.to_bytes(4, "little")


class FloatAbiTest(unittest.TestCase):
    """The armv7l wheel's hard-float library on each kind of 32-bit ARM system."""

    def test_names_the_soft_float_archive_only_where_the_loader_is_soft_float(self):
        soft, hard = {"/lib/ld-linux.so.3"}, {"/lib/ld-linux-armhf.so.3", "/lib/ld-linux.so.3"}
        cases = [(0x5000400, soft, True), (0x5000400, hard, False), (0x5000200, soft, False),
                 (0x5000400, set(), False)]
        for flags, loaders, refused in cases:
            with self.subTest(flags=hex(flags), loaders=sorted(loaders)):
                problem = qor._float_abi_problem(arm_header(flags), loaders.__contains__)
                self.assertEqual(problem is not None, refused)
                if refused:
                    self.assertIn("hard-float", problem)
                    self.assertIn("linux-armv7-softfp archive", problem)

    def test_leaves_other_libraries_to_the_loader(self):
        header = bytearray(arm_header(0x5000400))
        header[18:20] = b"\x3e\x00"  # x86-64
        self.assertIsNone(qor._float_abi_problem(bytes(header), lambda path: True))


class QorTest(unittest.TestCase):
    def test_waits_at_least_the_time_asked_and_answers_it(self):
        library = load()
        start = time.monotonic()
        self.assertEqual(library.call("wait=50"), "Result=50")
        self.assertGreaterEqual(time.monotonic() - start, 0.050)

    def test_answers_every_rule_of_the_table(self):
        library = load()
        for rule in rules.read():
            if rule.draw is not None or rule.wait > LONGEST_WAIT:
                continue
            with self.subTest(command=rule.source, line=rule.line):
                start = time.monotonic()
                self.assertEqual(library.call(rule.command), rule.answer)
                self.assertGreaterEqual(time.monotonic() - start, rule.wait / 1000)

    def test_takes_text_as_well_as_bytes(self):
        library = load()
        self.assertEqual(library.call(""), "Result=0")
        self.assertEqual(library.call("wait=5"), "Result=5")
        # Text goes as UTF-8, whatever its characters: a character beyond Latin-1 too.
        for text in ("wait=5\u20ac", "wait=\u00e97"):
            with self.subTest(text=text):
                self.assertEqual(library.call(text), library.call(text.encode("utf-8")))

    def test_reports_the_wait_as_a_number(self):
        library = load()
        self.assertEqual(library.wait("wait=-5"), -5)
        self.assertEqual(library.wait(b"k= +7"), 7)

    def test_releases_every_answer_block(self):
        library = load()
        released = []
        real_free = library._free

        def counting_free(pointer):
            released.append(pointer)
            real_free(pointer)

        library._free = counting_free
        for command in ["wait=0", "wait=1", None, "wait=-2147483648"]:
            library.call(command)
        self.assertEqual(len(released), 4)
        self.assertTrue(all(released))

    def test_several_threads_wait_at_the_same_time(self):
        library = load()
        answers = []
        lock = threading.Lock()

        def worker():
            answer = library.call("wait=200")
            with lock:
                answers.append(answer)

        threads = [threading.Thread(target=worker) for _ in range(8)]
        start = time.monotonic()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        elapsed = time.monotonic() - start
        self.assertEqual(answers, ["Result=200"] * 8)
        self.assertGreaterEqual(elapsed, 0.200)
        # One after the other, they would take 1.6 s.
        self.assertLess(elapsed, 1.2)


if __name__ == "__main__":
    unittest.main(verbosity=2)
