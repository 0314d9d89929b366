/*
 * Wraps DCMTK's data model for the rest of the program. TDcmElement builds one element and keeps
 * it until Insert hands it to an item, and TDcmItem reads, writes and walks the elements of
 * whatever DcmItem item() exposes. TDcmDataSet owns a DcmDataset along with the transfer syntax it
 * is built for. Element walks and character-set text walks go depth-first through sequences, and
 * pixel data can be re-encoded with the lossless RLE and JPEG-LS codecs, registered once per
 * process. TDcmFileFormat writes a data set by lending it to a DcmFileFormat and taking it back;
 * LoadFile and LoadFileHead read files into new data sets.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Condition.h"
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcitem.h"
#include "dcmtk/dcmdata/dcrledrg.h"
#include "dcmtk/dcmdata/dcrleerg.h"
#include "dcmtk/dcmdata/dcrlerp.h"
#include "dcmtk/dcmdata/dcxfer.h"
#include "dcmtk/dcmjpls/djdecode.h"
#include "dcmtk/dcmjpls/djencode.h"
#include "dcmtk/dcmjpls/djrparam.h"
#include "dcmtk/dcmdata/dcostrmf.h"
#include "dcmtk/dcmdata/dcsequen.h"
#include "dcmtk/dcmdata/dcvrpn.h"
#include "dcmtk/dcmdata/dcvrobow.h"
#include "dcmtk/dcmdata/dcxfer.h"

namespace qh::toolkit {

namespace {

// Converts the toolkit's tag key to DCMTK's by group and element.
DcmTagKey keyOf(TDcmTagKey key) { return DcmTagKey(key.group, key.element); }

// Returned wherever a TDcmElement holds no element, either because construction failed or because
// release already handed it on.
TOFCondition notAnElement() {
  return MakeCondition(EC_IllegalCall, "element already handed to a data set");
}

}  // namespace

// --- TDcmElement ---

TDcmElement::TDcmElement(std::uint16_t group, std::uint16_t element) {
  // If DCMTK cannot make an element for the tag, element_ is left unset and the Put and
  // CreateUint8Array calls fail on it.
  DcmElement* created = nullptr;
  if (DcmItem::newDicomElement(created, DcmTag(group, element)).good()) element_ = created;
}

// Deletes the element only while it is still owned; after release element_ is null and the delete
// does nothing.
TDcmElement::~TDcmElement() { delete element_; }

TOFCondition TDcmElement::PutString(const std::string& bytes) {
  if (element_ == nullptr) return notAnElement();
  return MakeCondition(element_->putString(bytes.c_str(), static_cast<Uint32>(bytes.size())), "PutString");
}

TOFCondition TDcmElement::PutUint16(std::uint16_t value) {
  if (element_ == nullptr) return notAnElement();
  return MakeCondition(element_->putUint16(value), "PutUint16");
}

TOFCondition TDcmElement::PutUint32(std::uint32_t value) {
  if (element_ == nullptr) return notAnElement();
  return MakeCondition(element_->putUint32(value), "PutUint32");
}

TOFCondition TDcmElement::PutUint8Array2(const std::uint8_t* bytes, std::size_t count) {
  if (element_ == nullptr) return notAnElement();
  return MakeCondition(element_->putUint8Array(bytes, static_cast<unsigned long>(count)), "PutUint8Array");
}

std::uint8_t* TDcmElement::CreateUint8Array(std::size_t count) {
  // The count must fit the Uint32 size DCMTK takes; a count that is too large or a failed
  // allocation gives null. The returned buffer belongs to the element and is filled in place by
  // the caller.
  if (element_ == nullptr || count > 0xFFFFFFFEu) return nullptr;
  Uint8* room = nullptr;
  if (element_->createUint8Array(static_cast<Uint32>(count), room).bad()) return nullptr;
  return room;
}

// Hands ownership to the caller; afterwards this object holds nothing and its Put calls fail.
DcmElement* TDcmElement::release() {
  DcmElement* e = element_;
  element_ = nullptr;
  return e;
}

// --- TDcmItem ---

TOFCondition TDcmItem::Insert(std::unique_ptr<TDcmElement> element, bool replace) {
  if (!element) return notAnElement();
  // Ownership leaves the TDcmElement before the insert. On failure, such as the tag being present
  // already with replace false, the element is deleted here because the item did not take it.
  DcmElement* raw = element->release();
  if (raw == nullptr) return notAnElement();
  OFCondition cond = item().insert(raw, replace);
  if (cond.bad()) delete raw;
  return MakeCondition(cond, "Insert");
}

TOFCondition TDcmItem::FindAndGetString(TDcmTagKey key, std::string& value, unsigned position,
                                        bool searchIntoSub) const {
  // Missing tags are ordinary here, so these lookups build the condition directly rather than
  // through MakeCondition and log nothing; value is emptied on failure.
  OFString found;
  OFCondition cond = item().findAndGetOFString(keyOf(key), found, position, searchIntoSub);
  value = cond.good() ? std::string(found.c_str(), found.length()) : std::string();
  return TOFCondition(cond.good(), cond.module(), cond.code(), cond.text());
}

TOFCondition TDcmItem::FindAndGetStringArray(TDcmTagKey key, std::string& value, bool searchIntoSub) const {
  OFString found;
  OFCondition cond = item().findAndGetOFStringArray(keyOf(key), found, searchIntoSub);
  value = cond.good() ? std::string(found.c_str(), found.length()) : std::string();
  return TOFCondition(cond.good(), cond.module(), cond.code(), cond.text());
}

TOFCondition TDcmItem::FindAndGetUint16(TDcmTagKey key, std::uint16_t& value) const {
  Uint16 found = 0;
  OFCondition cond = item().findAndGetUint16(keyOf(key), found);
  // A missing tag gives 0, the starting value of found.
  value = found;
  return TOFCondition(cond.good(), cond.module(), cond.code(), cond.text());
}

TOFCondition TDcmItem::FindAndGetBytes(TDcmTagKey key, std::vector<std::uint8_t>& bytes) const {
  const Uint8* data = nullptr;
  unsigned long count = 0;
  OFCondition cond = item().findAndGetUint8Array(keyOf(key), data, &count);
  // count is used only when the lookup succeeded and returned bytes; otherwise bytes ends up
  // empty.
  bytes.assign(data, data + (cond.good() && data ? count : 0));
  return TOFCondition(cond.good(), cond.module(), cond.code(), cond.text());
}

bool TDcmItem::Contains(TDcmTagKey key) const { return item().tagExists(keyOf(key)); }

// A missing tag is ignored, and the result is not checked.
void TDcmItem::Remove(TDcmTagKey key) { item().findAndDeleteElement(keyOf(key)); }

bool TDcmItem::CanWriteXfer(int newXfer, int oldXfer) const {
  return item().canWriteXfer(static_cast<E_TransferSyntax>(newXfer), static_cast<E_TransferSyntax>(oldXfer));
}

std::unique_ptr<TDcmItem> TDcmItem::StartSeq(std::uint16_t group, std::uint16_t element) {
  // Always makes a fresh sequence holding one empty item, replacing any sequence already under the
  // tag. The returned item points into this item and does not own it. If the insert fails, the
  // sequence is deleted along with its item and null is returned.
  auto* sequence = new DcmSequenceOfItems(DcmTag(group, element));
  auto* first = new DcmItem();
  sequence->insert(first);
  if (item().insert(sequence, true).bad()) {
    delete sequence;
    return nullptr;
  }
  return std::make_unique<TDcmItemRef>(*first);
}

std::unique_ptr<TDcmItem> TDcmItem::AddSeqItem(std::uint16_t group, std::uint16_t element) {
  DcmSequenceOfItems* sequence = nullptr;
  // Reuses the sequence under the tag when there is one, else creates and inserts it; the new item
  // is appended at the end.
  if (item().findAndGetSequence(DcmTagKey(group, element), sequence).bad() || sequence == nullptr) {
    sequence = new DcmSequenceOfItems(DcmTag(group, element));
    if (item().insert(sequence, true).bad()) {
      delete sequence;
      return nullptr;
    }
  }
  auto* added = new DcmItem();
  if (sequence->append(added).bad()) {
    delete added;
    return nullptr;
  }
  return std::make_unique<TDcmItemRef>(*added);
}

void TDcmItem::PutEmptySeq(std::uint16_t group, std::uint16_t element) {
  auto* sequence = new DcmSequenceOfItems(DcmTag(group, element));
  // Replaces any sequence under the tag with an empty one; a failed insert only frees the new
  // sequence.
  if (item().insert(sequence, true).bad()) delete sequence;
}

std::string TElementView::first() const {
  OFString value;
  // DCMTK's getters are not const; a failure leaves value empty, so a missing value reads as an
  // empty string.
  const_cast<DcmElement&>(element_).getOFString(value, 0);
  return std::string(value.c_str(), value.length());
}

std::string TElementView::whole() const {
  OFString value;
  const_cast<DcmElement&>(element_).getOFStringArray(value);
  return std::string(value.c_str(), value.length());
}

namespace {

void visitItem(DcmItem& item, int depth, const std::function<void(const TElementView&)>& visit,
               TDcmTagKey inSequence = {}, int itemIndex = -1) {
  const unsigned long count = item.card();
  // Pre-order: each element is visited before its sequence items. Those items are visited one
  // level deeper, with the sequence's key and the item's index, while top-level elements get depth
  // 0, no sequence and index -1.
  for (unsigned long i = 0; i < count; ++i) {
    DcmElement* element = item.getElement(i);
    if (element == nullptr) continue;
    const DcmTag& tag = element->getTag();
    const TDcmTagKey key {tag.getGroup(), tag.getElement()};
    visit(TElementView(*element, key, depth, inSequence, itemIndex));
    if (element->ident() == EVR_SQ) {
      auto* sequence = static_cast<DcmSequenceOfItems*>(element);
      for (unsigned long k = 0; k < sequence->card(); ++k) {
        visitItem(*sequence->getItem(k), depth + 1, visit, key, static_cast<int>(k));
      }
    }
  }
}

bool isCharacterSetText(DcmEVR vr) {
  switch (vr) {
    // Only these value representations are passed to the text visitors below.
    case EVR_SH: case EVR_LO: case EVR_ST: case EVR_LT: case EVR_PN: case EVR_UC: case EVR_UT: return true;
    default: return false;
  }
}

// Visits the texts the character set governs; `visit` returns false to stop.
bool visitTexts(DcmItem& item, const std::function<bool(DcmElement&)>& visit) {
  for (unsigned long i = 0; i < item.card(); ++i) {
    DcmElement* element = item.getElement(i);
    if (element == nullptr) continue;
    // Sequences are not visited themselves; their items are searched recursively, and a false at
    // any depth ends the whole walk.
    if (element->ident() == EVR_SQ) {
      auto* sequence = static_cast<DcmSequenceOfItems*>(element);
      for (unsigned long k = 0; k < sequence->card(); ++k) {
        if (!visitTexts(*sequence->getItem(k), visit)) return false;
      }
    } else if (isCharacterSetText(element->getTag().getEVR()) && !visit(*element)) {
      return false;
    }
  }
  return true;
}

std::string wholeValue(DcmElement& element) {
  OFString value;
  element.getOFStringArray(value);
  return std::string(value.c_str(), value.length());
}

}  // namespace

void TDcmDataSet::ForEachText(const std::function<void(TDcmTagKey, const std::string&)>& visit) const {
  visitTexts(*dataset_, [&](DcmElement& element) {
    const DcmTag& tag = element.getTag();
    // Each text is passed as the element's whole value, with multiple values joined by
    // backslashes.
    visit(TDcmTagKey {tag.getGroup(), tag.getElement()}, wholeValue(element));
    return true;
  });
}

bool TDcmDataSet::ConvertTexts(
    const std::function<std::optional<std::string>(const std::string&, bool personName)>& convert,
    TDcmTagKey* failedTag) {
  return visitTexts(*dataset_, [&](DcmElement& element) {
    // A null result or a failed putString stops the walk at that element and reports its tag.
    // Elements before it keep their converted values, so a failed call can leave the data set
    // partly converted.
    const auto converted = convert(wholeValue(element), element.getTag().getEVR() == EVR_PN);
    if (converted && element.putString(converted->c_str(), static_cast<Uint32>(converted->size())).good()) {
      return true;
    }
    const DcmTag& tag = element.getTag();
    if (failedTag) *failedTag = TDcmTagKey {tag.getGroup(), tag.getElement()};
    return false;
  });
}

void TDcmItem::ForEachElement(const std::function<void(const TElementView&)>& visit) const {
  visitItem(item(), 0, visit);
}

bool GetNameComponentsFromString(const std::string& name, std::string& family, std::string& given) {
  OFString last, first, middle, prefix, suffix;
  const OFCondition cond =
      DcmPersonName::getNameComponentsFromString(OFString(name.c_str(), name.size()), last, first, middle, prefix, suffix, 0);
  family.assign(last.c_str(), last.length());
  given.assign(first.c_str(), first.length());
  return cond.good();
}

// --- TDcmDataSet ---

// The transfer syntax a data set is built for is kept with it: the code that
// sends it proposes that syntax.
TDcmDataSet::TDcmDataSet(int xfer) : dataset_(std::make_unique<DcmDataset>()), xfer_(xfer) {}

TDcmDataSet::TDcmDataSet(std::unique_ptr<DcmDataset> dataset)
    : dataset_(std::move(dataset)), xfer_(dataset_->getOriginalXfer()) {}

TDcmDataSet::~TDcmDataSet() = default;

DcmItem& TDcmDataSet::item() const { return *dataset_; }

int TDcmDataSet::GetOriginalXfer() const { return xfer_; }

bool IsCompressedXfer(int xfer) {
  // A negative value is never compressed; otherwise the answer is true for encapsulated syntaxes
  // such as JPEG-LS or RLE.
  return xfer >= 0 && DcmXfer(static_cast<E_TransferSyntax>(xfer)).isEncapsulated();
}

namespace {

// DCMTK's lossless codecs, registered once for the process and never taken
// away (another thread may be using them).
void registerCodecs() {
  static std::once_flag once;
  // call_once makes concurrent first callers wait for a single registration.
  std::call_once(once, [] {
    DcmRLEEncoderRegistration::registerCodecs();
    DcmRLEDecoderRegistration::registerCodecs();
    DJLSEncoderRegistration::registerCodecs();
    DJLSDecoderRegistration::registerCodecs();
  });
}

// The transfer syntax a file of the data set is written in.
E_TransferSyntax fileXfer(DcmDataset& dataset) {
  const E_TransferSyntax current = dataset.getCurrentXfer();
  // Encapsulated data keeps its syntax, and anything else is written as implicit VR little endian.
  return IsCompressedXfer(current) ? current : EXS_LittleEndianImplicit;
}

}  // namespace

int TDcmDataSet::GetCurrentXfer() const { return dataset_->getCurrentXfer(); }

TOFCondition TDcmDataSet::ChooseRepresentation(int xfer) {
  registerCodecs();
  const auto syntax = static_cast<E_TransferSyntax>(xfer);
  // Only JPEG-LS lossless and RLE lossless get codec parameters, with JPEG-LS given deviation 0
  // and the lossless process; other syntaxes pass null and use DCMTK's defaults.
  const DJLSRepresentationParameter jpegLsLossless(0, OFTrue);
  const DcmRLERepresentationParameter rle;
  const DcmRepresentationParameter* parameter = syntax == EXS_JPEGLSLossless ? &jpegLsLossless
                                                : syntax == EXS_RLELossless  ? static_cast<const DcmRepresentationParameter*>(&rle)
                                                                             : nullptr;
  OFCondition cond = dataset_->chooseRepresentation(syntax, parameter);
  // chooseRepresentation can succeed while some element still cannot be written in that syntax, so
  // this is checked as well.
  if (cond.good() && !dataset_->canWriteXfer(syntax)) {
    cond = makeOFCondition(OFM_dcmdata, 20, OF_error, "the pixel data cannot be given that transfer syntax");
  }
  // After success only the chosen pixel representation is kept, and the previous encoding is
  // dropped.
  if (cond.good()) dataset_->removeAllButCurrentRepresentations();
  return MakeCondition(cond, "ChooseRepresentation");
}

TOFCondition TDcmDataSet::ConvertToUTF8() { return MakeCondition(dataset_->convertToUTF8(), "ConvertToUTF8"); }

std::uint64_t TDcmDataSet::EncodedLength() const {
  // Measured in implicit VR little endian with explicit lengths, the syntax fileXfer picks for
  // uncompressed data.
  return dataset_->calcElementLength(EXS_LittleEndianImplicit, EET_ExplicitLength);
}

// --- TDcmFileFormat ---

TDcmFileFormat::TDcmFileFormat(TDcmDataSet& dataset) : dataset_(dataset) {}

TDcmFileFormat::~TDcmFileFormat() = default;

TOFCondition TDcmFileFormat::SaveFile(const std::string& fileName) {
  // The file format takes the data set without copying it and gives it back.
  DcmFileFormat file(&dataset_.raw(), OFFalse);
  OFCondition cond = file.saveFile(fileName.c_str(), fileXfer(dataset_.raw()), EET_ExplicitLength, EGL_recalcGL,
                                   EPD_noChange, 0, 0, EWM_fileformat);
  // Taking the data set back before file is destroyed keeps DcmFileFormat's destructor from
  // deleting it, because dataset_ belongs to the caller.
  file.getAndRemoveDataset();
  return MakeCondition(cond, "SaveFile");
}

TOFCondition TDcmFileFormat::SaveToDescriptor(int fd) {
  // An unbuffered stream of our own: every write reaches the descriptor at
  // once, so that its failure shows in the stream's status instead of being
  // lost when the stream is closed.
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  FILE* stream = own >= 0 ? ::fdopen(own, "wb") : nullptr;
  if (stream == nullptr) {
    if (own >= 0) ::close(own);
    return MakeCondition(makeOFCondition(OFM_dcmdata, 19, OF_error, std::strerror(errno)), "SaveToDescriptor");
  }
  std::setvbuf(stream, nullptr, _IONBF, 0);
  DcmFileFormat file(&dataset_.raw(), OFFalse);
  OFCondition cond;
  {
    DcmOutputFileStream out(stream);  // closes the stream when it goes
    cond = out.status();
    // Cleared so that a stale errno from earlier calls is not blamed for a failure here.
    errno = 0;
    if (cond.good()) {
      file.transferInit();
      cond = file.write(out, fileXfer(dataset_.raw()), EET_ExplicitLength, nullptr, EGL_recalcGL, EPD_noChange, 0, 0,
                        0, EWM_fileformat);
      file.transferEnd();
    }
    if (cond.good()) {
      out.flush();
      cond = out.status();
    }
    // The stream's own words for a short write ("premature end of stream")
    // hide the cause, such as a full disk.
    const int err = errno;
    const bool failed = cond.bad() || std::ferror(stream);
    // Three outcomes. A failure with errno set reports strerror of it. A stream error with a good
    // condition reports "write error". A bad condition with errno 0 keeps DCMTK's own text.
    if (failed && (err != 0 || cond.good())) {
      cond = makeOFCondition(OFM_dcmdata, 19, OF_error, err != 0 ? std::strerror(err) : "write error");
    }
  }
  // The data set is taken back only after out has closed the stream.
  file.getAndRemoveDataset();
  return MakeCondition(cond, "SaveToDescriptor");
}

TOFCondition LoadFile(const std::string& fileName, std::unique_ptr<TDcmDataSet>& dataset) {
  DcmFileFormat file;
  OFCondition cond = file.loadFile(fileName.c_str());
  if (cond.good()) {
    // Reads every value now rather than leaving some to be fetched from the file later; this
    // result is not checked. On a failed load dataset is left as it was.
    file.loadAllDataIntoMemory();
    dataset = std::make_unique<TDcmDataSet>(std::unique_ptr<DcmDataset>(file.getAndRemoveDataset()));
  }
  return MakeCondition(cond, "LoadFile");
}

TOFCondition LoadFileHead(const std::string& fileName, std::unique_ptr<TDcmDataSet>& dataset) {
  DcmFileFormat file;
  // Values longer than DCM_MaxReadLength stay in the file and are read only when asked for, so
  // large pixel data is not loaded here.
  OFCondition cond = file.loadFile(fileName.c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength);
  if (cond.good()) dataset = std::make_unique<TDcmDataSet>(std::unique_ptr<DcmDataset>(file.getAndRemoveDataset()));
  return MakeCondition(cond, "LoadFileHead");
}

}  // namespace qh::toolkit
