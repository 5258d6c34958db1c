/*
 * Turns an SVG cover template into a black-and-white fax page. FillCoverTemplate parses the
 * template, replaces known "{{field}}" marks in each text node in one pass, fits single values to
 * the room that the text's position and the page margins leave, and wraps the message over as many
 * cloned <text> lines as fit; then it strips the data-width and data-height room attributes.
 * DrawCoverPage parses the filled SVG again, takes out <text> elements simple enough to draw with
 * QPainter, lets QSvgRenderer draw the rest, draws the taken texts on top and thresholds the grey
 * levels. WriteCoverPageTiff packs that page to one bit per pixel and writes it through the page
 * TIFF writer.
 */
#include "cover/cover_drawing.h"

#include "conversion/binarise.h"
#include "conversion/page_tiff.h"

#include <QDomDocument>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <vector>

namespace lumi::cover {

namespace {

constexpr QChar kEllipsis(0x2026);

// The part of a page kept clear when an element names no room of its own.
constexpr double kPageMarginShare = 0.05;

// Width and height of the template's user space; the cover's pixel size when the template gives
// none that is usable.
struct ViewBox {
    double width = kCoverWidth;
    double height = kCoverHeight;
};

// Only the leading run of digits, signs, points and exponent letters is parsed: "12.5pt" gives
// 12.5 and "10 20" gives 10. Text that does not parse to a finite number, such as "auto" or
// "1e999", gives fallback.
double Number(const QString& text, double fallback) {
    // "12", "12px", "12.5pt" (units taken as user units), the first of a list "10 20".
    QString t = text.trimmed();
    t = t.section(QRegularExpression(QStringLiteral("[\\s,]+")), 0, 0);
    qsizetype end = 0;
    while (end < t.size() && (t[end].isDigit() || t[end] == u'.' || t[end] == u'-' ||
                              t[end] == u'+' || t[end] == u'e' || t[end] == u'E')) {
        ++end;
    }
    bool ok = false;
    const double value = t.left(end).toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

// A viewBox of exactly four parts gives width and height from its last two; otherwise the root's
// width and height attributes are read. A non-positive result resets both to the cover size, so
// viewBox="0 0 0 100" gives kCoverWidth by kCoverHeight.
ViewBox ViewBoxOf(const QDomElement& root) {
    ViewBox box;
    const QStringList parts =
        root.attribute(QStringLiteral("viewBox"))
            .split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    if (parts.size() == 4) {
        box.width = Number(parts[2], box.width);
        box.height = Number(parts[3], box.height);
    } else {
        box.width = Number(root.attribute(QStringLiteral("width")), box.width);
        box.height = Number(root.attribute(QStringLiteral("height")), box.height);
    }
    if (!(box.width > 0) || !(box.height > 0)) {
        box = ViewBox{};
    }
    return box;
}

// A presentation attribute of the element, also when Inkscape writes it into "style".
QString OwnProperty(const QDomElement& e, const QString& name) {
    if (e.hasAttribute(name)) {
        return e.attribute(name);
    }
    // The declarations of style are checked in order and the first whose name matches wins; a
    // declaration with nothing before its colon is skipped.
    for (const QString& declaration : e.attribute(QStringLiteral("style")).split(u';')) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon > 0 && declaration.left(colon).trimmed() == name) {
            return declaration.mid(colon + 1).trimmed();
        }
    }
    return {};
}

// The property as the element inherits it.
QString Property(QDomNode node, const QString& name) {
    // Walks from the node up to the document, so a value set on a <g> or on the root applies to
    // the texts inside; an empty value counts as unset and the search goes on upward.
    for (; !node.isNull(); node = node.parentNode()) {
        if (node.isElement()) {
            const QString value = OwnProperty(node.toElement(), name);
            if (!value.isEmpty()) {
                return value;
            }
        }
    }
    return {};
}

// Characters that XML cannot hold (and so no template can) become nothing; line breaks become
// spaces unless lines are kept.
QString CleanText(const QString& value, bool keepLines) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A valid surrogate pair is copied as one character; lone surrogates and U+FFFE or U+FFFF
        // are dropped.
        if (c.isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
            out += c;
            out += value[++i];
            continue;
        }
        if (c.isSurrogate() || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) {
            continue;
        }
        // CR LF counts as one break: the CR is skipped when LF follows, and the LF then makes the
        // break.
        if (c == u'\r') {
            if (i + 1 < value.size() && value[i + 1] == u'\n') {
                continue;
            }
            out += keepLines ? QChar(u'\n') : QChar(u' ');
        } else if (c == u'\n' || c.unicode() == 0x2028 || c.unicode() == 0x2029) {
            out += keepLines ? QChar(u'\n') : QChar(u' ');
        } else if (c == u'\t') {
            out += u' ';
        } else if (c.unicode() >= 0x20 && !(c.unicode() >= 0x7F && c.unicode() < 0xA0)) {
            out += c;
        }
    }
    return out;
}

