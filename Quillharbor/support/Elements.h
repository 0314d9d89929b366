#pragma once
// Writing and reading single elements of a data set. Writes replace an
// element with the same tag; their conditions are not checked.

#include <cstdint>
#include <string>

namespace qh::toolkit { class TDcmDataSet; }

namespace qh::support {

// The text's bytes as they are.
void PutAnsiElement(toolkit::TDcmDataSet& dataSet, std::uint16_t group, std::uint16_t element,
                    const std::string& text);
// A text that is UTF-8.
void PutUtf8Element(toolkit::TDcmDataSet& dataSet, std::uint16_t group, std::uint16_t element,
                    const std::string& utf8);
void PutUint16Element(toolkit::TDcmDataSet& dataSet, std::uint16_t group, std::uint16_t element,
                      std::uint16_t value);
void PutUint32Element(toolkit::TDcmDataSet& dataSet, std::uint16_t group, std::uint16_t element,
                      std::uint32_t value);
void PutBytesElement(toolkit::TDcmDataSet& dataSet, std::uint16_t group, std::uint16_t element,
                     std::size_t count, const std::uint8_t* bytes);

// The first value (at most 1024 bytes), or empty when missing.
std::string GetStringElement(const toolkit::TDcmDataSet& dataSet, std::uint16_t group, std::uint16_t element,
                             bool searchIntoSub = false);
// Every value, separated by backslashes (at most 1024 bytes), or empty.
std::string GetStringArrayElement(const toolkit::TDcmDataSet& dataSet, std::uint16_t group,
                                  std::uint16_t element, bool searchIntoSub = false);

}  // namespace qh::support
