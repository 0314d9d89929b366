#pragma once
// PDFs made for a test: pages of given sizes, a black square on the first.
// Needs a QGuiApplication (QtTestMain).

#include <string>
#include <vector>

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace qh::test {

struct PdfPage {
  QPageSize::PageSizeId size = QPageSize::A4;
  QPageLayout::Orientation orientation = QPageLayout::Portrait;
};

// Page 1 carries a black square from (100,100) to (200,200) points, measured
// from the top left corner.
inline void writePdf(const std::string& path, const std::vector<PdfPage>& pages) {
  auto layoutOf = [](const PdfPage& page) {
    return QPageLayout(QPageSize(page.size), page.orientation, QMarginsF(0, 0, 0, 0));
  };
  QPdfWriter writer(QString::fromStdString(path));
  writer.setResolution(72);
  writer.setPageLayout(layoutOf(pages.at(0)));
  QPainter painter(&writer);
  painter.fillRect(QRectF(100, 100, 100, 100), Qt::black);
  for (std::size_t k = 1; k < pages.size(); ++k) {
    writer.setPageLayout(layoutOf(pages[k]));
    writer.newPage();
    painter.drawLine(QPointF(10, 10), QPointF(50, 50));
  }
}

}  // namespace qh::test