// One pass over the text: each "{{name}}" of a known field becomes its value; values are never
// looked at again, so braces in them stay as typed.
QString Substitute(QStringView text, const CoverFields& fields, bool& substituted) {
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u"{{", i);
        // With no further "{{", or none closed by "}}" after it, the loop stops and the rest is
        // copied unchanged: "a {{x" comes back as "a {{x".
        if (open < 0) {
            break;
        }
        const qsizetype close = text.indexOf(u"}}", open + 2);
        if (close < 0) {
            break;
        }
        const QStringView name = text.mid(open + 2, close - open - 2);
        out += text.mid(i, open - i);
        if (const std::optional<QString> value = FieldValue(fields, name)) {
            out += CleanText(*value, false);
            // The flag is only ever set here, never cleared, so the caller starts it at false and
            // may share it across calls.
            substituted = true;
            i = close + 2;
        } else {
            // Left as typed; the scan goes on after the opening braces.
            out += text.mid(open, 2);
            i = open + 2;
        }
    }
    out += text.mid(i);
    return out;
}

// How text is set where a node stands, and its room.
struct TextRoom {
    QDomElement textElement; // the <text> the node belongs to
    QFont font;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double lineHeight = 0;
};

// Position, font and anchor are inherited from the node's parent upward through Property. The
// width runs from x to the right margin for a start anchor, from the left margin to x for an end
// anchor, and twice the nearer side for middle: with a view box 1000 wide the margin is 50, and
// x=300 in the middle gives 2 × min(250, 650) = 500. data-width and data-height replace the widths
// and heights so found.
TextRoom RoomOf(const QDomText& node, const ViewBox& box) {
    TextRoom room;
    QDomNode n = node.parentNode();
    // The nearest <text> ancestor, matched by local name so a prefixed one counts too; it stays
    // null when the node is in none.
    for (; !n.isNull(); n = n.parentNode()) {
        if (n.isElement() && n.toElement().tagName().section(u':', -1) == QStringLiteral("text")) {
            room.textElement = n.toElement();
            break;
        }
    }
    const QDomNode start = node.parentNode();
    room.x = Number(Property(start, QStringLiteral("x")), 0);
    room.y = Number(Property(start, QStringLiteral("y")), 0);
    // The size is held between 1 and 2000 user units, 16 when unset or unreadable; the line height
    // is 1.25 times it.
    const double size =
        std::clamp(Number(Property(start, QStringLiteral("font-size")), 16), 1.0, 2000.0);
    QString family = Property(start, QStringLiteral("font-family")).section(u',', 0, 0).trimmed();
    family.remove(u'\'');
    family.remove(u'"');
    // Only the first family of the list is used, with its quotes stripped; DejaVu Sans when none
    // is given.
    room.font = QFont(family.isEmpty() ? QStringLiteral("DejaVu Sans") : family);
    room.font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    const QString weight = Property(start, QStringLiteral("font-weight"));
    // Bold for "bold", "bolder" or a numeric weight of 600 or more; an unreadable weight counts as
    // 400.
    room.font.setBold(weight == QStringLiteral("bold") || weight == QStringLiteral("bolder") ||
                      Number(weight, 400) >= 600);
    room.lineHeight = size * 1.25;

    const double margin = box.width * kPageMarginShare;
    const QString anchor = Property(start, QStringLiteral("text-anchor"));
    double width = box.width - room.x - margin;
    if (anchor == QStringLiteral("end")) {
        width = room.x - margin;
    } else if (anchor == QStringLiteral("middle")) {
        width = 2 * std::min(room.x - margin, box.width - margin - room.x);
    }
    const QString ownWidth = Property(start, QStringLiteral("data-width"));
    // The width is at least 1; the height, from y down to 95% of the page, may be 0, which
    // FillCoverTemplate's clamp still turns into one line.
    room.width = std::max(1.0, Number(ownWidth, width));
    const double height = box.height * (1 - kPageMarginShare) - room.y;
    room.height = std::max(0.0, Number(Property(start, QStringLiteral("data-height")), height));
    return room;
}

