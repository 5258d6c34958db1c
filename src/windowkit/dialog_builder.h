#pragma once

#include "windowkit/dialog_template.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

class QDialog;

namespace lumi {

// The font of every dialog: the desktop's user-interface font, family and size, as the platform
// theme gives it to the application. The layouts' dialog units follow it, so the windows grow and
// shrink with the user's font settings and scale.
QFont DialogFont();

// Dialog units of a font: a horizontal unit is a quarter of the average character width, a
// vertical unit an eighth of the character height.
struct DialogUnits {
    int baseX = 0; // average character width in pixels
    int baseY = 0; // character height in pixels
    QRect toPixels(int x, int y, int width, int height) const;
};
DialogUnits DialogBaseUnits(const QFont& font);

// Builds a template into an empty dialog: caption, font, fixed client size, centred on the screen,
// every control at its place with its template caption and its objectName set to its id. Controls
// created hidden (and disabled) stay so unless showHidden is set. A number edit and the up-down
// after it become one spin box named by the up-down's id whose line edit bears the edit's id.
void BuildDialog(QDialog& dialog, const DialogTemplate& layout, bool showHidden = false);

// Makes room for one more row of controls: the window grows by height dialog units, controls
// that start at y or below move down by as much, and the frames and group boxes across y grow
// with it. Other controls across y stay where they are.
void OpenDialogRow(QDialog& dialog, int y, int height);

// Widens a control of the window to the text it shows where the template's room is too narrow
// for the desktop's font: into the free room on its right, else the controls right of it move
// over, the frames across grow and the window grows with them. A label whose text wraps within
// its room stays as it is; one that does not takes only the room its row has. SetControlText does
// this for every text it sets.
void FitControlToText(QWidget& window, QWidget& control);

inline QString ControlName(int id) {
    return QString::number(id);
}

// The control with an id, nullptr when the dialog has none of that type.
template <class T = QWidget> T* Control(const QWidget& dialog, int id) {
    return dialog.findChild<T*>(ControlName(id));
}

// A caption as it reads without its mnemonic: the marked letter plain, "&&" a single "&". Window
// titles and tooltips show captions this way.
QString WithoutMnemonic(const QString& caption);

// Text of a control of any kind with a text (labels, buttons, group boxes, edits); the window's
// own caption for kNoControlId, which shows a caption without its mnemonic.
void SetControlText(QWidget& dialog, int id, const QString& text);
QString ReadControlText(const QWidget& dialog, int id);

} // namespace lumi
