# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Times the whole suite as a newcomer meets it: script/test in a fresh clone of this
checkout's HEAD, then again in that clone with nothing changed, then in a second fresh clone
in another folder. The compiler cache and the analysis's memory start empty, in the work
folder, as on a machine that never built qor. script/bench runs the bootstrap first, so that
the runs find everything installed, as a second script/test does.

For each run it prints the time of each phase (bootstrap, builds, tests), each preset's
configure and build, the processor time of the whole run (user and system, of every process
of it that ended and was waited for), the build tree's size on disk after it (each file
counted once, however many links it has), and the tests' time by preset and by label: the seconds that CTest measured, and by
label CTest's own processor seconds (a test's time by the processors that it reserves). These
are figures of this machine at this moment; compare them with figures taken in the same
sitting.

Usage: script/bench --suite [--cpus LIST] [--commit REV] [--work DIR]
                           [--runs fresh,again,elsewhere] [-- SCRIPT_TEST_ARGUMENTS...]
  --cpus LIST  pins every run to these processors, as taskset -c takes them ("0,1" for a
             machine of two), which nproc and so script/test then count
  --commit REV clones that commit of this checkout's rather than HEAD, for figures of before
             and after a change taken in one sitting
  --work DIR where the clones and the caches go (default: a new temporary folder, removed
             after; a given one is kept)
  --runs     which runs, in this order (default: all three)
  -- ...     narrows each script/test as its arguments do (the figures are then that part's)
"""

import argparse
import collections
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PHASE = re.compile(r"^== (?:(\S+): configure and build|tests)")
LABEL = re.compile(r"^(\w+)\s+=\s+([0-9.]+) sec\*proc \((\d+) tests?\)")


def run_suite(clone, cpus, caches, narrowed):
    """One script/test in `clone`: its status, each phase's seconds, each preset's build's
    seconds, its processor seconds, and CTest's label summary."""
    command = ["script/test"] + narrowed
    if cpus:
        command = ["taskset", "-c", cpus] + command
    environment = dict(os.environ, CCACHE_DIR=os.path.join(caches, "ccache"),
                       QOR_TIDY_MEMORY=os.path.join(caches, "clang-tidy"))
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    marks = [("bootstrap", start)]
    builds = []
    labels = {}
    with subprocess.Popen(command, cwd=clone, env=environment, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, errors="replace") as process:
        for line in process.stdout:
            sys.stdout.write(line)
            phase = PHASE.match(line)
            if phase:
                now = time.monotonic()
                name = "tests" if phase.group(1) is None else "builds"
                if marks[-1][0] != name:
                    marks.append((name, now))
                if builds:
                    builds[-1][1] = now - builds[-1][1]
                if phase.group(1) is not None:
                    builds.append([phase.group(1), now])
            label = LABEL.match(line)
            if label:
                labels[label.group(1)] = (float(label.group(2)), int(label.group(3)))
        status = process.wait()
    end = time.monotonic()
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    phases = collections.OrderedDict()
    for (name, at), (_, until) in zip(marks, marks[1:] + [("end", end)]):
        phases[name] = until - at
    phases["whole"] = end - start
    if builds and builds[-1][1] > start:
        # The last build ran until the tests began, or until the end.
        builds[-1][1] = marks[-1][1] - builds[-1][1] if marks[-1][0] == "tests" else \
            end - builds[-1][1]
    processor = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return status, phases, builds, processor, labels


def by_preset(clone):
    """The tests' seconds and count by preset, from the run's JUnit report."""
    seconds = collections.Counter()
    counts = collections.Counter()
    report = os.path.join(clone, "build", "all", "junit.xml")
    if not os.path.exists(report):
        return seconds, counts
    for case in ET.parse(report).getroot().iter("testcase"):
        preset = case.get("name", "").split("/", 1)[0]
        seconds[preset] += float(case.get("time") or 0)
        counts[preset] += 1
    return seconds, counts


def tree_size(folder):
    """The bytes on disk under `folder`, each file counted once, as du counts them."""
    seen = set()
    total = 0
    for root, folders, files in os.walk(folder):
        for name in folders + files:
            try:
                status = os.lstat(os.path.join(root, name))
            except OSError:
                continue
            if (status.st_dev, status.st_ino) not in seen:
                seen.add((status.st_dev, status.st_ino))
                total += status.st_blocks * 512
    return total


def minutes(seconds):
    return "%d min %02d s" % divmod(round(seconds), 60)


def show(name, cpus, status, phases, builds, processor, size, labels, presets):
    print("\n== %s, on %s: %s" % (name, "processors %s" % cpus if cpus else
                                  "every processor (%d)" % os.cpu_count(),
                                  "green" if status == 0 else "exit status %d" % status))
    for phase, seconds in phases.items():
        print("  %-10s %s" % (phase, minutes(seconds)))
    print("  builds by preset (configure and build):")
    for preset, seconds in builds:
        print("    %-14s %s" % (preset, minutes(seconds)))
    print("  processor time of the whole run: %s" % minutes(processor))
    print("  build tree after the run: {:,} MB".format(round(size / 1e6)))
    seconds, counts = presets
    print("  tests by preset (seconds that CTest measured, tests):")
    for preset, total in seconds.most_common():
        print("    %-14s %7.0f  %5d" % (preset, total, counts[preset]))
    print("  tests by label (CTest's processor seconds, tests):")
    for label, (total, count) in sorted(labels.items(), key=lambda item: -item[1][0]):
        print("    %-14s %7.0f  %5d" % (label, total, count))


def main():
    parser = argparse.ArgumentParser(usage=argparse.SUPPRESS, description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cpus", default="")
    parser.add_argument("--commit", default="HEAD")
    parser.add_argument("--work")
    parser.add_argument("--runs", default="fresh,again,elsewhere")
    parser.add_argument("narrowed", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    narrowed = args.narrowed[1:] if args.narrowed[:1] == ["--"] else args.narrowed
    runs = args.runs.split(",")
    if not runs or any(run not in ("fresh", "again", "elsewhere") for run in runs):
        parser.error("--runs takes fresh, again and elsewhere")
    if args.cpus and not re.fullmatch(r"[0-9]+(-[0-9]+)?(,[0-9]+(-[0-9]+)?)*", args.cpus):
        parser.error("--cpus takes a list of processors, as taskset -c does")
    commit = subprocess.run(["git", "-C", SOURCE, "rev-parse", "--verify",
                             args.commit + "^{commit}"],
                            capture_output=True, text=True, check=False).stdout.strip()
    if not commit:
        parser.error("--commit: %s is no commit of %s" % (args.commit, SOURCE))
    work = args.work or tempfile.mkdtemp(prefix="qor-bench-suite-")
    os.makedirs(work, exist_ok=True)
    clones = {"fresh": os.path.join(work, "a clone"), "elsewhere": os.path.join(work, "another")}
    clones["again"] = clones["fresh"]
    results = []
    try:
        for run in runs:
            clone = clones[run]
            if run != "again":
                shutil.rmtree(clone, ignore_errors=True)
                subprocess.run(["git", "clone", "--quiet", "--no-checkout", SOURCE, clone],
                               check=True)
                subprocess.run(["git", "-C", clone, "checkout", "--quiet", "--detach", commit],
                               check=True)
            status, phases, builds, processor, labels = run_suite(clone, args.cpus, work,
                                                                  narrowed)
            results.append((run, status, phases, builds, processor,
                            tree_size(os.path.join(clone, "build")), labels, by_preset(clone)))
    finally:
        print("\n# script/test of %s, %s, on %s" % (commit[:7], time.strftime("%Y-%m-%d %H:%M"),
                                                    os.uname().nodename))
        for run, status, phases, builds, processor, size, labels, presets in results:
            show(run, args.cpus, status, phases, builds, processor, size, labels, presets)
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    return 0 if results and all(result[1] == 0 for result in results) else 1


if __name__ == "__main__":
    sys.exit(main())
