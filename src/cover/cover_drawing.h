#pragma once

#include "cover/cover_fields.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <string>

namespace lumi::cover {

// A cover is one fax page: 1728 by 2292 pixels, an A4 page at fax resolution.
inline constexpr int kCoverWidth = 1728;
inline constexpr int kCoverHeight = 2292;

enum class CoverProblem {
    None,
    NotXml,      // the template does not parse (detail: where and why)
    NoSvgRoot,   // it parses, but its root element is not <svg>
    NotDrawable, // QtSvg refused the filled template
};

struct FilledCover {
    QByteArray svg;
    bool messageCut = false; // the message did not fit and ends in "…"
    CoverProblem problem = CoverProblem::None;
    QString detail;
};

// Puts the fields into the template. Every "{{name}}" of a known field in the template's text is
// replaced by its value, as text (markup characters in a value stay characters, and braces in a
// value are never expanded again); an unknown name is left as it stands. Single-line values are
// cut with "…" where they would leave their room, which is the element's data-width, else the
// rest of the page; the message is wrapped into lines below its first one, as many as data-height
// (else the rest of the page) holds. Needs a QGuiApplication, to measure the text.
FilledCover FillCoverTemplate(const QByteArray& svg, const CoverFields& fields);

struct CoverPage {
    QImage page; // kCoverWidth by kCoverHeight, Format_Grayscale8, every pixel 0 or 255
    bool messageCut = false;
    CoverProblem problem = CoverProblem::None;
    QString detail;
};

// Fills the template and draws it on the whole page, the template's view box stretched to the
// page, then turns it black and white by the conversion's threshold (never dithered, so that
// text stays sharp). No page when the template cannot be used.
CoverPage DrawCoverPage(const QByteArray& svg, const CoverFields& fields);

// Writes the page as a page TIFF for the fax document (see PageTiffWriter): the file is created
// and never replaces one that exists.
bool WriteCoverPageTiff(const QImage& page, const std::string& path);

} // namespace lumi::cover
