// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The rules' table as GoogleTest parameters: each case named by its line in rules.txt, which
// stays the same from run to run, and printed as the table writes it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>

#include "command/rules.h"

namespace qor {

inline void PrintTo(const CommandRule& rule, std::ostream* os) {
  *os << rule.source << " (rules.txt:" << rule.line << ": " << rule.rule << ")";
}

namespace testing {

inline std::string RuleName(const ::testing::TestParamInfo<CommandRule>& info) {
  return "line_" + std::to_string(info.param.line);
}

// The number that the answer reports, which is what SelectWait gave.
inline std::int32_t AnsweredWait(const CommandRule& rule) {
  return static_cast<std::int32_t>(std::strtol(rule.answer + 7, nullptr, 10));
}

}  // namespace testing
}  // namespace qor
