#pragma once
// Our thin layer over the DICOM toolkit (DCMTK). Callers see only these
// classes; no DCMTK header leaks out of this folder. Every object is owned
// by RAII; every toolkit condition becomes a TOFCondition in one place
// (Condition.cpp), which also logs the failures.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TlsConfig.h"

class DcmDataset;
class DcmElement;
class DcmTLSTransportLayer;
class DcmItem;
struct T_ASC_Association;
struct T_ASC_Network;
struct T_ASC_Parameters;

namespace qh::toolkit {

// Transfer syntax ids of the toolkit.
inline constexpr int kXferUnknown = -1;
inline constexpr int kXferImplicitLittleEndian = 0;
inline constexpr int kXferExplicitLittleEndian = 2;
inline constexpr int kXferRleLossless = 22;
inline constexpr int kXferJpegLsLossless = 24;
// Whether the transfer syntax compresses the pixel data (encapsulated).
bool IsCompressedXfer(int xfer);

class TOFCondition {
 public:
  // Codes that callers tell apart.
  static constexpr unsigned kNormal = 0;
  static constexpr unsigned kPeerAborted = 791;           // peer aborted, or never connected
  static constexpr unsigned kPeerRequestedRelease = 793;

  TOFCondition() = default;  // a good condition
  TOFCondition(bool good, unsigned module, unsigned code, std::string text)
      : good_(good), module_(module), code_(code), text_(std::move(text)) {}

  bool Good() const { return good_; }
  bool Bad() const { return !good_; }
  unsigned Code() const { return code_; }
  unsigned Module() const { return module_; }
  const std::string& Text() const { return text_; }

 private:
  bool good_ = true;
  unsigned module_ = 0;
  unsigned code_ = 0;
  std::string text_ = "Normal";
};

struct TDcmTagKey {
  std::uint16_t group = 0;
  std::uint16_t element = 0;
};

class TDcmElement {
 public:
  // An element of the tag with the VR the data dictionary gives it.
  TDcmElement(std::uint16_t group, std::uint16_t element);
  ~TDcmElement();
  TDcmElement(const TDcmElement&) = delete;
  TDcmElement& operator=(const TDcmElement&) = delete;

  TOFCondition PutString(const std::string& bytes);
  TOFCondition PutUint16(std::uint16_t value);
  TOFCondition PutUint32(std::uint32_t value);
  TOFCondition PutUint8Array2(const std::uint8_t* bytes, std::size_t count);
  // Room for `count` bytes inside the element, to be filled in place (a
  // large value then exists once, not also in a buffer of the caller's);
  // null when it cannot be had.
  std::uint8_t* CreateUint8Array(std::size_t count);

  DcmElement* release();  // hands the element to a data set

 private:
  DcmElement* element_ = nullptr;
};

// One element met while walking an item, with its values on demand.
class TElementView {
 public:
  TElementView(const DcmElement& element, TDcmTagKey tag, int depth, TDcmTagKey sequence = {}, int item = -1)
      : element_(element), tag(tag), depth(depth), sequence(sequence), item(item) {}
  std::string first() const;  // value 0
  std::string whole() const;  // every value, separated by backslashes

 private:
  const DcmElement& element_;

 public:
  const TDcmTagKey tag;
  const int depth;  // 0 at the top level, 1 inside a sequence item, ...
  const TDcmTagKey sequence;  // the sequence whose item holds the element (inside one)
  const int item;             // that item's index in its sequence, from 0; -1 at the top level
};

class TDcmItem {
 public:
  virtual ~TDcmItem() = default;

