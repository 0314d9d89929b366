#include "FindTool.h"

#include <cstdio>
#include <memory>

#include <QEventLoop>
#include <QTreeWidget>

#include "CommandLine.h"
#include "query/ListViewData.h"
#include "query/OrvanePatientSelectorListView.h"

namespace qh::shell {

namespace {

constexpr const char* kUsage =
    "usage: quillharbor-find --model mwl|study|patient --host H --port P --aet AET [--calling-aet AET]\n"
    "                        [--timeout S] [--name N] [--id ID] [--birth-date YYYYMMDD] [--sex M|F|O]\n"
    "                        [--study-date YYYYMMDD] [--accession A] [--req-proc-id X] [--station-aet X]\n"
    "                        [--sps-date YYYYMMDD] [--modality M] [--no-star] [--studies-of PATIENTID] [--json]\n";

struct Options {
  std::optional<INFORMATION_MODEL> model;
  std::string host, aet, callingAet = "Quillharbor", studiesOf;
  int port = 0;
  int timeoutSeconds = 5;
  bool json = false, star = true, studies = false;
  std::string name, id, birthDate, sex, studyDate, accession, reqProcId, stationAet, spsDate, modality;
};

int number(const std::string& option, const std::string& text, int low, int high) {
  try {
    std::size_t end = 0;
    const int value = std::stoi(text, &end);
    if (end == text.size() && value >= low && value <= high) return value;
  } catch (const std::exception&) {
  }
  throw UsageError {option + " must be a number from " + std::to_string(low) + " to " + std::to_string(high)};
}

Options parse(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& { return OptionValue(args, i); };
    if (a == "--model") {
      o.model = ParseModel(value());
    } else if (a == "--host") o.host = value();
    else if (a == "--port") o.port = number(a, value(), 1, 65535);
    else if (a == "--aet") o.aet = value();
    else if (a == "--calling-aet") o.callingAet = value();
    else if (a == "--timeout") o.timeoutSeconds = number(a, value(), 1, 3600);
    else if (a == "--name") o.name = value();
    else if (a == "--id") o.id = value();
    else if (a == "--birth-date") o.birthDate = value();
    else if (a == "--sex") o.sex = value();
    else if (a == "--study-date") o.studyDate = value();
    else if (a == "--accession") o.accession = value();
    else if (a == "--req-proc-id") o.reqProcId = value();
    else if (a == "--station-aet") o.stationAet = value();
    else if (a == "--sps-date") o.spsDate = value();
    else if (a == "--modality") o.modality = value();
    else if (a == "--no-star") o.star = false;
    else if (a == "--json") o.json = true;
    else if (a == "--studies-of") {
      o.studiesOf = value();
      o.studies = true;
    } else throw UsageError {"unknown argument " + a};
  }
  if (!o.model) throw UsageError {"--model is required"};
  if (o.host.empty() || o.port == 0 || o.aet.empty()) throw UsageError {"--host, --port and --aet are required"};
  if (o.studies && *o.model != INFORMATION_MODEL_PATIENT_ROOT) {
    throw UsageError {"--studies-of needs --model patient"};
  }
  return o;
}

std::string studyJson(const TStudyData& s) {
  return "{\"Date_0008_0020\":" + JsonBytes(s.Date_0008_0020) + ",\"Time_0008_0030\":" + JsonBytes(s.Time_0008_0030) +
         ",\"AccessionNumber_0008_0050\":" + JsonBytes(s.AccessionNumber_0008_0050) +
         ",\"ReferringPhysicianName_0008_0090\":" + JsonBytes(s.ReferringPhysicianName_0008_0090) +
         ",\"ID_0020_0010\":" + JsonBytes(s.ID_0020_0010) + ",\"InstanceUID_0020_000D\":" +
         JsonBytes(s.InstanceUID_0020_000D) + ",\"Description_0008_1030\":" + JsonBytes(s.Description_0008_1030) + "}";
}

std::string studiesJson(const TStudyList& studies) {
  std::string out = "[";
  for (std::size_t i = 0; i < studies.size(); ++i) out += (i ? "," : "") + studyJson(studies[i].Study);
  return out + "]";
}

std::string patientJson(const TListViewData& row) {
  const TPatientData& p = row.patient();
  std::string out = "{";
  auto field = [&](const char* name, const std::string& value, bool first = false) {
    if (!first) out += ",";
    out += std::string("\"") + name + "\":" + value;
  };
  field("CharacterSet_0008_0005", JsonBytes(p.CharacterSet_0008_0005), true);
  field("Name_0010_0010", JsonBytes(p.Name_0010_0010));
  field("UTF8DisplayName", JsonText(p.UTF8DisplayName.toUtf8().toStdString()));
  field("ID_0010_0020", JsonBytes(p.ID_0010_0020));
  field("BirthDate_0010_0030", JsonBytes(p.BirthDate_0010_0030));
  field("Sex_0010_0040", JsonBytes(p.Sex_0010_0040));
  field("MWL_AccessionNumber_0008_0050", JsonBytes(p.MWL_AccessionNumber_0008_0050));
  field("MWL_ReferringPhysicianName_0008_0090", JsonBytes(p.MWL_ReferringPhysicianName_0008_0090));
  field("MWL_OtherPatientIds_0010_1000", JsonBytes(p.MWL_OtherPatientIds_0010_1000));
  field("MWL_StudyInstanceUID_0020_000D", JsonBytes(p.MWL_StudyInstanceUID_0020_000D));
  field("MWL_RequestedProcedureID_0040_1001", JsonBytes(p.MWL_RequestedProcedureID_0040_1001));
  field("MWL_SeqSPSAET_0040_0001", JsonBytes(p.MWL_SeqSPSAET_0040_0001));
  field("MWL_SeqSPSStartDate_0040_0002", JsonBytes(p.MWL_SeqSPSStartDate_0040_0002));
  field("MWL_SeqSPSStartTime_0040_0003", JsonBytes(p.MWL_SeqSPSStartTime_0040_0003));
  field("MWL_SeqSPSDescription_0040_0007", JsonBytes(p.MWL_SeqSPSDescription_0040_0007));
  field("MWL_SeqModality_0008_0060", JsonBytes(p.MWL_SeqModality_0008_0060));
  field("MWL_StudyDescription_0008_1030", JsonBytes(p.MWL_StudyDescription_0008_1030));
  field("MWL_StudyId_0020_0010", JsonBytes(p.MWL_StudyId_0020_0010));
  field("MWL_SeriesDescription_0008_103E", JsonBytes(p.MWL_SeriesDescription_0008_103E));
  if (row.Studies() != nullptr) field("Studies", studiesJson(*row.Studies()));
  return out + "}";
}

void printTable(const TOrvanePatientSelectorListView& view, int rows, int columns) {
  auto* model = view.model();
  for (int c = 0; c < columns; ++c) {
    std::printf("%s%-24s", c ? " " : "", model->headerData(c, Qt::Horizontal).toString().toUtf8().constData());
  }
  std::printf("\n");
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      std::printf("%s%-24s", c ? " " : "", view.HandleOwnerData(r, c).toUtf8().constData());
    }
    std::printf("\n");
  }
}

}  // namespace

