#include "IniFile.h"

#include <algorithm>
#include <cctype>

namespace qh::settings {

namespace {

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

}  // namespace

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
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
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const auto close = line.find(']');
      const auto name = trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
      current = &ini.sectionFor(name);
      continue;
    }
    const auto eq = line.find('=');
    if (current == nullptr || eq == std::string_view::npos) continue;
    const auto key = trim(line.substr(0, eq));
    if (key.empty()) continue;
    const bool known = std::any_of(current->entries.begin(), current->entries.end(),
                                   [&](const Entry& e) { return sameName(e.key, key); });
    if (!known) current->entries.push_back({std::string(key), std::string(trim(line.substr(eq + 1)))});
  }
  return ini;
}

std::string IniFile::serialize() const {
  std::string out;
  for (const auto& s : sections_) {
    out += '[';
    out += s.name;
    out += "]\r\n";
    for (const auto& e : s.entries) {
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
  for (const auto& s : sections_) {
    if (sameName(s.name, name)) return &s;
  }
  return nullptr;
}

IniFile::Section& IniFile::sectionFor(std::string_view name) {
  for (auto& s : sections_) {
    if (sameName(s.name, name)) return s;
  }
  sections_.push_back({std::string(name), {}});
  return sections_.back();
}

std::optional<std::string> IniFile::value(std::string_view sectionName, std::string_view key) const {
  const Section* s = section(sectionName);
  if (s == nullptr) return std::nullopt;
  for (const auto& e : s->entries) {
    if (sameName(e.key, key)) return e.value;
  }
  return std::nullopt;
}

void IniFile::setValue(std::string_view sectionName, std::string_view key, std::string_view raw) {
  // A line break in a value would end it early and turn the rest into keys of
  // their own; the file has no escape for it, so it becomes a blank.
  std::string value(raw);
  std::replace_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  Section& s = sectionFor(sectionName);
  for (auto& e : s.entries) {
    if (sameName(e.key, key)) {
      e.key = key;
      e.value = value;
      return;
    }
  }
  s.entries.push_back({std::string(key), std::string(value)});
}

}  // namespace qh::settings
