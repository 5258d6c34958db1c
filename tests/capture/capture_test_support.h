#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace lumi::test {

// A throw-away folder under /tmp with no '.' in its path (the job entries' page counts need
// that), mode 0755 so that a dropped-to user may pass through it. Removed with its contents.
class CaptureFolder {
public:
    CaptureFolder();
    ~CaptureFolder();
    CaptureFolder(const CaptureFolder&) = delete;
    CaptureFolder& operator=(const CaptureFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// An A4 PDF of the given number of pages, made by the real Ghostscript from PostScript; each
// page shows its number and a black box.
void MakePdf(const std::string& path, int pages);

// An A4 PDF whose pages are grey noise, so that each page image takes its full size on disk
// (about 3.7 MiB at 200 dpi) however it is compressed.
void MakeNoisyPdf(const std::string& path, int pages);

// The sorted names in a folder, "." and ".." left out.
std::vector<std::string> FolderNames(const std::string& folder);

struct FileFacts {
    uid_t owner = 0;
    mode_t mode = 0; // permission bits only
    bool directory = false;
    bool symlink = false;
};
FileFacts Facts(const std::string& path);

// The uid of a test account of that name, made with useradd (uid >= 1000, no home folder) when
// it does not exist yet; an existing account is used as it is. 0 when it cannot be had.
uid_t EnsureTestUser(const std::string& name);

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// How a program is started: as the caller itself, or (from root) as that uid and gid without
// supplementary groups; and with a termination request already waiting for it (SIGTERM blocked
// and raised before the program starts, as a cancel that comes at once).
struct ChildStart {
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    bool terminatePending = false;
};

// Runs a program with exactly the given environment (no shell), its standard input read from
// inputPath (or /dev/null when empty), and collects its exit code and output.
ProgramRun RunProgram(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment,
                      const std::string& inputPath = {}, const ChildStart& start = {});

} // namespace lumi::test
