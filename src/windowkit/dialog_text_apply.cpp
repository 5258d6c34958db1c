/*
 * Puts one text set of the language in use into a built window: each entry goes to its control,
 * every direct child is then fitted to its caption, and lists are named. The main window's set
 * also renews the logo and repaints.
 */
#include "windowkit/dialog_text_apply.h"

#include "core/dialog_texts.h"
#include "core/startup.h"
#include "windowkit/control_accessibility.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/qt_text.h"
#include "windowkit/window_helpers.h"

#include <QWidget>

namespace lumi {

void ApplyDialogTexts(QWidget& window, FaxSession& session, int set, LanguageTable& table) {
    for (const ControlText& entry : DialogTexts(table, session, set)) {
        SetControlText(window, entry.controlId == kWindowTitle ? kNoControlId : entry.controlId,
                       ToQString(entry.text));
    }
    // Captions the set leaves as the template has them are fitted too.
    for (QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        FitControlToText(window, *control);
    }
    NameListsByLabels(window);
    // update() repaints the window, so the newly loaded picture is drawn.
    if (set == 1) {
        RenewLogo(session, table);
        window.update();
    }
}

void RenewLogo(FaxSession& session, LanguageTable& table) {
    // Naming comes first, because the picture is then loaded from the logoPath that naming set.
    NameLogoAfterLanguage(session, table);
    session.logoImage = LoadLogoPicture(ToQString(session.logoPath.view()));
}

} // namespace lumi
