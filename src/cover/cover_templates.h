#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumi::cover {

// The template that means "no cover page".
inline constexpr char16_t kNoCover[] = u"none";
// The design offered when a template of the user's cannot be used.
inline constexpr char16_t kDefaultCover[] = u"classic";

// The designs that come with the program, in the order they are offered.
QStringList BuiltInCoverNames();

// $XDG_DATA_HOME/lumidesk/covers (default ~/.local/share/lumidesk/covers): the user's own
// templates, one SVG file each, named after the file without ".svg".
QString UserCoverFolder();
// The user's templates found there, sorted; a name that a built-in design has is left out.
QStringList UserCoverNames();

enum class TemplateProblem {
    None,
    NotFound,   // no such design, no such file
    Unreadable, // the file is there but cannot be read (or is too large)
};

struct CoverTemplate {
    QString name;   // as the user chose it
    QString source; // the file it came from; empty for a built-in design
    QByteArray svg;
};

struct TemplateLoad {
    std::optional<CoverTemplate> cover;
    TemplateProblem problem = TemplateProblem::None;
};

// A built-in design by name, a user template by name, or an SVG file by path (anything holding
// a '/' or ending in ".svg"). Whether the SVG parses is for the drawing to find.
TemplateLoad LoadCoverTemplate(const QString& nameOrFile);

} // namespace lumi::cover
