#pragma once

#include "conversion/entry_conversion.h"
#include "core/app_context.h"
#include "core/fax_session.h"
#include "platform/child_process.h"

#include <mutex>
#include <string>
#include <vector>

namespace lumi::test {

// Runs the real tools and keeps every argument list it was given (from any thread).
class RecordingRunner {
public:
    ChildRunner runner() {
        return [this](const std::vector<std::string>& arguments) {
            {
                std::lock_guard lock(mutex_);
                calls_.push_back(arguments);
            }
            return RunHiddenAndWait(arguments);
        };
    }
    std::vector<std::vector<std::string>> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> calls_;
};

// The path of the real tiffcp (the one start-up finds).
std::string TiffcpPath();

} // namespace lumi::test