// Cuts a line to width, ending it in "…". The longest start that fits is searched by halves:
// a value may be thousands of characters long.
QString Cut(const QString& line, const QFontMetricsF& metrics, double width) {
    qsizetype fits = 0;
    // Invariant: the first fits characters plus "…" fit and the first tooLong characters plus "…"
    // do not. tooLong starts one past the length, so a line of 10 characters is first probed at 5.
    qsizetype tooLong = line.size() + 1;
    while (tooLong - fits > 1) {
        const qsizetype middle = fits + (tooLong - fits) / 2;
        if (metrics.horizontalAdvance(line.left(middle) + kEllipsis) <= width) {
            fits = middle;
        } else {
            tooLong = middle;
        }
    }
    if (fits > 0 && fits < line.size() && line[fits].isLowSurrogate()) {
        --fits; // never half a character
    }
    // When not even the ellipsis fits, fits stays 0 and the result is "…" alone.
    return line.left(fits) + kEllipsis;
}

QString FitLine(const QString& line, const QFontMetricsF& metrics, double width) {
    // A line that fits comes back unchanged, so Cut runs only on overflow.
    return metrics.horizontalAdvance(line) <= width ? line : Cut(line, metrics, width);
}

// The message in lines of at most width, words kept whole where they fit; at most maxLines
// lines (and no more work once they are full), the last one cut with "…" when text is left.
QStringList WrapMessage(const QString& message, const QFontMetricsF& metrics, double width,
                        int maxLines, bool& cut) {
    QStringList lines;
    // full is true once lines holds one more than maxLines; that surplus shows at the end that
    // text was left over, and is dropped there.
    auto full = [&] {
        return lines.size() > maxLines;
    };
    for (const QString& paragraph : message.split(u'\n')) {
        if (full()) {
            break;
        }
        QString line;
        for (const QString& word : paragraph.split(u' ')) {
            if (full()) {
                break;
            }
            const QString joined = line.isEmpty() ? word : line + u' ' + word;
            if (metrics.horizontalAdvance(joined) <= width) {
                line = joined;
                continue;
            }
            if (!line.isEmpty()) {
                lines << line;
                line.clear();
            }
            // A word longer than a line is broken where the line ends.
            QString rest = word;
            while (!rest.isEmpty() && metrics.horizontalAdvance(rest) > width && !full()) {
                // The longest start of the word that fits is grown one character at a time, and at
                // least one character is taken even when it overflows, so the loop always
                // advances.
                qsizetype take = 1;
                while (take < rest.size() &&
                       metrics.horizontalAdvance(rest.left(take + 1)) <= width) {
                    ++take;
                }
                if (take < rest.size() && rest[take].isLowSurrogate()) {
                    --take;
                }
                take = std::max<qsizetype>(take, 1);
                lines << rest.left(take);
                rest = rest.mid(take);
            }
            line = rest;
        }
        // Each paragraph ends with its last line, even an empty one, so blank paragraphs keep
        // their empty lines in the middle of the message.
        lines << line;
    }
    // Empty lines at the end are removed, but at least one line remains, since the first paragraph
    // always adds one; FillCoverTemplate relies on front and back.
    while (!lines.isEmpty() && lines.back().isEmpty() && lines.size() > 1) {
        lines.removeLast();
    }
    // With maxLines 3 and four or more lines gathered, the first three are kept, the third ends in
    // "…" and cut is set.
    if (lines.size() > maxLines) {
        cut = true;
        lines = lines.mid(0, std::max(maxLines, 1));
        lines.back() = Cut(lines.back(), metrics, width);
    }
    return lines;
}

