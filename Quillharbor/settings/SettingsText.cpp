/*
 * Turns the settings file's bytes into text the store can use, and back again. readFileBytes reads
 * at most kMaxSettingsFileBytes from a regular file. decodeSettingsText strips a byte order mark,
 * converts UTF-16 to UTF-8 and refuses bytes that are not text, and encodeSettingsText rebuilds
 * the bytes in the encoding that decoding reported. ReadSettingsText chains the read and the
 * decode for callers outside the store. Refusals report their reason through an optional error
 * string; none of these functions throws for bad content.
 */
#include "SettingsText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace qh::settings {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
// Stands in for each byte that is not valid UTF-8 when text is written out as UTF-16.
constexpr char32_t kReplacement = 0xFFFD;

// Returns false, so a bool check can refuse and report in one statement; a null error only drops
// the message.
bool refuse(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// Expects a value no higher than U+10FFFF, as nextUtf8 and utf16ToUtf8 give it. Example: U+00E9
// takes the two-byte branch, 0xC0|3 and 0x80|0x29, which gives C3 A9.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code point starting at `pos`, and how many bytes it takes; nothing for
// a malformed sequence (overlong forms, surrogates and values beyond U+10FFFF
// included), which then takes one byte.
std::optional<char32_t> nextUtf8(std::string_view s, std::size_t pos, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t more = 0;
  char32_t c = 0;
  char32_t least = 0;
  // The lead's low bits start the value, and `least` is the smallest value this length may hold,
  // so an overlong form such as C0 80 (value 0 in two bytes) fails the range check below.
  if ((lead & 0xE0) == 0xC0) {
    more = 1, c = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2, c = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    more = 3, c = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  // The `more` bytes after the lead must lie inside the string; a sequence cut off by the end is
  // malformed and takes one byte.
  if (pos + more >= s.size()) return std::nullopt;
  for (std::size_t i = 1; i <= more; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (byte(pos + i) & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  length = more + 1;
  return c;
}

std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool littleEndian, std::string* error) {
  if (bytes.size() % 2 != 0) {
    refuse(error, "UTF-16 with an odd number of bytes");
    return std::nullopt;
  }
  const auto unit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return littleEndian ? (b << 8 | a) : (a << 8 | b);
  };
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t c = unit(i);
    // A high surrogate followed by a low one forms one code point. D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600, and the extra i += 2 skips the second unit.
    if (c >= 0xD800 && c <= 0xDBFF && i + 2 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate outside such a pair refuses the whole text; i + 2 adds the byte order mark, so
      // the offset counts the file's bytes.
      refuse(error, "UTF-16 with a lone surrogate at byte " + std::to_string(i + 2));
      return std::nullopt;
    }
    appendUtf8(out, c);
  }
  return out;
}

// `offset`: where `s` starts in the file, for the message.
bool validUtf8(std::string_view s, std::size_t offset, std::string* error) {
  // nextUtf8 sets length to at least 1, so the loop moves by whole sequences and never stalls.
  for (std::size_t pos = 0, length = 0; pos < s.size(); pos += length) {
    if (!nextUtf8(s, pos, length)) return refuse(error, "not valid UTF-8 at byte " + std::to_string(offset + pos));
  }
  return true;
}

// Text files hold no control characters but these; anything else means the
// bytes are not what an editor writes.
bool allowedControl(unsigned char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == 0x1B; }

bool plainText(std::string_view text, std::string* error) {
  int line = 1;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') ++line;
    // Bytes from 0x20 up pass, including DEL and every byte with the high bit set, so 8-bit code
    // pages stay text. The line count rises before the check, so the message names the bad byte's
    // own line.
    if (c >= 0x20 || allowedControl(c)) continue;
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", c);
    return refuse(error, std::string("line ") + std::to_string(line) + " holds the control character " + code +
                             (c == 0 ? " (NUL)" : "") + ": not a text file");
  }
  return true;
}

void appendUtf16(std::string& out, char32_t c, bool littleEndian) {
  auto put = [&](char32_t unit) {
    const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
    if (littleEndian) out += lo, out += hi;
    else out += hi, out += lo;
  };
  // Above the basic plane the value becomes a surrogate pair. For U+1F600, subtracting 0x10000
  // leaves 0xF600, which gives the units D800+0x3D and DC00+0x200.
  if (c >= 0x10000) {
    c -= 0x10000;
    put(0xD800 + (c >> 10));
    put(0xDC00 + (c & 0x3FF));
  } else {
    put(c);
  }
}

}  // namespace

