#pragma once
// One C-FIND away from the user-interface thread. The worker reports only by
// events posted to the request's client, in this order: a result event
// (unless aborted) and always, last, WM_QR_FINISHED.

#include <QEvent>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <mutex>
#include <string>

#include "NodeDataTypes.h"
#include "OrvaneTypes.h"

namespace qh::toolkit {
class TAssociation;
class TDcmDataSet;
class TDcmItem;
struct TFindResponse;
}  // namespace qh::toolkit

namespace qh {

enum QUERY_LEVEL : std::uint8_t { QUERY_LEVEL_PATIENT, QUERY_LEVEL_STUDY, QUERY_LEVEL_SERIES };

// Message numbers, delivered as events of type QEvent::User + (number - 1024).
inline constexpr int WM_SELECTOR_SEARCH = 1024;
inline constexpr int WM_SELECTOR_CANCEL = 1025;
inline constexpr int WM_QR_PATIENTS_READY = 1026;
inline constexpr int WM_QR_STUDIES_READY = 1027;
inline constexpr int WM_QR_SERIES_READY = 1028;
inline constexpr int WM_QR_FINISHED = 1029;
inline constexpr int WM_SELECTOR_AUTOSETFONT = 1030;

// The most matches one query keeps: a worklist or archive that has more is
// asked to stop (C-CANCEL), and the list says that it is not complete.
inline constexpr int kMaxMatches = 10000;

inline QEvent::Type MessageEventType(int message) { return static_cast<QEvent::Type>(QEvent::User + message - 1024); }

// Why a search could not even start, in a user's words: the association
// request to the worklist (else the archive) at host:port failed with
// the toolkit's `toolkitText` ("TCP Initialization Error: Connection
// refused", "Association Rejected: ... Called AE Title Not Recognized",
// "DUL network read timeout"). The toolkit's own text goes to the log.
QString AssociationFailureText(bool worklist, const std::string& host, int port, const std::string& callingAet,
                               const std::string& calledAet, int timeoutSeconds, const std::string& toolkitText);

class TQueryRetrieveThread;

// The request: what to ask whom, and what came back.
struct TQueryRetrieveData {
  TQueryRetrieveData();
  ~TQueryRetrieveData();

  // The worker serving the request; still set in WM_QR_FINISHED only when the worker was aborted.
  TQueryRetrieveThread* Parent = nullptr;
  // Also set when a find ended early or with a failure status, or stopped at
  // kMaxMatches: Results then hold what arrived before, an incomplete list.
  QString ErrorMessage;
  QString ToolkitText;  // the toolkit's own words for a failure ErrorMessage says in the user's
  TResults Results;
  QObject* ClientHandle = nullptr;
  void* Node = nullptr;
  std::string HostName;
  std::uint32_t Port = 0;
  std::string CalledAET;
  std::string CallingAET;
  std::uint32_t Timeout = 0;  // milliseconds
  toolkit::TTlsParameters Tls;
  INFORMATION_MODEL InformationModel = INFORMATION_MODEL_PATIENT_ROOT;
  QUERY_LEVEL QueryLevel = QUERY_LEVEL_PATIENT;
  std::unique_ptr<toolkit::TDcmDataSet> DataSet;
  int NumberOfResults = 0;
  int QueryResponseCounter = 0;  // per request, so concurrent finds never share it
  // The character sets guessed for responses without one, each logged once.
  bool GuessedUtf8 = false;
  bool GuessedLatin1 = false;
  // A query for one known patient or entry: only answers whose Patient ID
  // (and accession number) equal these are kept. A peer matches "*" and "?"
  // inside an identifier as wildcards, and no escape exists for them, so an
  // ID "AB?1" also finds "ABX1"; the dropped answers are logged.
  std::optional<std::string> ExactPatientID;
  std::optional<std::string> ExactAccessionNumber;
  std::string ExactCharacterSet;  // the set the two above are in
  // An answer naming another issuer for the ID is not the patient's either.
  std::string ExactIssuer;
  int DroppedAnswers = 0;
};

// An event carrying the request (the message's lParam).
class TQueryMessage final : public QEvent {
 public:
  TQueryMessage(int message, TQueryRetrieveData* data) : QEvent(MessageEventType(message)), data_(data) {}
  TQueryRetrieveData* data() const { return data_; }

 private:
  TQueryRetrieveData* data_;
};

class TQueryRetrieveThread final : public QThread {
 public:
  // Starts the worker at once.
  explicit TQueryRetrieveThread(TQueryRetrieveData* data);
  // Waits for the worker to end.
  ~TQueryRetrieveThread() override;

  // Marks the worker terminated; does not wait. A worker marked before its
  // find sends none; a find already sent the worker cancels (C-CANCEL) at
  // the next response it reads.
  void Abort();
  bool isTerminated() const { return terminated_; }

 protected:
  void run() override;

 private:
  using ResponseHandler = void (*)(void* data, int responseCount, const toolkit::TFindResponse& response,
                                   const toolkit::TDcmItem* identifier);

  void execute();
  void post(int message);
  // The toolkit's callback for every response of the find (worker thread):
  // cancels the find once the worker is terminated, then hands the response
  // to the level's handler.
  static void findResponse(void* worker, int responseCount, const toolkit::TFindResponse& response,
                           const toolkit::TDcmItem* identifier);

  // Orders Abort's marking against the clearing of Parent and the last post.
  std::mutex m_CriticalSection;
  TQueryRetrieveData* m_QueryRetrieveData;
  // Used by the worker thread only.
  std::unique_ptr<toolkit::TAssociation> m_Association;
  std::uint8_t m_PresentationContextID = 0;
  std::uint16_t findMessageId_ = 0;
  ResponseHandler responseHandler_ = nullptr;
  bool cancelSent_ = false;
  bool capped_ = false;  // more than kMaxMatches responses came
  std::atomic<bool> terminated_ {false};
};

}  // namespace qh
