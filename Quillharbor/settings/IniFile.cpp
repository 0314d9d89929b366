/*
 * Parses the settings text into sections and entries, which are kept in vectors in file order.
 * Each vector has a case-insensitive hash index from name to position. sameName and NameHash fold
 * only ASCII letters, so any two names that sameName calls equal also hash alike, which the
 * NameMap lookups rely on. Section::remove renumbers the positions after the removed one, and
 * setValue blanks unwritable characters before it stores a value.
 */
#include "IniFile.h"

#include <algorithm>
#include <cstdint>

namespace qh::settings {

namespace {

// Only spaces and tabs are trimmed. A line of nothing but blanks becomes empty and is skipped by
// parse.
std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Control characters the settings text refuses (SettingsText.h) would make
// the file unreadable the next time, and a line break would end a value early
// and turn the rest into keys of their own: the file has no escape for
// either, so they become blanks.
bool unwritable(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  return c < 0x20 && c != '\t' && c != 0x1B;
}

}  // namespace

// The length check comes first, so std::equal never reads past the end of b.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

std::size_t NameHash::operator()(std::string_view name) const {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (const char c : name) {
    // Each byte is lowered before it is mixed in, so "Key" and "KEY" give the same hash, as
    // NameEqual requires.
    h ^= static_cast<unsigned char>(asciiLower(c));
    h *= 1099511628211ull;
  }
  return static_cast<std::size_t>(h);
}

const IniFile::Entry* IniFile::Section::find(std::string_view key) const {
  const auto it = index_.find(key);
  // The pointer stays valid only until the next add or remove on this section, because either one
  // can move the entries.
  return it == index_.end() ? nullptr : &entries_[it->second];
}

IniFile::Entry* IniFile::Section::find(std::string_view key) {
  const auto it = index_.find(key);
  return it == index_.end() ? nullptr : &entries_[it->second];
}

void IniFile::Section::add(std::string_view key, std::string_view value) {
  // The caller must make sure the key is absent: emplace keeps an existing index entry, which
  // would then point at the wrong entry.
  index_.emplace(std::string(key), entries_.size());
  entries_.push_back({std::string(key), std::string(value)});
}

bool IniFile::Section::remove(std::string_view key) {
  const auto it = index_.find(key);
  if (it == index_.end()) return false;
  const std::size_t gone = it->second;
  index_.erase(it);
  // Erasing shifts later entries down by one, so every position above the removed one drops by
  // one. Removing position 1 of four turns positions 2 and 3 into 1 and 2.
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(gone));
  for (auto& [name, position] : index_) {
    if (position > gone) --position;
  }
  return true;
}

IniFile IniFile::parse(std::string_view text) {
  IniFile ini;
  Section* current = nullptr;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // The CR is removed before trim, so a CR LF file gives the same names and values as an LF
    // file.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // A name may hold "]" itself (a TLS section named after a destination
      // "PACS [main]"): a header that ends in "]" ends there.
      const auto close = line.back() == ']' ? line.size() - 1 : line.find(']');
      const auto name = trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
      current = &ini.sectionFor(name);
      continue;
    }
    const auto eq = line.find('=');
    // Lines that come before the first header are dropped.
    if (current == nullptr || eq == std::string_view::npos) continue;
    const auto key = trim(line.substr(0, eq));
    if (key.empty()) continue;
    // A repeated key is skipped, so the first value wins.
    if (current->find(key) == nullptr) current->add(key, trim(line.substr(eq + 1)));
  }
  return ini;
}

std::string IniFile::serialize() const {
  std::size_t size = 0;
  for (const auto& s : sections_) {
    // The 6 covers "[", "]", the CR LF after the header and the empty CR LF line. The 3 in the
    // next line covers "=" and CR LF.
    size += s.name.size() + 6;
    for (const auto& e : s.entries_) size += e.key.size() + e.value.size() + 3;
  }
  std::string out;
  out.reserve(size);
  for (const auto& s : sections_) {
    out += '[';
    out += s.name;
    out += "]\r\n";
    for (const auto& e : s.entries_) {
      out += e.key;
      out += '=';
      out += e.value;
      out += "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

const IniFile::Section* IniFile::section(std::string_view name) const {
  const auto it = index_.find(name);
  return it == index_.end() ? nullptr : &sections_[it->second];
}

IniFile::Section& IniFile::sectionFor(std::string_view name) {
  if (const auto it = index_.find(name); it != index_.end()) return sections_[it->second];
  index_.emplace(std::string(name), sections_.size());
  sections_.emplace_back();
  sections_.back().name = name;
  return sections_.back();
}

std::optional<std::string> IniFile::value(std::string_view sectionName, std::string_view key) const {
  const Section* s = section(sectionName);
  if (s == nullptr) return std::nullopt;
  if (const Entry* e = s->find(key)) return e->value;
  return std::nullopt;
}

void IniFile::setValue(std::string_view sectionName, std::string_view key, std::string_view raw) {
  std::string value(raw);
  std::replace_if(value.begin(), value.end(), unwritable, ' ');
  Section& s = sectionFor(sectionName);
  if (Entry* e = s.find(key)) {
    // The writer's spelling replaces the stored key name. The index keeps its old spelling, which
    // still matches because lookups ignore case.
    e->key = key;
    e->value = std::move(value);
    return;
  }
  s.add(key, value);
}

bool IniFile::removeValue(std::string_view sectionName, std::string_view key) {
  const auto it = index_.find(sectionName);
  // Unlike setValue, this never creates a missing section; it simply returns false.
  return it != index_.end() && sections_[it->second].remove(key);
}

}  // namespace qh::settings
