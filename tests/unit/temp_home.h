#pragma once

#include <string>
#include <string_view>

namespace lumi::test {

// A throw-away home folder for one test: HOME points at it and the XDG variables are unset, so
// every user folder of the program resolves inside it. Removed again at the end of the test.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& root() const { return root_; }
    std::string home() const { return root_ + "/home"; }
    // A program folder holding a copy of the real resources, and the path of a program in it.
    std::string programFolder() const { return root_ + "/program/"; }
    std::u16string programPath() const;
    std::string settingsPath() const { return home() + "/.config/lumidesk/app_config.ini"; }
    // The system's configuration folder ($XDG_CONFIG_DIRS points at its parent), empty at first:
    // no preset of the machine's own reaches a test.
    std::string systemFolder() const { return root_ + "/xdg/lumidesk"; }

private:
    std::string root_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, std::string_view bytes);
// A text file as UTF-16LE with the mark FF FE, from UTF-8 text.
void WriteUtf16File(const std::string& path, std::string_view utf8);
// A UTF-16LE file with the mark read back as UTF-8 text (the mark dropped).
std::string ReadUtf16File(const std::string& path);

} // namespace lumi::test
