#pragma once

#include <optional>
#include <string>

namespace lumi::monitorsetup {

inline constexpr const char* kQueuePpdName = "lumidesk-kestro.ppd";

// The queue's PPD for a program in programFolder: beside the program (build tree), else in
// ../share/ppd/lumidesk/ (installed). Nothing when neither exists.
std::optional<std::string> FindQueuePpd(const std::string& programFolder);

// The value of the PPD's *NickName, which the server reports as printer-make-and-model.
// Nothing when the file cannot be read or has none.
std::optional<std::string> ReadPpdNickName(const std::string& ppdPath);

} // namespace lumi::monitorsetup
