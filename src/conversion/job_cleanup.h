#pragma once

#include "core/fax_session.h"

#include <string_view>

namespace lumi {

// The job's files, deleted when the program is done with the job (only after a conversion met
// an entry, sourceImagesSeen): the source images "<prefix>_<k>" for k from 1 to
// sourceImageCount, the final document in documentPath (when deleteFinalDocument is set) and
// the job file itself. Nothing outside the job's folder is touched: the source images only when
// the prefix lies in the job file's folder, the final document only when it is one of this
// process's work base, the job file only when it still is a job file. Failures are ignored.
void DeleteJobFiles(const FaxSession& session, std::u16string_view jobFilePath,
                    bool deleteFinalDocument);

} // namespace lumi