// Gathers every text node under node depth-first in document order, turning CDATA sections into
// text nodes on the way, so the document is changed by this walk.
void CollectTextNodes(QDomNode node, std::vector<QDomText>& out) {
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isCDATASection()) {
            // A CDATA section is written out as it is, so a value holding "]]>" would end it and
            // add markup; as a plain text node its value is escaped like any other.
            const QDomText plain =
                node.ownerDocument().createTextNode(child.toCDATASection().data());
            node.replaceChild(plain, child);
            // child now refers to the replacement, so nextSibling goes on from the same place.
            child = plain;
        }
        if (child.isText()) {
            out.push_back(child.toText());
        } else if (child.isElement()) {
            CollectTextNodes(child, out);
        }
    }
}

// data-width and data-height are read only by RoomOf; they are removed from every element so the
// filled SVG carries none of them.
void RemoveRoomAttributes(QDomElement element) {
    element.removeAttribute(QStringLiteral("data-width"));
    element.removeAttribute(QStringLiteral("data-height"));
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        RemoveRoomAttributes(child);
    }
}

// A <text> drawn here rather than by QtSvg, which sets every glyph anew as an outline (about
// 2 ms a line of a page): plain text with the presentation attributes below, no transform, no
// style sheet, no child elements. Anything else is left to QtSvg.
struct PlainText {
    QString text;
    QPointF at; // the baseline's start, or end or middle by the anchor, in view box units
    double size = 16;
    QFont font; // at 100 pixels, scaled by size / 100 as QtSvg does
    QColor colour;
    int anchor = 0; // 0 start, 1 middle, 2 end
};

// True when each attribute is in allowed or is a namespace declaration starting with "xmlns"; an
// element without attributes passes.
bool OnlyAttributes(const QDomElement& e, std::initializer_list<const char*> allowed) {
    const QDomNamedNodeMap attributes = e.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QString name = attributes.item(i).nodeName();
        bool known = name.startsWith(QStringLiteral("xmlns"));
        for (const char* a : allowed) {
            known = known || name == QLatin1String(a);
        }
        if (!known) {
            return false;
        }
    }
    return true;
}

// Stricter than Number: the whole trimmed text must parse, with only a "px" suffix allowed, so
// "12" and "12px" pass while "12pt" and "12 14" do not.
bool IsNumber(const QString& text) {
    bool ok = false;
    QString t = text.trimmed();
    if (t.endsWith(QStringLiteral("px"))) {
        t.chop(2);
    }
    t.toDouble(&ok);
    return ok;
}

