/*
 * Builds a throw-away tree for a test under a root made by mkdtemp. It points HOME and
 * XDG_CONFIG_DIRS into that tree and clears the other XDG variables. The free functions copy file
 * bytes unchanged and convert UTF-8 to and from UTF-16LE with the mark.
 */
#include "temp_home.h"

#include "platform/unicode.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace lumi::test {

TempHome::TempHome() {
    std::string pattern = (fs::temp_directory_path() / "lumidesk-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so the string's own buffer is passed to it.
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
    fs::create_directories(home());
    fs::create_directories(programFolder() + "images");
    const fs::path resources = LUMIDESK_RESOURCES_DIR;
    // copy_file throws if a resource is missing, so a broken resource folder fails the fixture.
    fs::copy_file(resources / "lang.ini", programFolder() + "lang.ini");
    for (const char* logo : {"en_logo.gif", "de_logo.gif", "ru_logo.gif"}) {
        fs::copy_file(resources / "images" / logo, programFolder() + "images/" + logo);
    }
    ::setenv("HOME", home().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("XDG_CONFIG_DIRS", (root_ + "/xdg").c_str(), 1);
}

TempHome::~TempHome() {
    std::error_code ignored;
    // Errors are ignored so the destructor never throws; the environment keeps the values the
    // constructor set.
    fs::remove_all(root_, ignored);
}

std::u16string TempHome::programPath() const {
    return Utf8ToUtf16(programFolder() + "lumidesk");
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteUtf16File(const std::string& path, std::string_view utf8) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : Utf8ToUtf16(utf8)) {
        // Low byte first: 'A' (0x0041) becomes 41 00.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    WriteBytes(path, bytes);
}

std::string ReadUtf16File(const std::string& path) {
    const std::string bytes = ReadBytes(path);
    std::u16string text;
    // Skips the mark without checking it. An odd last byte is dropped, and a file of fewer than
    // four bytes gives empty text.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return Utf16ToUtf8(text);
}

} // namespace lumi::test
