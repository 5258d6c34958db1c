/*
 * Locates the queue's PPD relative to the program's folder and reads single quoted values out of a
 * PPD by key. FindQueuePpd tries the build-tree place before the installed one. ReadPpdValue scans
 * line by line and serves both ReadPpdNickName on a file and the queue setup, which reads the
 * server's copy of the PPD from memory.
 */
#include "monitorsetup/ppd_location.h"

#include <filesystem>
#include <fstream>

namespace lumi::monitorsetup {

std::optional<std::string> FindQueuePpd(const std::string& programFolder) {
    const std::filesystem::path folder(programFolder);
    for (const auto& candidate :
         {folder / kQueuePpdName, folder / ".." / "share" / "ppd" / "lumidesk" / kQueuePpdName}) {
        std::error_code error;
        // The error_code overload makes an unreadable path count as absent instead of throwing.
        if (std::filesystem::is_regular_file(candidate, error)) {
            // Example: programFolder /usr/bin gives /usr/share/ppd/lumidesk/lumidesk-kestro.ppd,
            // with "bin/.." folded without touching the filesystem.
            return candidate.lexically_normal().string();
        }
    }
    return std::nullopt;
}

std::optional<std::string> ReadPpdNickName(const std::string& ppdPath) {
    // A file that cannot be opened yields no lines and so nothing.
    std::ifstream in(ppdPath);
    return ReadPpdValue(in, "NickName");
}

std::optional<std::string> ReadPpdValue(std::istream& in, const std::string& name) {
    const std::string key = "*" + name + ":";
    std::string line;
    while (std::getline(in, line)) {
        // The key must start the line exactly, with the colon right after the name; indented lines
        // or "*NickName :" do not match.
        if (line.compare(0, key.size(), key) != 0) {
            continue;
        }
        const auto open = line.find('"', key.size());
        const auto close = open == std::string::npos ? open : line.find('"', open + 1);
        // Only the first matching line decides: without two quotes on it, later lines are not
        // tried.
        if (close == std::string::npos) {
            return std::nullopt;
        }
        // Example: `*NickName: "Lumidesk Kestro"` gives Lumidesk Kestro, the text between the
        // first two quotes on that line.
        return line.substr(open + 1, close - open - 1);
    }
    return std::nullopt;
}

} // namespace lumi::monitorsetup
