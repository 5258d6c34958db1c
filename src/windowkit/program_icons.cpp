#include "windowkit/program_icons.h"

#include <QFile>
#include <QString>
#include <initializer_list>

// The resources sit in a static library: nothing would pull their object file into a program
// unless it is referred to, so it is registered here, where the icons are asked for.
static void RegisterIconResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(program_icons);
        return true;
    }();
    (void)registered;
}

namespace lumi {

namespace {

QIcon IconFromResources(const QString& name, std::initializer_list<int> sizes,
                        const QString& themeName) {
    RegisterIconResources();
    QIcon icon;
    for (int size : sizes) {
        const QString file = QStringLiteral(":/icons/%1-%2.png").arg(name).arg(size);
        if (QFile::exists(file)) {
            icon.addFile(file, QSize(size, size));
        }
    }
    return icon.isNull() ? QIcon::fromTheme(themeName) : icon;
}

} // namespace

QIcon ApplicationIcon() {
    return IconFromResources(QStringLiteral("lumidesk"), {16, 32, 48, 64, 128, 256},
                             QStringLiteral("printer"));
}

QIcon ContactBookIcon() {
    return IconFromResources(QStringLiteral("contact-book"), {16, 32},
                             QStringLiteral("x-office-address-book"));
}

QIcon MassFaxIcon() {
    return IconFromResources(QStringLiteral("mass-fax"), {16, 32},
                             QStringLiteral("view-list-details"));
}

QIcon ContactEditIcon() {
    return IconFromResources(QStringLiteral("contact-edit"), {16, 32},
                             QStringLiteral("document-edit"));
}

QIcon ContactDeleteIcon() {
    return IconFromResources(QStringLiteral("contact-delete"), {16, 32},
                             QStringLiteral("edit-delete"));
}

} // namespace lumi
