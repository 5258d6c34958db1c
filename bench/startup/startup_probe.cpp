// The desktop program from start to its first window, which it closes as soon as it shows: the
// start-up as the user waits for it, with the conversion of the job included.
#include "app/desktop_program.h"

#include <QApplication>
#include <QDialog>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    lumi::DesktopProgramHooks hooks;
    hooks.firstWindowShown = [](QDialog& window) {
        window.done(2);
    };
    return lumi::RunDesktopProgram(std::vector<std::string>(argv, argv + argc), hooks);
}
