/*
 * Wraps access to single elements of a TDcmDataSet behind one call per value type. Each Put
 * function builds a fresh TDcmElement for the group and element, fills it with one typed Put call
 * and moves it into the data set through Insert with true as the second argument. The two Get
 * functions differ only in the toolkit lookup they use, and both cut what they find to kMaxRead
 * bytes with substr.
 */
#include "Elements.h"

#include "toolkit/OrvaneDicom.h"

namespace qh::support {

using toolkit::TDcmElement;

namespace {
constexpr std::size_t kMaxRead = 1024;
}

void PutAnsiElement(toolkit::TDcmDataSet& dataSet, std::uint16_t group, std::uint16_t element,
                    const std::string& text) {
  auto e = std::make_unique<TDcmElement>(group, element);
  e->PutString(text);
  dataSet.Insert(std::move(e), true);
}

void PutUtf8Element(toolkit::TDcmDataSet& dataSet, std::uint16_t group, std::uint16_t element,
                    const std::string& utf8) {
  // UTF-8 text needs no conversion here: its bytes go in through PutAnsiElement unchanged.
  PutAnsiElement(dataSet, group, element, utf8);
}

void PutUint16Element(toolkit::TDcmDataSet& dataSet, std::uint16_t group, std::uint16_t element,
                      std::uint16_t value) {
  auto e = std::make_unique<TDcmElement>(group, element);
  e->PutUint16(value);
  dataSet.Insert(std::move(e), true);
}

void PutUint32Element(toolkit::TDcmDataSet& dataSet, std::uint16_t group, std::uint16_t element,
                      std::uint32_t value) {
  auto e = std::make_unique<TDcmElement>(group, element);
  e->PutUint32(value);
  dataSet.Insert(std::move(e), true);
}

void PutBytesElement(toolkit::TDcmDataSet& dataSet, std::uint16_t group, std::uint16_t element,
                     std::size_t count, const std::uint8_t* bytes) {
  auto e = std::make_unique<TDcmElement>(group, element);
  e->PutUint8Array2(bytes, count);
  dataSet.Insert(std::move(e), true);
}

std::string GetStringElement(const toolkit::TDcmDataSet& dataSet, std::uint16_t group, std::uint16_t element,
                             bool searchIntoSub) {
  std::string value;
  dataSet.FindAndGetString({group, element}, value, 0, searchIntoSub);
  // substr starts at 0, so an empty or short value comes back whole.
  return value.substr(0, kMaxRead);
}

std::string GetStringArrayElement(const toolkit::TDcmDataSet& dataSet, std::uint16_t group,
                                  std::uint16_t element, bool searchIntoSub) {
  std::string value;
  dataSet.FindAndGetStringArray({group, element}, value, searchIntoSub);
  return value.substr(0, kMaxRead);
}

}  // namespace qh::support
