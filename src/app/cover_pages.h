#pragma once

#include "core/app_context.h"
#include "cover/cover_choice.h"
#include "dialogs/main_window.h"

#include <string>

namespace lumi {

// The cover pages of one run of the program: the choice, read from the settings file and kept
// there as it changes, and the fax document with the cover, which goes when this does.
class CoverPages {
public:
    explicit CoverPages(AppContext& context);
    ~CoverPages();
    CoverPages(const CoverPages&) = delete;
    CoverPages& operator=(const CoverPages&) = delete;

    // Gives the main window its cover tick, its Cover page window and the document with the
    // cover.
    void install(MainWindowServices& services);

    const cover::CoverChoice& choice() const { return choice_; }

private:
    QList<cover::Recipient> recipients(const QStringList& numbers) const;
    void keep() const;
    std::optional<std::u16string> makeDocument(QWidget& owner, const QStringList& numbers);
    void discardDocument();

    AppContext& context_;
    cover::CoverChoice choice_;
    std::string made_; // the last document with a cover
};

} // namespace lumi
