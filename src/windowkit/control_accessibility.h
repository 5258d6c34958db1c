#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace lumi {

// Makes the window controls known to assistive technologies for what they are: a link control is
// a link one can press, a status line a status that is read out when it changes. Idempotent;
// BuildDialog calls it.
void InstallControlAccessibility();

// Gives a label the role of a status line, whose text a screen reader reads out whenever it
// changes (a label tells each change of its text itself). Before its first text: an assistive
// technology may ask for the label from then on, and what it was told first stays.
void MarkStatusLine(QLabel& label);

// A list takes no name from the label that has it as buddy: each such list is named by its
// label's text as it stands now. ApplyDialogTexts calls it.
void NameListsByLabels(const QWidget& dialog);

// A caption as a screen reader says it: without the marks of its access key ("&&" is an "&").
QString SpokenText(const QString& caption);

// The name a screen reader gives a control that has no text of its own or no label beside it.
void NameControl(const QWidget& dialog, int id, const QString& name);

} // namespace lumi
