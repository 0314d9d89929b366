#pragma once
// The text form of the settings file: "[Section]" lines, "Key=Value" lines,
// CR LF line ends, one empty line after each section. Section and key names
// are matched without regard to letter case; values are kept as bytes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qh::settings {

bool sameName(std::string_view a, std::string_view b);

class IniFile {
 public:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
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

  const Section* section(std::string_view name) const;
  const std::vector<Section>& sections() const { return sections_; }

 private:
  Section& sectionFor(std::string_view name);
  std::vector<Section> sections_;
};

}  // namespace qh::settings
