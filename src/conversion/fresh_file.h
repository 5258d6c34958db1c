#pragma once

#include <optional>
#include <string>

namespace lumi {

// A file that this process has just created (mode 0600), open for reading and writing. Closes its
// descriptor when it goes away; the file itself stays.
class FreshFile {
public:
    FreshFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    FreshFile(FreshFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
        other.fd_ = -1;
    }
    FreshFile& operator=(FreshFile&& other) noexcept;
    FreshFile(const FreshFile&) = delete;
    FreshFile& operator=(const FreshFile&) = delete;
    ~FreshFile();

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // Hands the descriptor over to the caller, who closes it.
    int Release();

private:
    int fd_ = -1;
    std::string path_;
};

// Creates "<stem><suffix>"; when a file or link of that name is already there (left by an earlier
// run, or someone else's), creates "<stem>-XXXXXX<suffix>" with a random part instead. An
// existing file is never opened, replaced or followed through a link. Nothing when neither can
// be created.
std::optional<FreshFile> CreateFreshFile(const std::string& stem, const std::string& suffix);

// Replaces whatever path names (a file, or a link, which is not followed) by a new empty file of
// mode 0600 whatever the umask, for a tool to write into: the tool keeps the mode of the file it
// truncates, so the contents are never readable by others, not even for a moment. False when it
// cannot be made.
bool CreatePrivateFile(const std::string& path);
// The same, kept open for reading and writing.
std::optional<FreshFile> ReplaceWithPrivateFile(const std::string& path);

} // namespace lumi
