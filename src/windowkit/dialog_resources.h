#pragma once

#include "windowkit/dialog_template.h"

namespace lumi {

// The dialog resources by number; nullptr for a number that has none.
const DialogTemplate* DialogResource(int resourceId);

// Resource numbers of the windows.
namespace resource {
inline constexpr int kFaxSending = 103;
inline constexpr int kMain = 104;
inline constexpr int kOptions = 106;
inline constexpr int kCredentials = 107;
inline constexpr int kConverting = 108;
inline constexpr int kAccount = 109;
inline constexpr int kUpdating = 110;
inline constexpr int kAddContact = 111;
inline constexpr int kContactBook = 112;
inline constexpr int kMassFax = 113;
inline constexpr int kCsvImport = 114;
inline constexpr int kSentFaxes = 115;
} // namespace resource

} // namespace lumi
