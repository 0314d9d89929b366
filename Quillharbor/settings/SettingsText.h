#pragma once
// The settings file's bytes as text. Editors on other systems save the file
// with a byte order mark, as UTF-8 or UTF-16; the rest of the program sees
// the text as 8-bit bytes (UTF-8 where the file was Unicode) and writes it
// back in the form it was found in.
//
// A file is settings text unless one of these holds; then it is refused, so
// that nobody overwrites what could not be read:
// - it has a UTF-8 byte order mark and the rest is not valid UTF-8;
// - it has a UTF-16 byte order mark (little or big endian) and the rest is
//   not whole UTF-16 (an odd number of bytes, a lone surrogate);
// - it holds a NUL or another control character than tab, line feed,
//   form feed, carriage return and escape: a binary file, or UTF-16 without
//   a byte order mark;
// - it is larger than any settings file (kMaxSettingsFileBytes).
// Without a byte order mark the bytes are taken as they are: a file in a
// legacy 8-bit code page is as valid as a UTF-8 one.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qh::settings {

constexpr std::size_t kMaxSettingsFileBytes = 64u << 20;

enum class TextEncoding { Bytes, Utf8Bom, Utf16Le, Utf16Be };

struct SettingsText {
  std::string text;  // without the byte order mark; UTF-8 when the file was UTF-16
  TextEncoding encoding = TextEncoding::Bytes;
};

// Nothing, with the reason in `error`, for bytes that are not settings text.
std::optional<SettingsText> decodeSettingsText(std::string_view bytes, std::string* error);
// The file's bytes for `text` in `encoding`; bytes that are not UTF-8 become
// U+FFFD in UTF-16.
std::string encodeSettingsText(std::string_view text, TextEncoding encoding);

// A file read without following it into anything but a regular file: a
// folder, a device or a pipe under the file's name is a failed read, not a
// hang and not an exception.
struct FileBytes {
  enum class State { Missing, Read, Failed };
  State state = State::Missing;
  std::string bytes;
  std::string error;  // when Failed: the file's name and the reason
};
FileBytes readFileBytes(const std::filesystem::path& file);

// The settings file's decoded text, for readers outside the store (start-up,
// command-line tools): a missing file is an empty text; nothing, with the
// reason in `error`, when the file cannot be read (a folder in its place, no
// permission) or is not settings text. Never throws for what is on the disk.
std::optional<std::string> ReadSettingsText(const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace qh::settings