// Nothing is taken unless the <text> has no child elements and only the listed attributes, and
// each ancestor is a <g> or the root, each with only its listed attributes; a style, transform or
// class anywhere up the chain leaves the element to QtSvg.
std::optional<PlainText> AsPlainText(const QDomElement& text) {
    if (!text.firstChildElement().isNull() ||
        !OnlyAttributes(text, {"x", "y", "id", "font-family", "font-size", "font-weight",
                               "font-style", "text-anchor", "fill"})) {
        return std::nullopt;
    }
    for (QDomNode n = text.parentNode(); n.isElement(); n = n.parentNode()) {
        const QDomElement e = n.toElement();
        const QString tag = e.tagName().section(u':', -1);
        // The root is the ancestor whose parent is not an element but the document node.
        const bool root = !e.parentNode().isElement();
        if (root ? !OnlyAttributes(e, {"width", "height", "viewBox", "version", "baseProfile", "id",
                                       "font-family", "font-size", "font-weight", "font-style",
                                       "text-anchor", "fill"})
                 : tag != QStringLiteral("g") ||
                       !OnlyAttributes(e, {"id", "font-family", "font-size", "font-weight",
                                           "font-style", "text-anchor", "fill"})) {
            return std::nullopt;
        }
    }
    PlainText plain;
    const QString x = text.attribute(QStringLiteral("x"), QStringLiteral("0"));
    const QString y = text.attribute(QStringLiteral("y"), QStringLiteral("0"));
    const QString size = Property(text, QStringLiteral("font-size"));
    // x, y and a given font-size must be plain numbers; lists or other units leave the element to
    // QtSvg.
    if (!IsNumber(x) || !IsNumber(y) || (!size.isEmpty() && !IsNumber(size))) {
        return std::nullopt;
    }
    plain.at = QPointF(Number(x, 0), Number(y, 0));
    plain.size = size.isEmpty() ? 16 : Number(size, 16);
    // A size of 0 or less leaves the element to QtSvg.
    if (!(plain.size > 0)) {
        return std::nullopt;
    }
    const QString fill = Property(text, QStringLiteral("fill"));
    // An unset fill is black; fill="none" becomes transparent and is skipped when drawing; any
    // other fill QColor cannot read, such as a url() paint, leaves the element to QtSvg.
    plain.colour = fill.isEmpty() ? QColor(Qt::black) : QColor(fill);
    if (fill != QStringLiteral("none") && !plain.colour.isValid()) {
        return std::nullopt;
    }
    if (fill == QStringLiteral("none")) {
        plain.colour = QColor(Qt::transparent);
    }
    const QString anchor = Property(text, QStringLiteral("text-anchor"));
    plain.anchor = anchor == QStringLiteral("middle") ? 1 : anchor == QStringLiteral("end") ? 2 : 0;
    QString family = Property(text, QStringLiteral("font-family")).section(u',', 0, 0).trimmed();
    family.remove(u'\'');
    family.remove(u'"');
    plain.font = QFont(family.isEmpty() ? QStringLiteral("DejaVu Sans") : family);
    plain.font.setPixelSize(100);
    const QString weight = Property(text, QStringLiteral("font-weight"));
    plain.font.setBold(weight == QStringLiteral("bold") || weight == QStringLiteral("bolder") ||
                       Number(weight, 400) >= 600);
    plain.font.setItalic(Property(text, QStringLiteral("font-style")) == QStringLiteral("italic"));
    // As QtSvg reads text by default: runs of white space are one space, none at the ends.
    plain.text = text.text().simplified();
    return plain;
}

// Takes the plain texts out of the document, to be drawn over what QtSvg draws.
std::vector<PlainText> TakePlainTexts(QDomDocument& doc) {
    std::vector<PlainText> taken;
    std::vector<QDomElement> texts;
    // The elements are gathered before any is removed, so removal does not disturb the walk. Only
    // elements named exactly "text" are found; a prefixed one stays with QtSvg.
    const QDomNodeList list = doc.elementsByTagName(QStringLiteral("text"));
    for (int i = 0; i < list.size(); ++i) {
        texts.push_back(list.at(i).toElement());
    }
    for (QDomElement& text : texts) {
        if (std::optional<PlainText> plain = AsPlainText(text)) {
            taken.push_back(std::move(*plain));
            text.parentNode().removeChild(text);
        }
    }
    return taken;
}

