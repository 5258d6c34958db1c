/*
 * Makes a fax document with a cover page in front of it. MakeCoverDocument loads the template,
 * checks the document, draws the cover with the page count, writes it as a TIFF beside the output
 * and has tiffcp join the two; the first step that fails stops the run and leaves its reason in
 * problem. RecipientsFromNumbersFile turns a numbers file into recipients for the cover's lines.
 */
#include "cover/cover_document.h"

#include "conversion/cover_join.h"
#include "conversion/fax_document_check.h"
#include "cover/cover_drawing.h"
#include "cover/cover_templates.h"

#include <QFile>
#include <unistd.h>

namespace lumi::cover {

CoverDocumentResult MakeCoverDocument(const std::string& document, const std::string& output,
                                      const std::string& tiffcp, const CoverChoice& choice,
                                      const QList<Recipient>& recipients, const QString& moreFormat,
                                      const ChildRunner& run) {
    CoverDocumentResult result;
    const QString name = QString::fromStdU16String(choice.settings.templateName);
    const TemplateLoad load = LoadCoverTemplate(name);
    // A missing or unreadable template stops the run before the document is read.
    if (!load.cover) {
        result.problem = QStringLiteral("the cover template %1 is %2")
                             .arg(name, load.problem == TemplateProblem::NotFound
                                            ? QStringLiteral("not there")
                                            : QStringLiteral("unreadable"));
        return result;
    }
    const FaxDocumentPages pages = CheckFaxDocument(document);
    // When the document cannot be read through, no cover is drawn.
    if (!pages.whole) {
        result.problem = QStringLiteral("the fax document cannot be read");
        return result;
    }
    // The cover counts as a page of its own: a document of 3 pages gives {{pages}} the value 4.
    const CoverPage cover = DrawCoverPage(
        load.cover->svg,
        CoverFieldsFor(choice, recipients, static_cast<int>(pages.pages) + 1, moreFormat));
    // messageCut is passed on even when drawing fails after it.
    result.messageCut = cover.messageCut;
    if (cover.problem != CoverProblem::None) {
        result.problem =
            cover.problem == CoverProblem::NotXml
                ? QStringLiteral("the cover template %1 is not XML: %2").arg(name, cover.detail)
            : cover.problem == CoverProblem::NoSvgRoot
                ? QStringLiteral("the cover template %1 has no <svg> root element").arg(name)
                : QStringLiteral("the cover template %1 cannot be drawn").arg(name);
        return result;
    }
    // Beside the document, a name of its own; a file or link left there goes first, as the page
    // writer never writes into one.
    const std::string page = output + "-cover.tif";
    ::unlink(page.c_str());
    if (!WriteCoverPageTiff(cover.page, page)) {
        result.problem = QStringLiteral("the cover page cannot be written beside the document");
        return result;
    }
    // The cover TIFF is unlinked right after the join, whether it succeeded or not, so it exists
    // only during this call.
    result.made = JoinCoverPage(page, document, output, tiffcp, run);
    ::unlink(page.c_str());
    if (!result.made) {
        result.problem = QStringLiteral("tiffcp could not join the cover and the document");
    }
    return result;
}

QList<Recipient> RecipientsFromNumbersFile(const std::string& path) {
    QList<Recipient> recipients;
    QFile file(QString::fromStdString(path));
    // An empty path or a file that cannot be opened gives an empty list, not an error.
    if (path.empty() || !file.open(QIODevice::ReadOnly)) {
        return recipients;
    }
    // The file is in the locale's character set; numbers are digits in every one of them.
    const QByteArray bytes = file.read(std::int64_t{64} << 20);
    // At most 64 MiB is read; each line is trimmed, so CRLF endings and surrounding spaces go, and
    // blank lines are skipped. Each number becomes a Recipient with an empty first member and the
    // number as its second.
    for (const QByteArray& line : bytes.split('\n')) {
        const QString number = QString::fromLocal8Bit(line).trimmed();
        if (!number.isEmpty()) {
            recipients << Recipient{QString(), number};
        }
    }
    return recipients;
}

} // namespace lumi::cover