std::optional<SettingsText> decodeSettingsText(std::string_view bytes, std::string* error) {
  // The limit is checked here as well, because the bytes need not come from readFileBytes.
  if (bytes.size() > kMaxSettingsFileBytes) {
    refuse(error, std::to_string(bytes.size()) + " bytes, larger than any settings file");
    return std::nullopt;
  }
  SettingsText result;
  std::string why;
  if (bytes.starts_with(kUtf8Bom)) {
    result.encoding = TextEncoding::Utf8Bom;
    bytes.remove_prefix(kUtf8Bom.size());
    // Message offsets start after the mark, so they count the file's bytes.
    if (!validUtf8(bytes, kUtf8Bom.size(), &why)) {
      refuse(error, "marked as UTF-8 but " + why);
      return std::nullopt;
    }
    result.text = bytes;
  } else if (bytes.starts_with(kUtf16LeBom) || bytes.starts_with(kUtf16BeBom)) {
    const bool little = bytes.starts_with(kUtf16LeBom);
    result.encoding = little ? TextEncoding::Utf16Le : TextEncoding::Utf16Be;
    auto text = utf16ToUtf8(bytes.substr(2), little, &why);
    if (!text) {
      refuse(error, "marked as " + std::string(little ? "UTF-16LE" : "UTF-16BE") + " but " + why);
      return std::nullopt;
    }
    result.text = std::move(*text);
  } else {
    // Without a mark the bytes are kept as they are and the encoding stays Bytes, so a write gives
    // back the same bytes.
    result.text = bytes;
  }
  // The check runs on the decoded text, so UTF-16 content is checked after conversion. UTF-16
  // without a mark fails here on the zero bytes of its ASCII characters.
  if (!plainText(result.text, error)) return std::nullopt;
  return result;
}

std::string encodeSettingsText(std::string_view text, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Bytes:
      return std::string(text);
    case TextEncoding::Utf8Bom:
      return std::string(kUtf8Bom) + std::string(text);
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be: {
      const bool little = encoding == TextEncoding::Utf16Le;
      std::string out(little ? kUtf16LeBom : kUtf16BeBom);
      out.reserve(2 + text.size() * 2);
      for (std::size_t pos = 0, length = 0; pos < text.size(); pos += length) {
        // Each malformed byte moves on by one and becomes one U+FFFD. Text decoded from a UTF-16
        // file is valid UTF-8, so it goes back to the same code units.
        appendUtf16(out, nextUtf8(text, pos, length).value_or(kReplacement), little);
      }
      return out;
    }
  }
  // Reached only for a value outside the four enumerators; the text then goes out unchanged.
  return std::string(text);
}

FileBytes readFileBytes(const std::filesystem::path& file) {
  FileBytes result;
  auto failed = [&](const std::string& why) {
    result.state = FileBytes::State::Failed;
    result.bytes.clear();
    result.error = file.string() + ": " + why;
    return result;
  };
  // Without O_NONBLOCK a pipe under the file's name would hold the program
  // until somebody writes into it.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    // A missing file is not an error: the result stays Missing, with no bytes.
    if (errno == ENOENT) return result;
    return failed(std::strerror(errno));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer {fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failed(std::strerror(errno));
  // open with O_RDONLY can succeed on a folder, so the type is checked on the open descriptor.
  if (S_ISDIR(st.st_mode)) return failed("a folder, not a settings file");
  if (!S_ISREG(st.st_mode)) return failed("not a regular file");
  // A file that is already too large is refused before any byte is read.
  if (static_cast<std::uint64_t>(st.st_size) > kMaxSettingsFileBytes) {
    return failed(std::to_string(st.st_size) + " bytes, larger than any settings file");
  }
  result.bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried, not reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(std::strerror(errno));
    if (n == 0) break;
    result.bytes.append(buffer, static_cast<std::size_t>(n));
    // A file that grows while it is read must not make the read endless.
    if (result.bytes.size() > kMaxSettingsFileBytes) return failed("larger than any settings file");
  }
  result.state = FileBytes::State::Read;
  return result;
}

std::optional<std::string> ReadSettingsText(const std::filesystem::path& file, std::string* error) {
  FileBytes bytes = readFileBytes(file);
  // A missing file reads as the empty text, not as an error.
  if (bytes.state == FileBytes::State::Missing) return std::string();
  if (bytes.state == FileBytes::State::Failed) {
    refuse(error, bytes.error);
    return std::nullopt;
  }
  std::string why;
  auto text = decodeSettingsText(bytes.bytes, &why);
  if (!text) {
    // The decode reason gets the file's name, as readFileBytes already adds for its own errors.
    refuse(error, file.string() + ": " + why);
    return std::nullopt;
  }
  return std::move(text->text);
}

}  // namespace qh::settings
