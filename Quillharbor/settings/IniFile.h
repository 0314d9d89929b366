#pragma once
// The text form of the settings file: "[Section]" lines, "Key=Value" lines,
// CR LF line ends, one empty line after each section. Section and key names
// are matched without regard to letter case (ASCII letters only, whatever the
// locale); values are kept as bytes.
//
// Sections and keys keep the order of the file; each is also found through a
// hash index, so that reading, changing and writing a file of any size cost
// time in proportion to its size, not to its square.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qh::settings {

bool sameName(std::string_view a, std::string_view b);

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const;
};
struct NameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return sameName(a, b); }
};
template <typename T>
using NameMap = std::unordered_map<std::string, T, NameHash, NameEqual>;

class IniFile {
 public:
  struct Entry {
    std::string key;
    std::string value;
  };
  class Section {
   public:
    std::string name;
    const std::vector<Entry>& entries() const { return entries_; }
    const Entry* find(std::string_view key) const;

   private:
    friend class IniFile;
    Entry* find(std::string_view key);
    void add(std::string_view key, std::string_view value);
    bool remove(std::string_view key);
    std::vector<Entry> entries_;
    NameMap<std::size_t> index_;
  };

  // Accepts LF or CR LF, blanks around names and values, "; comment" lines.
  // Lines outside a section and lines without "=" carry nothing and are
  // dropped. Of repeated keys the first counts; repeated sections merge.
  static IniFile parse(std::string_view text);
  std::string serialize() const;

  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  // An existing key keeps its place and takes the writer's spelling; a new key
  // goes to the end of its section, a new section to the end of the file.
  void setValue(std::string_view section, std::string_view key, std::string_view value);
  // The rest of the section keeps its order; false when there was no such key.
  bool removeValue(std::string_view section, std::string_view key);

  const Section* section(std::string_view name) const;
  const std::vector<Section>& sections() const { return sections_; }

 private:
  Section& sectionFor(std::string_view name);
  std::vector<Section> sections_;
  NameMap<std::size_t> index_;
};

}  // namespace qh::settings
