#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace lumi::monitorsetup {

inline constexpr const char* kQueuePpdName = "lumidesk-kestro.ppd";
// The *ModelName of the queue's PPD. Unlike the NickName it stays the same from version to
// version, so it tells a queue of ours whatever PPD version it was set up with.
inline constexpr const char* kQueueModelName = "Lumidesk Kestro";

// The queue's PPD for a program in programFolder: beside the program (build tree), else in
// ../share/ppd/lumidesk/ (installed). Nothing when neither exists.
std::optional<std::string> FindQueuePpd(const std::string& programFolder);

// The value of the PPD's *NickName, which the server reports as printer-make-and-model.
// Nothing when the file cannot be read or has none.
std::optional<std::string> ReadPpdNickName(const std::string& ppdPath);

// The quoted value of the first "*KEY:" line of a PPD; nothing when there is none.
std::optional<std::string> ReadPpdValue(std::istream& ppd, const std::string& key);

} // namespace lumi::monitorsetup