  // The item takes the element; `replace` replaces one with the same tag.
  TOFCondition Insert(std::unique_ptr<TDcmElement> element, bool replace = true);
  // The element's value at `position` (first value: 0), or a bad condition.
  TOFCondition FindAndGetString(TDcmTagKey key, std::string& value, unsigned position = 0,
                                bool searchIntoSub = false) const;
  // All values, separated by backslashes.
  TOFCondition FindAndGetStringArray(TDcmTagKey key, std::string& value, bool searchIntoSub = false) const;
  TOFCondition FindAndGetUint16(TDcmTagKey key, std::uint16_t& value) const;
  TOFCondition FindAndGetBytes(TDcmTagKey key, std::vector<std::uint8_t>& bytes) const;
  bool Contains(TDcmTagKey key) const;
  void Remove(TDcmTagKey key);
  bool CanWriteXfer(int newXfer, int oldXfer = kXferUnknown) const;
  // Visits every element in the order a search into sequences meets them:
  // in tag order, each sequence's items before the elements after it.
  void ForEachElement(const std::function<void(const TElementView&)>& visit) const;

  // Starts a sequence with one item under the tag (replacing one there) and
  // returns that item; it lives as long as this item.
  std::unique_ptr<TDcmItem> StartSeq(std::uint16_t group, std::uint16_t element);
  // Appends an item to the sequence under the tag (started when there is
  // none) and returns it; it lives as long as this item.
  std::unique_ptr<TDcmItem> AddSeqItem(std::uint16_t group, std::uint16_t element);
  // An empty sequence under the tag: in a query, "return this sequence".
  void PutEmptySeq(std::uint16_t group, std::uint16_t element);

 protected:
  virtual DcmItem& item() const = 0;
};

// An item owned by someone else: a sequence item, or the identifier of a
// response that the toolkit owns for the time of a callback.
class TDcmItemRef final : public TDcmItem {
 public:
  explicit TDcmItemRef(DcmItem& item) : item_(item) {}

 protected:
  DcmItem& item() const override { return item_; }

 private:
  DcmItem& item_;
};

class TDcmDataSet final : public TDcmItem {
 public:
  // A data set in the given transfer syntax (-1 for query identifiers).
  explicit TDcmDataSet(int xfer = kXferUnknown);
  // Takes over a toolkit data set (for the code that receives them).
  explicit TDcmDataSet(std::unique_ptr<DcmDataset> dataset);
  ~TDcmDataSet() override;
  TDcmDataSet(const TDcmDataSet&) = delete;
  TDcmDataSet& operator=(const TDcmDataSet&) = delete;

  int GetOriginalXfer() const;
  // The syntax the pixel data is held in now (after ChooseRepresentation).
  int GetCurrentXfer() const;
  // Converts the pixel data to the syntax's representation with DCMTK's own
  // lossless codecs (JPEG-LS lossless, RLE) or back to uncompressed, and
  // keeps only that one.
  TOFCondition ChooseRepresentation(int xfer);
  // Re-encodes every text from the declared Specific Character Set to UTF-8
  // and declares "ISO_IR 192".
  TOFCondition ConvertToUTF8();
  // Every value that the Specific Character Set governs (SH, LO, ST, LT, PN,
  // UC, UT), at every depth, with its tag.
  void ForEachText(const std::function<void(TDcmTagKey tag, const std::string& value)>& visit) const;
  // Replaces each such value by what `convert` makes of it; stops at the first
  // value it cannot convert (nothing) and returns false with that value's tag.
  // `convert` hears whether the value is a person's name (PN).
  bool ConvertTexts(const std::function<std::optional<std::string>(const std::string&, bool personName)>& convert,
                    TDcmTagKey* failedTag = nullptr);
  // The number of bytes the data set takes on the network in Implicit VR Little Endian.
  std::uint64_t EncodedLength() const;

  DcmDataset& raw() const { return *dataset_; }

 protected:
  DcmItem& item() const override;

 private:
  std::unique_ptr<DcmDataset> dataset_;
  int xfer_ = kXferUnknown;
};

class TDcmFileFormat {
 public:
  // Borrows the data set for as long as the file format lives.
  explicit TDcmFileFormat(TDcmDataSet& dataset);
  ~TDcmFileFormat();
  TDcmFileFormat(const TDcmFileFormat&) = delete;
  TDcmFileFormat& operator=(const TDcmFileFormat&) = delete;

