# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""The release's targets, from targets.txt beside this file: TARGETS maps each archive's name,
in the table's order, to its Target; a column that the table gives as - is None."""

import collections
import os

Target = collections.namedtuple("Target", "archive preset loader deb rpm wheel words")


def read(path=os.path.join(os.path.dirname(os.path.abspath(__file__)), "targets.txt")):
    targets = collections.OrderedDict()
    with open(path, encoding="utf-8") as file:
        for line in file:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.split(None, 6)
            fields[-1] = fields[-1].strip()
            target = Target(*[None if f == "-" else f for f in fields])
            targets[target.archive] = target._replace(
                deb=target.deb and tuple(target.deb.split("/")),
                wheel=target.wheel and target.wheel.split(","))
    return targets


TARGETS = read()

