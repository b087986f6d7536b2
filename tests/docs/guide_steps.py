# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Runs the steps of one of the guides' states that need no server, in the states' table's
order: each step's block is run with sh as written, in WORK_DIR, where the FILEs are copied
first (or with --unpack, unpacked), and must succeed.

    guide_steps.py STATE SOURCE_DIR WORK_DIR FILE... [--unpack] [--emulator EMULATOR]

--emulator (qemu-user and its -L SYSROOT, joined by |) stands for the target that the state
names: the archive's own qor-call script runs its program under it, with SYSROOT for /.
"""
import os
import shutil
import sys

import guides
from qortest import arguments, check, finish, run


def main():
    args = arguments(__doc__, ("state", {}), ("source_dir", {}), ("work_dir", {}),
                     ("files", {"nargs": "+"}), ("--unpack", {"action": "store_true"}),
                     ("--emulator", {"default": ""}))
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    for name in args.files:
        if args.unpack:
            shutil.unpack_archive(name, args.work_dir)
        else:
            shutil.copy(name, args.work_dir)
    environment = dict(os.environ)
    if "board" in guides.STATES[args.state].substitutions:
        emulator = args.emulator.split("|")
        environment.update(QOR_CALL_ROOT=emulator[-1], QOR_CALL_EMULATOR=" ".join(emulator))
    for step in guides.STATES[args.state].steps:
        code, where = guides.step(args.source_dir, args.state, step)
        done = run(["sh", "-c", guides.script(code, args.state)], cwd=args.work_dir,
                   env=environment)
        check(done.returncode == 0, "%s: %s" % (where, code.strip().replace("\n", "; ")),
              done.stdout)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
