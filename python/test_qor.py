# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Tests of the Python wrapper against a built library, named by QOR_LIBRARY."""

import os
import threading
import time
import unittest

import qor


def load():
    return qor.load(os.environ["QOR_LIBRARY"])


class QorTest(unittest.TestCase):
    def test_waits_at_least_the_time_asked_and_answers_it(self):
        library = load()
        start = time.monotonic()
        self.assertEqual(library.call("wait=50"), "Result=50")
        self.assertGreaterEqual(time.monotonic() - start, 0.050)

    def test_commands_that_name_no_wait_answer_zero(self):
        library = load()
        for command in [None, "", b"", "250", "=5", "wait=", "k=abc", "x=random=3", "k" * 198 + "=5"]:
            with self.subTest(command=command):
                self.assertEqual(library.call(command), "Result=0")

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
    unittest.main()
