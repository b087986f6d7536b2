/* SPDX-FileCopyrightText: 2026 The qor developers
 * SPDX-License-Identifier: MIT */
/* The stand-in that a test library is linked against, for a symbol that the system will not
 * have when the library loads: either the stand-in itself is absent then, or it gave the
 * symbol a version (see elsewhere.map) that the real library of its name lacks. */
char *qor_elsewhere(const char *command);
char *qor_elsewhere(const char *command) { return (char *)command; }