  // A file with meta header, explicit lengths, group lengths recalculated,
  // padding unchanged: Implicit VR Little Endian, or the compressed syntax
  // the pixel data is held in.
  TOFCondition SaveFile(const std::string& fileName);
  // The same file written to an open descriptor, which stays open; a full
  // disk or any other write error makes the condition bad.
  TOFCondition SaveToDescriptor(int fd);

 private:
  TDcmDataSet& dataset_;
};

// Association roles and values of the toolkit.
inline constexpr int kRoleRequestor = 1;
inline constexpr int kContextRoleDefault = 0;

struct TStoreRequest {
  std::uint16_t MessageID = 0;
  std::string AffectedSOPClassUID;
  int Priority = 2;  // low
  int DataSetType = 1;
  std::string AffectedSOPInstanceUID;
};

struct TStoreResponse {
  std::uint16_t MessageIDBeingRespondedTo = 0;
  std::uint16_t DimseStatus = 0;
  std::string AffectedSOPInstanceUID;
  std::string ErrorComment;  // (0000,0902) of the status detail, one line; empty when the peer sent none
};

struct TFindRequest {
  std::uint16_t MessageID = 0;
  std::string AffectedSOPClassUID;
  int Priority = 2;
  int DataSetType = 1;
};

struct TFindResponse {
  std::uint16_t MessageIDBeingRespondedTo = 0;
  int DataSetType = 0;  // 1: an identifier came with the response
  std::uint16_t DimseStatus = 0;
  // (0000,0902) of the final response's status detail, one line; empty when
  // the peer sent none (pending responses carry none).
  std::string ErrorComment;
};

// Called on the finding thread once per pending response: the response
// number the toolkit counts (from 1), the response, and its identifier,
// which belongs to the toolkit (nullptr when the response carried none).
using FindResponseCallback = void (*)(void* data, int responseCount, const TFindResponse& response,
                                      const TDcmItem* identifier);

// Progress of a store: bytes sent so far and in all.
using StoreProgressCallback = void (*)(unsigned long sent, unsigned long total);

// One association as service class user. Time-outs are in seconds; 0 waits
// for ever. The destructor aborts an association still open, quietly.
class TAssociation {
 public:
  TAssociation();
  ~TAssociation();
  TAssociation(const TAssociation&) = delete;
  TAssociation& operator=(const TAssociation&) = delete;

  TOFCondition ASC_initializeNetwork(int role, int port, int timeout, unsigned long options);
  TOFCondition ASC_createAssociationParameters(long maxReceivePdu, const std::string& implementationClassUid,
                                               const std::string& implementationVersionName);
  TOFCondition ASC_setAPTitles(const std::string& calling, const std::string& called, const std::string& responding);
  TOFCondition ASC_setTransportLayerType(bool secure);
  // Every association of this object goes over TLS as `tls` says (after
  // ASC_initializeNetwork, before ASC_requestAssociation); `peerHost` is the
  // name or address the peer's certificate must be made out to when
  // VerifyHostName is on. Fails, with the reason in words, when a file
  // cannot be used: a missing certificate, a key others may read, a wrong
  // password.
  TOFCondition UseTls(const TTlsParameters& tls, const std::string& peerHost);
  TOFCondition ASC_setPresentationAddresses(const std::string& calling, const std::string& called);
  TOFCondition ASC_addPresentationContext(std::uint8_t id, const std::string& abstractSyntax,
                                          const std::vector<std::string>& transferSyntaxes, int role);
  TOFCondition ASC_requestAssociation();
  TOFCondition ASC_abortAssociation();
  TOFCondition ASC_releaseAssociation();
  int ASC_countAcceptedPresentationContexts() const;
  // 0 when no context was accepted for the syntax.
  std::uint8_t ASC_findAcceptedPresentationContextID(const std::string& abstractSyntax) const;
  std::uint8_t ASC_findAcceptedPresentationContextID(const std::string& abstractSyntax,
                                                     const std::string& transferSyntax) const;
  std::uint16_t NextMessageID();
  // How the peer answered the presentation context proposed under `id`.
  enum class ContextResult { Accepted, Rejected, AbstractSyntaxNotSupported, TransferSyntaxesNotSupported };
  ContextResult ASC_presentationContextResult(std::uint8_t id) const;

