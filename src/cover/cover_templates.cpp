/*
 * Finds and reads cover designs. LoadCoverTemplate decides from the text it gets whether that text
 * is a file path, a built-in name or a user template name. It maps a built-in name to a Qt
 * resource and a user name to a file in UserCoverFolder, then hands the path to ReadTemplate.
 * ReadTemplate reads the file under a size cap and reports NotFound or Unreadable. UserCoverNames
 * lists the SVG files in the user folder, leaving out any name a built-in design or the no-cover
 * name already has.
 */
#include "cover/cover_templates.h"

#include "platform/known_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lumi::cover {

namespace {

// A template larger than this is not a cover design.
constexpr qint64 kMaxTemplateBytes = 4 << 20;

TemplateLoad ReadTemplate(const QString& name, const QString& path, bool builtIn) {
    QFile file(path);
    if (!file.exists()) {
        return {std::nullopt, TemplateProblem::NotFound};
    }
    // The size is checked before reading and again on the bytes actually read, since the file can
    // change in between.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxTemplateBytes) {
        return {std::nullopt, TemplateProblem::Unreadable};
    }
    // Asking for one byte past the cap lets the check below tell a file over the cap from one
    // exactly at it.
    const QByteArray bytes = file.read(kMaxTemplateBytes + 1);
    if (bytes.size() > kMaxTemplateBytes) {
        return {std::nullopt, TemplateProblem::Unreadable};
    }
    // A built-in design keeps an empty source, so its resource path never reaches the caller.
    return {CoverTemplate{name, builtIn ? QString() : path, bytes}, TemplateProblem::None};
}

} // namespace

QStringList BuiltInCoverNames() {
    return {QStringLiteral("classic"), QStringLiteral("modern")};
}

QString UserCoverFolder() {
    // With no data folder the result is an empty string, which both callers treat as "no user
    // templates".
    const std::optional<std::string> data = UserDataFolder(false);
    return data ? QString::fromStdString(*data) + QStringLiteral("/covers") : QString();
}

QStringList UserCoverNames() {
    const QString folder = UserCoverFolder();
    if (folder.isEmpty()) {
        return {};
    }
    QStringList names;
    const QStringList builtIn = BuiltInCoverNames();
    for (const QFileInfo& info :
         QDir(folder).entryInfoList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
        const QString name = info.completeBaseName();
        if (!builtIn.contains(name) && name != QStringView(kNoCover)) {
            names << name;
        }
    }
    return names;
}

TemplateLoad LoadCoverTemplate(const QString& nameOrFile) {
    // Any slash or a ".svg" ending makes the text a path, and the path then doubles as the name. A
    // user template whose name holds either is reached only by its path.
    if (nameOrFile.contains(u'/') || nameOrFile.endsWith(QStringLiteral(".svg"))) {
        return ReadTemplate(nameOrFile, nameOrFile, false);
    }
    if (BuiltInCoverNames().contains(nameOrFile)) {
        return ReadTemplate(nameOrFile, QStringLiteral(":/lumidesk/covers/%1.svg").arg(nameOrFile),
                            true);
    }
    const QString folder = UserCoverFolder();
    // Without this check, an empty name would resolve to a file called just ".svg" in the folder.
    if (nameOrFile.isEmpty() || folder.isEmpty()) {
        return {std::nullopt, TemplateProblem::NotFound};
    }
    return ReadTemplate(nameOrFile, folder + u'/' + nameOrFile + QStringLiteral(".svg"), false);
}

} // namespace lumi::cover
