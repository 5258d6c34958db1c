#include "app/desktop_program.h"
#include "platform/dump_protection.h"

#include <QApplication>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    // The password is in this process's memory from the settings on.
    lumi::KeepMemoryPrivate();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumidesk"));
    QApplication::setDesktopFileName(QStringLiteral("lumidesk"));
    // Qt has taken its own options (-platform and the like) out of argv by now.
    const std::vector<std::string> arguments(argv, argv + argc);
    return lumi::RunDesktopProgram(arguments);
}
