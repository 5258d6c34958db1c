#include "proof/delivery_proof.h"

#include "service/result_messages.h"
#include "service/result_reader.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>

namespace lumi {

namespace {

namespace text {
constexpr int kTitle = 280;
constexpr int kSender = 281;
constexpr int kSentOn = 282;
constexpr int kDocument = 283;
constexpr int kPages = 284;
constexpr int kNumber = 285;
constexpr int kName = 286;
constexpr int kReported = 287;
constexpr int kCost = 288;
constexpr int kFaxId = 289;
constexpr int kLastReading = 290;
constexpr int kNotReadYet = 291;
constexpr int kNoPicture = 292;
constexpr int kNotReceipt = 293;
} // namespace text

constexpr int kResolution = 300; // dots per inch of the painter's coordinates
constexpr double kMarginMm = 20.0;

QString Lang(LanguageTable& table, int number) {
    return QString::fromStdU16String(GetLangString(table, number));
}

template <class... Args> QString Lang(LanguageTable& table, int number, const Args&... args) {
    return QString::fromStdU16String(GetLangString(table, number, args...));
}

std::u16string U16(const QString& text) {
    return text.toStdU16String();
}

// Page 1 of the kept document; null when there is none to read. Only a regular file is opened:
// a FIFO in its place would block the reader.
QImage FirstPage(const std::string& path) {
    const QString file = QString::fromStdString(path);
    if (path.empty() || !QFileInfo(file).isFile()) {
        return {};
    }
    QImageReader reader(file);
    const QImage page = reader.read();
    return page.isNull() ? QImage() : page.convertToFormat(QImage::Format_Grayscale8);
}

// Lays text out downwards over as many pages as it takes.
class Flow {
public:
    Flow(QPdfWriter& writer, QPainter& painter) : writer_(writer), painter_(painter) {
        const QRect area = painter_.viewport();
        width_ = area.width();
        height_ = area.height();
    }

    int width() const { return width_; }
    int room() const { return height_ - y_; }

    void paragraph(const QString& line, const QFont& font, int spaceAfter = 0) {
        painter_.setFont(font);
        const int flags = Qt::AlignLeft | Qt::TextWordWrap;
        const QRect needed = painter_.boundingRect(QRect(0, 0, width_, height_), flags, line);
        if (needed.height() > room()) {
            newPage();
        }
        painter_.drawText(QRect(0, y_, width_, needed.height()), flags, line);
        y_ += needed.height() + spaceAfter;
    }

    void space(int dots) { y_ = std::min(height_, y_ + dots); }

    void newPage() {
        writer_.newPage();
        y_ = 0;
    }

    // Takes a band of the given height from the page (a new page when this one lacks it).
    QRect band(int height) {
        if (height > room()) {
            newPage();
        }
        const QRect taken(0, y_, width_, height);
        y_ += height;
        return taken;
    }

private:
    QPdfWriter& writer_;
    QPainter& painter_;
    int width_ = 0;
    int height_ = 0;
    int y_ = 0;
};

void DrawPicture(Flow& flow, QPainter& painter, const QImage& page) {
    // Half the page's width, the picture's proportions kept; on a page of its own when the rest
    // of this one is too short for it.
    const int width = flow.width() / 2;
    const int height = page.width() > 0 ? width * page.height() / page.width() : 0;
    const QRect band = flow.band(height);
    const QRect target(band.left(), band.top(), width, band.height());
    // Scaled here rather than by the viewer, so the PDF stays small and the page readable.
    const QImage scaled =
        page.scaled(target.size() * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(target, scaled);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawRect(target);
}

} // namespace

QString SendTimeText(std::int64_t unixSeconds) {
    if (unixSeconds <= 0) {
        return {};
    }
    return QDateTime::fromSecsSinceEpoch(unixSeconds)
        .toLocalTime()
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

ProofWrite WriteDeliveryProof(const SentFax& fax, const std::string& faxDocument,
                              const std::string& pdfPath, LanguageTable& table) {
    ProofWrite result;
    QSaveFile file(QString::fromStdString(pdfPath));
    if (!file.open(QIODevice::WriteOnly)) {
        result.cause = file.errorString().toStdString();
        return result;
    }
    const QImage page = FirstPage(faxDocument);
    {
        QPdfWriter writer(&file);
        writer.setResolution(kResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                         QPageLayout::Millimeter));
        writer.setTitle(Lang(table, text::kTitle) + QStringLiteral(" – ") +
                        QString::fromStdU16String(fax.title));
        writer.setCreator(QStringLiteral("Lumidesk"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            result.cause = "the PDF could not be started";
            return result;
        }
        QFont body = painter.font();
        body.setPointSizeF(10.5);
        // Without ligatures: "fi" stays two letters for whoever copies or searches the text.
        body.setStyleStrategy(QFont::PreferNoShaping);
        QFont heading = body;
        heading.setPointSizeF(18);
        heading.setBold(true);
        QFont strong = body;
        strong.setBold(true);
        QFont small = body;
        small.setPointSizeF(9);
        small.setItalic(true);
        const int line = kResolution / 12; // a sixth of an inch between blocks

        Flow flow(writer, painter);
        flow.paragraph(Lang(table, text::kTitle), heading, line / 2);
        // Said first and plainly: this records the service's words, not the recipient's.
        flow.paragraph(Lang(table, text::kNotReceipt), small, line);
        flow.paragraph(Lang(table, text::kSender, fax.login, fax.sid), body);
        flow.paragraph(Lang(table, text::kSentOn, U16(SendTimeText(fax.started))), body);
        flow.paragraph(Lang(table, text::kDocument, fax.title), body);
        flow.paragraph(Lang(table, text::kPages, fax.pages), body);
        if (!fax.faxId.empty()) {
            flow.paragraph(Lang(table, text::kFaxId, fax.faxId), body);
        }
        flow.space(line);

        for (const SentRecipient& r : fax.recipients) {
            flow.paragraph(Lang(table, text::kNumber, r.number), strong);
            if (!r.contactName.empty()) {
                flow.paragraph(Lang(table, text::kName, r.contactName), body);
            }
            // In the language chosen now, where the journal kept the service's own code.
            const std::u16string status =
                !r.serviceStatus.empty() ? FaxStatusText(table, r.serviceStatus) : r.statusText;
            if (!status.empty()) {
                flow.paragraph(Lang(table, text::kReported, status), body);
            }
            if (!r.cost.empty()) {
                flow.paragraph(Lang(table, text::kCost, LanguageAmount(r.cost, table)), body);
            }
            if (!fax.faxId.empty()) {
                flow.paragraph(Lang(table, text::kFaxId, fax.faxId), body);
            }
            const QString reading =
                r.lastChecked > 0 ? SendTimeText(r.lastChecked) : Lang(table, text::kNotReadYet);
            flow.paragraph(Lang(table, text::kLastReading, U16(reading)), body, line);
        }

        if (page.isNull()) {
            flow.paragraph(Lang(table, text::kNoPicture), small);
        } else {
            DrawPicture(flow, painter, page);
            result.pictureShown = true;
        }
        painter.end();
    }
    if (!file.commit()) {
        result.cause = file.errorString().toStdString();
        result.pictureShown = false;
        return result;
    }
    result.written = true;
    return result;
}

} // namespace lumi
