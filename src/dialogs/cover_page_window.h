#pragma once

#include "core/language_table.h"
#include "cover/cover_choice.h"

#include <QDialog>
#include <QImage>

namespace lumi {

// The Cover page window: template, subject, message and sender block, with a preview of the
// cover at fax resolution that follows every change. The recipients are shown as the cover lists
// them. OK (1) leaves the choice in the record it was opened with; Cancel (2) leaves it as it was.
class CoverPageWindow : public QDialog {
    Q_OBJECT
public:
    CoverPageWindow(cover::CoverChoice& choice, QList<cover::Recipient> recipients,
                    int documentPages, QWidget* owner = nullptr,
                    LanguageTable& table = TheLanguageTable());

    // The cover as the preview shows it now (empty for "no cover page" or a design that cannot
    // be used).
    const QImage& previewPage() const { return page_; }

private:
    void fillTemplates();
    void applyTexts();
    void redraw();
    cover::CoverChoice current() const;
    void accept() override;

    cover::CoverChoice& choice_;
    QList<cover::Recipient> recipients_;
    int documentPages_;
    LanguageTable& table_;
    QImage page_;
};

} // namespace lumi

namespace lumi {

// The language's "and %1 more" for recipients a cover does not list.
QString CoverMoreFormat(LanguageTable& table = TheLanguageTable());

} // namespace lumi
