#pragma once

#include <QImage>
#include <QString>

namespace lumi {

// The pages of a fax document, read one at a time: nothing is decoded until a page is asked for,
// and nothing is kept, so a long fax costs no more memory than the page on show.
class FaxDocumentPages {
public:
    enum class Problem {
        None,
        Missing,    // no such file (or not a regular file)
        Unreadable, // a file, but no picture this program can decode
    };

    // Looks at the file's header and counts its pages; decodes no page.
    explicit FaxDocumentPages(QString path);

    Problem problem() const { return problem_; }
    int pageCount() const { return pageCount_; }

    // The page (counting from 0) as grey pixels, white 255; null when it cannot be decoded.
    QImage ReadPage(int index) const;

private:
    QString path_;
    Problem problem_ = Problem::None;
    int pageCount_ = 0;
};

} // namespace lumi
