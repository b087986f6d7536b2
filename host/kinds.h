// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The kinds of failure that a report names, kept from release to release: a machine reads
// them as the document's failure.kind, the document's schema lists them and the checking
// guide says what each means, and the suite holds both to this table.
#pragma once

namespace qor::host::kinds {

// Before any load: what lies at the path.
inline constexpr const char kNotFound[] = "not-found";
inline constexpr const char kUnreadable[] = "unreadable";
inline constexpr const char kFolder[] = "folder";
inline constexpr const char kNotAFile[] = "not-a-file";
inline constexpr const char kNotALibrary[] = "not-a-library";
inline constexpr const char kCutShort[] = "cut-short";
inline constexpr const char kDamaged[] = "damaged";
// Another target's library.
inline constexpr const char kWrongSystem[] = "wrong-system";
inline constexpr const char kWrongBitness[] = "wrong-bitness";
inline constexpr const char kWrongProcessor[] = "wrong-processor";
inline constexpr const char kFloatAbi[] = "float-abi";
// What the system lacks.
inline constexpr const char kGlibcTooOld[] = "glibc-too-old";
inline constexpr const char kWindowsTooOld[] = "windows-too-old";
inline constexpr const char kMissingDependency[] = "missing-dependency";
// The load and the lookup.
inline constexpr const char kNoExport[] = "no-export";
inline constexpr const char kRefused[] = "refused";
// The child that tried it.
inline constexpr const char kCrashed[] = "crashed";
// Ended from outside: the system's out-of-memory killer, or a user.
inline constexpr const char kKilled[] = "killed";
inline constexpr const char kHung[] = "hung";
inline constexpr const char kEnded[] = "ended";
inline constexpr const char kNoChild[] = "no-child";
// The child said what no sound run of it says: a record out of its place, or none where every
// sound run sends one.
inline constexpr const char kUnexpectedRecord[] = "unexpected-record";

}  // namespace qor::host::kinds
