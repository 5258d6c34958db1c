#pragma once

#include <string>
#include <vector>

namespace lumi::cli {

// "convert JOBFILE [--dither|--threshold] [--keep]": converts a print job as the program's
// start-up does and prints the final document's path and page count. Without --keep the job's
// files are deleted afterwards as the program's exit deletes them, except the final document.
// Returns the process exit status: 0 when the document was made.
int RunConvertCommand(const std::vector<std::string>& args);

} // namespace lumi::cli
