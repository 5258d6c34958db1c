#pragma once

#include "platform/unique_fd.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lumi::capture {

// Starts writing a file of the folder to disk without waiting for it, so that the writes of
// several files overlap and a later fsync mostly finds them done.
void StartWriteBack(int folderFd, const std::string& name);

// Waits for the renderer while it writes page images into a folder, starting each image on its
// way to disk as soon as the renderer closes it: the disk writes overlap the drawing of the next
// pages instead of following all of them.
class PageWriteBack {
public:
    // Images are the files whose names start with prefix and end with ".part".
    PageWriteBack(int folderFd, std::string prefix);

    // The child's exit status as WaitForChild gives it. keepGoing, when given, is asked as each
    // image is closed and every second; once it answers false the child is killed.
    int WaitFor(pid_t child, const std::function<bool()>& keepGoing = {});

    // The same for several children that render parts of one job: the status of the first of
    // them to fail (other than 0), or 0 when every one exited with 0. Once one of them fails or
    // keepGoing answers false, those still running are killed: the job is lost either way.
    int WaitForAll(const std::vector<pid_t>& children, const std::function<bool()>& keepGoing = {});

    // Whether the images were started on their way as they came (else the caller does it).
    bool watching() const { return watch_.get() >= 0; }

private:
    void takeEvents();

    int folderFd_;
    std::string prefix_;
    UniqueFd watch_;
};

} // namespace lumi::capture