  TOFCondition DIMSE_EchoUser(int timeout, std::uint16_t& status);
  TOFCondition DIMSE_FindUser(std::uint8_t contextId, const TFindRequest& request, TDcmDataSet& identifier,
                              FindResponseCallback callback, void* callbackData, int timeout,
                              TFindResponse& response);
  // Asks the peer to stop the running find; may be called from another
  // thread while DIMSE_FindUser waits.
  TOFCondition DIMSE_SendCancelRequest(std::uint8_t contextId, std::uint16_t messageId);
  TOFCondition DIMSE_StoreUser(std::uint8_t contextId, const TStoreRequest& request, TDcmDataSet& dataSet,
                               StoreProgressCallback callback, int timeout, TStoreResponse& response);

  bool associated() const { return association_ != nullptr && open_; }
  // How the peer answered the last association request it rejected.
  enum class Rejection { None, Permanent, Transient };
  Rejection rejection() const { return rejection_; }
  // Whether an A-ABORT was sent on this association (for the logs and tests).
  bool abortSent() const { return abortSent_; }
  bool releaseSent() const { return releaseSent_; }
  // TLS could not be set up (UseTls failed), or the TCP connection was
  // made but the TLS handshake failed: the peer's certificate was refused,
  // the peer refused ours or our TLS versions, or it does not speak TLS on
  // that port. Waiting mends none of these; the condition says which in words.
  bool tlsRefused() const { return tlsRefused_; }
  // The refusal had no reason from a certificate check or the peer: the
  // connection just ended. Worth one more try before calling it a refusal.
  bool tlsAmbiguous() const { return tlsRefused_ && tlsAmbiguous_; }
  // Back to a new object's state, to try again.
  void Reset();
  // After an association over TLS: the peer certificate's subject and the
  // time it expires ("CN=archive, O=Hospital; valid until 2027-12-13 10:00:00 UTC").
  std::string peerCertificate() const;

 private:
  T_ASC_Network* network_ = nullptr;
  T_ASC_Parameters* params_ = nullptr;
  T_ASC_Association* association_ = nullptr;
  int timeout_ = 0;
  bool open_ = false;
  bool abortSent_ = false;
  bool releaseSent_ = false;
  Rejection rejection_ = Rejection::None;
  static TOFCondition makeLayer(const TTlsParameters& tls, const std::string& peerHost,
                                std::unique_ptr<DcmTLSTransportLayer>& made);
  void beforeHandshake();
  // The condition in words when the failure was TLS's (the toolkit's TLS
  // layer failed, or the peer sent a TLS alert before it went away).
  std::optional<TOFCondition> afterFailedHandshake(bool tlsLayerFailed, const std::string& toolkitText);

  std::shared_ptr<DcmTLSTransportLayer> tlsLayer_;  // shared with later associations of the same setting
  bool tls_ = false;
  bool tlsRefused_ = false;
  bool tlsAmbiguous_ = false;
  bool clientCertificate_ = false;
  std::string tlsPeerHost_;
};

// The family and given name of the first component group of a person name.
bool GetNameComponentsFromString(const std::string& name, std::string& family, std::string& given);

// Why a TLS handshake failed, in words that name the peer as "it": from
// the toolkit's text, the certificate check's error (OpenSSL's X509_V_ERR
// code, 0 for none) and when the refused certificate expired.
std::string TlsFailureWords(const std::string& toolkitText, int verifyError, const std::string& expiry,
                            bool clientCertificate, const std::string& host);

// The UID of a transfer syntax id; empty for an unknown id.
std::string TransferSyntaxUID(int xfer);

// Reads a DICOM file (with or without meta header) into a new data set.
TOFCondition LoadFile(const std::string& fileName, std::unique_ptr<TDcmDataSet>& dataset);
// Reads a DICOM file but leaves values larger than 4 KB (a document, the
// pixels) in the file: enough to tell which study or series it belongs to.
TOFCondition LoadFileHead(const std::string& fileName, std::unique_ptr<TDcmDataSet>& dataset);

}  // namespace qh::toolkit
