#pragma once
// The items of a short sequence from a worklist answer (codes, referenced
// studies, an issuer) kept as one text among the values a document is built
// from: one line per item, its fields separated by tabs. The fields keep
// the peer's bytes; tabs, line ends and backslashes inside them are escaped,
// so any bytes come back as they went in.

#include <string>
#include <vector>

namespace qh::support {

using SequenceRows = std::vector<std::vector<std::string>>;

std::string EncodeSequenceRows(const SequenceRows& rows);
SequenceRows DecodeSequenceRows(const std::string& text);

}  // namespace qh::support
