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
