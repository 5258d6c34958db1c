// The desktop program from start to its first window, which it closes as soon as it shows: the
// start-up as the user waits for it, with the conversion of the job included. When
// LUMIDESK_PROBE_SHOWN names a file, that file is created the moment the window shows, so a
// script that started the program some other way (the print road) can time it.
#include "app/desktop_program.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    lumi::DesktopProgramHooks hooks;
    hooks.firstWindowShown = [](QDialog& window) {
        const QString mark = qEnvironmentVariable("LUMIDESK_PROBE_SHOWN");
        if (!mark.isEmpty()) {
            QFile(mark).open(QIODevice::WriteOnly);
        }
        window.done(2);
    };
    return lumi::RunDesktopProgram(std::vector<std::string>(argv, argv + argc), hooks);
}