namespace {

void appendJson(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  if (c < 0x20) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", c);
    out += escape;
  } else {
    out += static_cast<char>(c);
  }
}

}  // namespace

std::string JsonText(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  out += '"';
  for (unsigned char c : utf8) appendJson(out, c);
  out += '"';
  return out;
}

std::string JsonBytes(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() * 2 + 2);
  out += '"';
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      appendJson(out, c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out += '"';
  return out;
}

int RunFindTool(const std::vector<std::string>& arguments) {
  Options o;
  try {
    o = parse(arguments);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "quillharbor-find: %s\n%s", e.text.c_str(), kUsage);
    return 2;
  }
  TListTree rows;
  QTreeWidget studies;
  studies.setColumnCount(4);
  TOrvanePatientSelectorListView view;
  view.setListTree(&rows);
  view.setStudiesListView(&studies);
  view.setInformationModel(*o.model);
  view.setPacsHostName(QString::fromStdString(o.host));
  view.setPacsPort(static_cast<std::uint32_t>(o.port));
  view.setPacsAET(QString::fromStdString(o.aet));
  view.setCallingAET(QString::fromStdString(o.callingAet));
  view.setTimeout(static_cast<std::uint32_t>(o.timeoutSeconds) * 1000);
  view.setAppendAsterixToQuery(o.star);
  view.setPatientName(QString::fromStdString(o.name));
  view.setPatientID(QString::fromStdString(o.id));
  view.setPatientBirthDate(QString::fromStdString(o.birthDate));
  view.setPatientSex(QString::fromStdString(o.sex));
  view.setStudyDate(QString::fromStdString(o.studyDate));
  view.setAccessionNumber(QString::fromStdString(o.accession));
  view.setRequestedProcedureId(QString::fromStdString(o.reqProcId));
  view.setScheduledStationAET(QString::fromStdString(o.stationAet));
  view.setSPSStartDate(QString::fromStdString(o.spsDate));
  view.setModality(QString::fromStdString(o.modality));

  QEventLoop loop;
  QString error;
  QObject::connect(&view, &TOrvanePatientSelectorListView::queryFinished, &loop,
                   [&](const QString& text, bool current) {
                     if (!current) return;
                     error = text;
                     loop.quit();
                   });
  if (o.studies) {
    // The studies of one patient, as selecting that patient's row asks for them.
    auto row = std::make_unique<TListViewData>();
    TPatientData patient;
    patient.ID_0010_0020 = o.studiesOf;
    row->setPatientData(patient);
    rows.push_back(std::move(row));
    view.showAllRows();
    view.selectRow(0);
  } else {
    view.Search();
  }
  loop.exec();

  if (!error.isEmpty()) {
    std::fprintf(stderr, "quillharbor-find: %s\n", error.toUtf8().constData());
    return 1;
  }
  if (o.studies) {
    const TStudyList none;
    const TStudyList& found = rows.front()->Studies() ? *rows.front()->Studies() : none;
    if (o.json) {
      std::printf("%s\n", studiesJson(found).c_str());
    } else {
      printTable(view, 0, 0);
      for (int i = 0; i < studies.topLevelItemCount(); ++i) {
        auto* item = studies.topLevelItem(i);
        std::printf("%-24s %-24s %-24s %-24s\n", item->text(0).toUtf8().constData(), item->text(1).toUtf8().constData(),
                    item->text(2).toUtf8().constData(), item->text(3).toUtf8().constData());
      }
    }
    return 0;
  }
  if (o.json) {
    std::fputs("[", stdout);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i) std::fputs(",\n", stdout);
      const std::string patient = patientJson(*rows[i]);
      std::fwrite(patient.data(), 1, patient.size(), stdout);
    }
    std::fputs("]\n", stdout);
  } else {
    printTable(view, static_cast<int>(rows.size()), view.model()->columnCount());
  }
  return 0;
}

}  // namespace qh::shell
