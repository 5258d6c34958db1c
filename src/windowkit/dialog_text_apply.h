#pragma once

#include "core/fax_session.h"
#include "core/language_table.h"

class QWidget;

namespace lumi {

// Fills a window's controls with the texts of one text set from the language in use. Set 1 (the
// main window) then renews the logo for that language and repaints the window.
void ApplyDialogTexts(QWidget& window, FaxSession& session, int set,
                      LanguageTable& table = TheLanguageTable());

// The logo of the language in use: its file name follows the language code and the picture is
// loaded anew.
void RenewLogo(FaxSession& session, LanguageTable& table = TheLanguageTable());

} // namespace lumi
