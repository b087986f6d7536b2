// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "shared/utf8.h"

namespace qor::host {

std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t* code, bool surrogates) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0U;
  };
  if (at >= text.size()) return 0;
  const unsigned lead = byte(0);
  std::size_t length = 0;
  // The range of the second byte, which rules out the overlong forms, the surrogates and what
  // lies past U+10FFFF; every later byte is a plain continuation.
  unsigned low = 0x80U;
  unsigned high = 0xbfU;
  char32_t value = 0;
  if (lead < 0x80U) {
    length = 1;
    value = lead;
  } else if (lead >= 0xc2U && lead <= 0xdfU) {
    length = 2;
    value = lead & 0x1fU;
  } else if (lead >= 0xe0U && lead <= 0xefU) {
    length = 3;
    value = lead & 0x0fU;
    if (lead == 0xe0U) low = 0xa0U;
    if (lead == 0xedU && !surrogates) high = 0x9fU;
  } else if (lead >= 0xf0U && lead <= 0xf4U) {
    length = 4;
    value = lead & 0x07U;
    if (lead == 0xf0U) low = 0x90U;
    if (lead == 0xf4U) high = 0x8fU;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned next = byte(i);
    if (next < (i == 1 ? low : 0x80U) || next > (i == 1 ? high : 0xbfU)) return 0;
    value = value << 6U | (next & 0x3fU);
  }
  if (code != nullptr) *code = value;
  return length;
}

}  // namespace qor::host
