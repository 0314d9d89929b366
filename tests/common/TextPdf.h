#pragma once
// PDFs with text, as a printed letter would be: each page's lines drawn as
// text, or drawn into a picture for a scanned page without a text layer.
// Needs a QGuiApplication (QtTestMain).

#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

namespace qh::test {

struct TextPage {
  QString text;          // lines separated by "\n"
  bool scanned = false;  // the text only as pixels
};

inline void writeTextPdf(const std::string& path, const std::vector<TextPage>& pages) {
  QPdfWriter writer(QString::fromStdString(path));
  writer.setResolution(72);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  QPainter painter(&writer);
  QFont font("DejaVu Sans");
  font.setPixelSize(12);
  for (std::size_t k = 0; k < pages.size(); ++k) {
    if (k > 0) writer.newPage();
    const QStringList lines = pages[k].text.split('\n');
    if (pages[k].scanned) {
      QImage scan(500, 20 * static_cast<int>(lines.size()) + 20, QImage::Format_RGB32);
      scan.fill(Qt::white);
      QPainter onScan(&scan);
      onScan.setFont(font);
      for (int i = 0; i < lines.size(); ++i) onScan.drawText(10, 20 + 20 * i, lines[i]);
      onScan.end();
      painter.drawImage(QPointF(50, 50), scan);
      continue;
    }
    painter.setFont(font);
    for (int i = 0; i < lines.size(); ++i) painter.drawText(QPointF(50, 60 + 18 * i), lines[i]);
  }
}

}  // namespace qh::test
