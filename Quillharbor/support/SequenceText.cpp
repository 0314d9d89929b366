/*
 * Writes rows as one text, one line per row with tab-separated fields, escaping backslash, tab and
 * line end; decoding reverses it.
 */
#include "SequenceText.h"

namespace qh::support {

std::string EncodeSequenceRows(const SequenceRows& rows) {
  std::string text;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) text += '\n';
    for (std::size_t f = 0; f < rows[r].size(); ++f) {
      if (f > 0) text += '\t';
      for (const char c : rows[r][f]) {
        switch (c) {
          case '\\': text += "\\\\"; break;
          case '\t': text += "\\t"; break;
          case '\n': text += "\\n"; break;
          default: text += c;
        }
      }
    }
  }
  return text;
}

SequenceRows DecodeSequenceRows(const std::string& text) {
  SequenceRows rows;
  if (text.empty()) return rows;
  rows.emplace_back(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      // Each new row starts with one empty field, so "a\tb" gives {"a","b"}.
      rows.emplace_back(1);
    } else if (c == '\t') {
      rows.back().emplace_back();
    } else if (c == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      // Any other escaped character stands for itself, so an escaped backslash becomes one
      // backslash.
      rows.back().back() += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    } else {
      rows.back().back() += c;
    }
  }
  return rows;
}

}  // namespace qh::support
