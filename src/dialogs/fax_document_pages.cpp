#include "dialogs/fax_document_pages.h"

#include <QFileInfo>
#include <QImageReader>
#include <utility>

namespace lumi {

FaxDocumentPages::FaxDocumentPages(QString path) : path_(std::move(path)) {
    // Only a regular file: a FIFO in its place would block the reader for good.
    if (!QFileInfo(path_).isFile()) {
        problem_ = Problem::Missing;
        return;
    }
    // Both need more than the file's first bytes: a TIFF whose header is all that is right may
    // still count pages but has no first picture.
    QImageReader reader(path_);
    const int count = reader.canRead() ? reader.imageCount() : 0;
    const bool sized = !reader.supportsOption(QImageIOHandler::Size) || !reader.size().isEmpty();
    if (count <= 0 || !sized) {
        problem_ = Problem::Unreadable;
        return;
    }
    pageCount_ = count;
}

QImage FaxDocumentPages::ReadPage(int index) const {
    if (problem_ != Problem::None || index < 0 || index >= pageCount_ ||
        !QFileInfo(path_).isFile()) {
        return {};
    }
    QImageReader reader(path_);
    if (index > 0 && !reader.jumpToImage(index)) {
        return {};
    }
    const QImage page = reader.read();
    if (page.isNull()) {
        return {};
    }
    return page.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace lumi