void DrawPlainTexts(QPainter& painter, const std::vector<PlainText>& texts, const ViewBox& box,
                    const QPointF& origin) {
    // View box units are mapped onto the page with separate x and y scales after shifting by the
    // view box origin: a point p lands at (p − origin) × pixels per unit.
    painter.save();
    painter.scale(kCoverWidth / box.width, kCoverHeight / box.height);
    painter.translate(-origin);
    for (const PlainText& t : texts) {
        if (t.text.isEmpty() || t.colour.alpha() == 0) {
            continue;
        }
        painter.save();
        painter.translate(t.at);
        painter.scale(t.size / 100, t.size / 100);
        painter.setFont(t.font);
        painter.setPen(t.colour);
        const double width = QFontMetricsF(t.font).horizontalAdvance(t.text);
        // The baseline point is the start for a start anchor; the text moves left by its full
        // width for an end anchor and by half for middle.
        const double x = t.anchor == 2 ? -width : t.anchor == 1 ? -width / 2 : 0;
        painter.drawText(QPointF(x, 0), t.text);
        painter.restore();
    }
    painter.restore();
}

// The viewBox's min-x and min-y, or (0, 0) when it does not have four parts.
QPointF ViewBoxOrigin(const QDomElement& root) {
    const QStringList parts =
        root.attribute(QStringLiteral("viewBox"))
            .split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    return parts.size() == 4 ? QPointF(Number(parts[0], 0), Number(parts[1], 0)) : QPointF();
}

} // namespace

FilledCover FillCoverTemplate(const QByteArray& svg, const CoverFields& fields) {
    FilledCover filled;
    QDomDocument doc;
    QString error;
    int line = 0;
    int column = 0;
    // Namespace processing is off, so tag names keep their prefixes; the checks here and in RoomOf
    // compare only the part after the last colon.
    if (!doc.setContent(svg, false, &error, &line, &column)) {
        filled.problem = CoverProblem::NotXml;
        filled.detail = QStringLiteral("%1 (line %2, column %3)").arg(error).arg(line).arg(column);
        return filled;
    }
    const QDomElement root = doc.documentElement();
    // The root passes by local name, so a prefixed svg root is accepted.
    if (root.isNull() || root.tagName().section(u':', -1) != QStringLiteral("svg")) {
        filled.problem = CoverProblem::NoSvgRoot;
        filled.detail = root.isNull() ? QString() : root.tagName();
        return filled;
    }
    const ViewBox box = ViewBoxOf(root);
    std::vector<QDomText> nodes;
    CollectTextNodes(root, nodes);
    const QString messageMark = QStringLiteral("{{%1}}").arg(QStringView(kMessageField));
    for (QDomText& node : nodes) {
        const QString text = node.data();
        if (!text.contains(QStringLiteral("{{"))) {
            continue;
        }
        const TextRoom room = RoomOf(node, box);
        const QFontMetricsF metrics(room.font);
        const qsizetype mark = text.indexOf(messageMark);
        bool substituted = false;
        // Without the message mark, or outside any <text>, the node is substituted in place and
        // fitted to one line of the room's width only when a field was actually replaced.
        if (mark < 0 || room.textElement.isNull()) {
            const QString value = Substitute(text, fields, substituted);
            node.setData(substituted ? FitLine(value, metrics, room.width) : value);
            continue;
        }
        const QString before = Substitute(QStringView(text).left(mark), fields, substituted);
        const QString after =
            Substitute(QStringView(text).mid(mark + messageMark.size()), fields, substituted);
        // A room taller than any page (data-height="1e12") must not overflow the count.
        const int maxLines =
            static_cast<int>(std::clamp(room.height / room.lineHeight, 1.0, 10000.0));
        QStringList lines = WrapMessage(CleanText(fields.message, true), metrics, room.width * 0.97,
                                        maxLines, filled.messageCut);
        lines.front().prepend(before);
        lines.back().append(after);
        node.setData(lines.front());
        // Each further line is a <text> of its own, as the first one is set, one line lower.
        QDomNode previous = room.textElement;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // A shallow clone keeps the <text>'s attributes but not its children; the id is
            // dropped so no two elements share one, and y steps by the line height: y=100 at size
            // 16 gives lines at 100, 120 and 140.
            QDomElement next = room.textElement.cloneNode(false).toElement();
            next.setAttribute(QStringLiteral("y"), room.y + room.lineHeight * double(i));
            next.removeAttribute(QStringLiteral("id"));
            next.appendChild(doc.createTextNode(lines[i]));
            // Inserting after the previous clone keeps the lines in order after the original
            // <text>.
            room.textElement.parentNode().insertAfter(next, previous);
            previous = next;
        }
    }
    RemoveRoomAttributes(doc.documentElement());
    // An indent of -1 writes no added whitespace between elements.
    filled.svg = doc.toByteArray(-1);
    return filled;
}

