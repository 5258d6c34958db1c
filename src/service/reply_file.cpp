/*
 * Works out the path of result.xml afresh on every call, then writes the reply there or takes the
 * lock file beside it.
 */
#include "service/reply_file.h"

#include "platform/file_io.h"
#include "platform/known_folders.h"

#include <cstring>

namespace lumi {

std::optional<std::string> ResultFilePath() {
    auto folder = ApplicationDataFolder(true);
    if (!folder) {
        return std::nullopt;
    }
    // A separator is added when missing, so that "result.xml" is joined to the folder as a name
    // inside it.
    if (folder->empty() || folder->back() != '/') {
        folder->push_back('/');
    }
    return *folder + "result.xml";
}

std::optional<std::string> SaveReply(std::string_view reply) {
    const auto path = ResultFilePath();
    if (!path) {
        return std::nullopt;
    }
    // Without a zero byte, find returns npos and substr keeps the whole reply.
    const std::size_t end = reply.find('\0');
    const std::string text(reply.substr(0, end));
    if (!WriteFileAtomically(*path, text)) {
        return std::nullopt;
    }
    return path;
}

std::optional<FileLock> LockResultFile() {
    const auto path = ResultFilePath();
    if (!path) {
        return std::nullopt;
    }
    return FileLock::Acquire(*path + ".lock");
}

} // namespace lumi
