#pragma once

#include "core/language_table.h"

#include <span>
#include <string>
#include <vector>

namespace lumi {

struct FaxSession;

// Stands for the window's own caption in a text set.
inline constexpr int kWindowTitle = -1;

// One control of a text set and the number of its language string.
struct DialogTextEntry {
    int controlId;
    int stringNumber;
};

// The controls whose texts a dialog takes from the language file, by text set (1-10; set 4 and
// any other number have none).
std::span<const DialogTextEntry> DialogTextSet(int set);

struct ControlText {
    int controlId;
    std::u16string text;
};

// The texts of one text set, looked up now: what a window applies to its controls when it opens
// and after the language changed. Set 1 also holds the computed texts of the conversion method
// (1052) and of the document name (1021).
std::vector<ControlText> DialogTexts(LanguageTable& table, const FaxSession& session, int set);

// The document name shown for a job file: its file name up to the first "__ps__".
std::u16string DocumentNameFromJobPath(std::u16string_view jobFilePath);

// path with its file name replaced by "<code>_logo.gif".
std::u16string LogoPathForLanguage(std::u16string_view logoPath, std::u16string_view code);

} // namespace lumi