CoverPage DrawCoverPage(const QByteArray& svg, const CoverFields& fields) {
    CoverPage result;
    const FilledCover filled = FillCoverTemplate(svg, fields);
    result.messageCut = filled.messageCut;
    result.problem = filled.problem;
    result.detail = filled.detail;
    if (filled.problem != CoverProblem::None) {
        return result;
    }
    QDomDocument doc;
    // The filled SVG is parsed again so that TakePlainTexts can remove elements from it.
    doc.setContent(filled.svg);
    const ViewBox box = ViewBoxOf(doc.documentElement());
    const QPointF origin = ViewBoxOrigin(doc.documentElement());
    // The taken texts are gone from doc before it is serialised for QSvgRenderer, so each is drawn
    // once, by DrawPlainTexts on top.
    const std::vector<PlainText> texts = TakePlainTexts(doc);
    QSvgRenderer renderer(doc.toByteArray(-1));
    // NotDrawable when QtSvg rejects what remains of the document.
    if (!renderer.isValid()) {
        result.problem = CoverProblem::NotDrawable;
        return result;
    }
    // Drawn in colour, the painter's fastest form, and thresholded by grey level.
    QImage drawn(kCoverWidth, kCoverHeight, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        // Without anti-aliasing, edges get no grey pixels for the threshold to split.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        renderer.render(&painter, QRectF(0, 0, kCoverWidth, kCoverHeight));
        DrawPlainTexts(painter, texts, box, origin);
    }
    QImage page(kCoverWidth, kCoverHeight, QImage::Format_Grayscale8);
    for (int y = 0; y < kCoverHeight; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        uchar* out = page.scanLine(y);
        for (int x = 0; x < kCoverWidth; ++x) {
            // A pixel whose grey level is above kThresholdLevel becomes white (255), any other
            // black (0).
            out[x] = qGray(in[x]) > kThresholdLevel ? 255 : 0;
        }
    }
    result.page = std::move(page);
    return result;
}

// Takes only a page of the cover's size in 8-bit grey, as DrawCoverPage makes it. Each row is
// packed to one bit per pixel by the threshold binariser and written in turn; a row that fails to
// write stops the loop, and the result is that of Finish.
bool WriteCoverPageTiff(const QImage& page, const std::string& path) {
    if (page.width() != kCoverWidth || page.height() != kCoverHeight ||
        page.format() != QImage::Format_Grayscale8) {
        return false;
    }
    PageTiffWriter writer;
    if (!writer.Open(path)) {
        return false;
    }
    Binariser binariser(Binariser::Method::Threshold, kCoverWidth);
    // The row size rounds up to whole bytes: 1700 pixels take 213 bytes.
    std::vector<std::uint8_t> bits((kCoverWidth + 7) / 8);
    for (int y = 0; y < kCoverHeight; ++y) {
        binariser.Row(page.constScanLine(y), bits.data());
        if (!writer.WriteRow(bits.data())) {
            break;
        }
    }
    return writer.Finish();
}

} // namespace lumi::cover
