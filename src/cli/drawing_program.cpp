#include "cli/drawing_program.h"

#include "cli/cli_service.h"
#include "platform/child_process.h"
#include "platform/file_io.h"
#include "platform/known_folders.h"
#include "platform/module_folder.h"
#include "platform/unicode.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace lumi::cli {

namespace {

constexpr const char* kDrawingName = "lumidesk-cli-draw";

bool IsExecutableFile(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string DrawingProgram() {
    const std::string folder = Utf16ToUtf8(ModuleFolder());
    if (folder.empty()) {
        return {};
    }
    if (const std::string beside = folder + kDrawingName; IsExecutableFile(beside)) {
        return beside;
    }
    // "<prefix>/bin/": the installation keeps it in <prefix>/libexec/lumidesk/.
    if (folder.ends_with("/bin/")) {
        const std::string installed =
            folder.substr(0, folder.size() - 4) + "libexec/lumidesk/" + kDrawingName;
        if (IsExecutableFile(installed)) {
            return installed;
        }
    }
    return {};
}

int RunInDrawingProgram(const std::string& command, const std::vector<std::string>& args) {
    const std::string program = DrawingProgram();
    if (program.empty()) {
        return Fail(1, std::string("the drawing program ") + kDrawingName +
                           " is neither beside lumidesk-cli nor in <prefix>/libexec/lumidesk/");
    }
    std::vector<std::string> arguments = {program, command};
    arguments.insert(arguments.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::execv(program.c_str(), argv.data());
    return Fail(1, "cannot run " + program + ": " + std::strerror(errno));
}

CoveredDocument::~CoveredDocument() {
    if (!path_.empty()) {
        ::unlink(path_.c_str());
    }
}

bool CoveredDocument::make(const std::string& document, int pages, const CoverRequest& request,
                           const std::vector<std::string>& numbers) {
    const std::string program = DrawingProgram();
    if (program.empty()) {
        problem_ = std::string("the drawing program ") + kDrawingName + " cannot be found";
        return false;
    }
    const std::optional<std::string> temp = TempFolder();
    if (!temp) {
        problem_ = "the private temporary folder cannot be used";
        return false;
    }
    const std::string output = *temp + "/cover-" + std::to_string(::getpid()) + "_res__" +
                               std::to_string(pages + 1) + ".tif";
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        problem_ = std::string("cannot start the drawing program: ") + std::strerror(errno);
        return false;
    }
    UniqueFd reader(ends[0]);
    UniqueFd writer(ends[1]);
    // The words and numbers go through its input: a mass fax's list may be longer than a command
    // line can be, and a command line is there for every user of the machine to read.
    // Each ends with a zero byte, so that the drawing program can tell a whole input.
    std::string words = request.subject + '\0' + request.message + '\0';
    for (const std::string& number : numbers) {
        words += number + '\0';
    }
    ChildSetup setup;
    setup.outputFd = writer.get();
    setup.errorFd = STDERR_FILENO; // its warnings are the send's
    std::optional<ChildWithInput> child = StartWithInput(
        {program, "cover-document", document, std::to_string(pages), output, request.design},
        setup);
    writer = UniqueFd();
    int status = -1;
    bool told = false;
    if (child) {
        told = SendAllBytes(child->input.get(), words);
        child->input = UniqueFd();
        status = WaitForChild(child->pid);
    }
    // It writes no more than a line of problem, well within the pipe before it ends.
    std::string said = ReadToEnd(reader.get()).value_or(std::string());
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) {
        said.pop_back();
    }
    if (status != 0 || !told) {
        // A drawing stopped part way (by a signal) leaves its files to the one that asked.
        ::unlink(output.c_str());
        ::unlink((output + "-cover.tif").c_str());
        problem_ = !said.empty() ? said
                   : !child      ? "the drawing program " + program + " could not be run"
                   : status < 0  ? "the drawing program " + program + " did not end normally"
                   : status != 0
                       ? "the drawing program ended with status " + std::to_string(status)
                       : "the drawing program " + program + " did not take the cover's words";
        return false;
    }
    path_ = output;
    return true;
}

} // namespace lumi::cli
