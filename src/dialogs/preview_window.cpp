/*
 * Shows a fax document in a window of its own. The constructor builds a row of page and zoom
 * buttons, a message line and a scroll area holding a PageView, places the window over its owner
 * at screen height, and leaves the reading to openDocument, which runs from the event loop.
 * openDocument either shows page 0 or a message. showPage then reads one page at a time into the
 * PageView. zoom_ and fitWidth_ are shared by every zoom method: applyZoom turns them into the
 * shown width, and updateControls derives every button's state from them, current_ and the page
 * count.
 */
#include "dialogs/preview_window.h"

#include "core/language_table.h"
#include "dialogs/page_view.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/program_icons.h"
#include "windowkit/qt_text.h"
#include "windowkit/window_helpers.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <utility>

namespace lumi {

namespace {

constexpr int kLangPreview = 4;
constexpr int kLangPrevious = 201;
constexpr int kLangNext = 202;
constexpr int kLangPageNumber = 203;
constexpr int kLangZoomOut = 204;
constexpr int kLangZoomIn = 205;
constexpr int kLangFitWidth = 206;
constexpr int kLangMissing = 207;
constexpr int kLangUnreadable = 208;
constexpr int kLangPageUnreadable = 209;
// A fax page is 1728 by 2292 pixels; the window takes that shape around the page.
constexpr double kPageAspect = 1728.0 / 2292.0;
// Narrowest frame width placeOver gives the window, even when the screen's height would ask for a
// narrower page.
constexpr int kMinimumWidth = 360;
// Ascending order matters: zoomIn searches forwards and zoomOut backwards for the nearest step. A
// fitted zoom can lie between steps, e.g. 0.8 goes up to 1.0 and down to 0.75.
constexpr std::array<double, 8> kZoomSteps{0.25, 0.33, 0.5, 0.67, 0.75, 1.0, 1.5, 2.0};
// A zoom this close to a step counts as that step. For example, a fitted zoom of 0.998 makes
// zoomIn look above 1.003, so it goes to 1.5 rather than to an almost equal 1.0.
constexpr double kZoomTolerance = 0.005;

// The button never takes keyboard focus; the object name lets it be found by its preview_control
// name.
QPushButton* AddButton(QHBoxLayout* row, const QString& text, const char* name) {
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setFocusPolicy(Qt::NoFocus);
    row->addWidget(button);
    return button;
}

// Looks the text up in the process-wide language table, filling in any values given, and converts
// it to a QString.
template <class... Args> QString Lang(int number, const Args&... args) {
    return ToQString(GetLangString(TheLanguageTable(), number, args...));
}

QString PageNumberText(int page, int count) {
    return Lang(kLangPageNumber, page, count);
}

// For example, an empty displayName and the path a/b/report.tif give "report.tif - " followed by
// the preview text without its mnemonic; an empty preview text leaves the name alone.
QString WindowTitle(const QString& path, const QString& displayName) {
    const QString name = displayName.isEmpty() ? QFileInfo(path).fileName() : displayName;
    const QString preview = WithoutMnemonic(Lang(kLangPreview));
    return preview.isEmpty() ? name : name + QStringLiteral(" - ") + preview;
}

// Keeps the page fitted to the width of the area it is shown in while that area changes size.
class ViewportResizeWatch : public QObject {
public:
    ViewportResizeWatch(QObject* parent, std::function<void()> resized)
        : QObject(parent), resized_(std::move(resized)) {}

protected:
    // Returns the base result, so the resize still reaches the viewport and is handled as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            resized_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> resized_;
};

} // namespace

// The controls are built first, then the layout, connections and shortcuts; placeOver comes after
// the layout because it reads the layout's margins and spacing. The first updateControls runs with
// no document, so the page number is empty and every button is disabled.
PreviewWindow::PreviewWindow(QWidget* owner, const QString& documentPath,
                             const QString& displayName)
    : QWidget(owner, Qt::Window), path_(documentPath) {
    setWindowTitle(WindowTitle(path_, displayName));
    setWindowIcon(ApplicationIcon());

    auto* controls = new QHBoxLayout;
    previous_ = AddButton(controls, Lang(kLangPrevious), preview_control::kPreviousPage);
    next_ = AddButton(controls, Lang(kLangNext), preview_control::kNextPage);
    pageNumber_ = new QLabel;
    pageNumber_->setObjectName(QString::fromLatin1(preview_control::kPageNumber));
    pageNumber_->setAlignment(Qt::AlignCenter);
    // Room for long documents from the start, so the buttons stay put while pages turn.
    pageNumber_->setMinimumWidth(
        pageNumber_->fontMetrics().horizontalAdvance(PageNumberText(9999, 9999)) + 16);
    controls->addWidget(pageNumber_);
    controls->addStretch();
    zoomOut_ = AddButton(controls, Lang(kLangZoomOut), preview_control::kZoomOut);
    zoomIn_ = AddButton(controls, Lang(kLangZoomIn), preview_control::kZoomIn);
    fitWidthButton_ = AddButton(controls, Lang(kLangFitWidth), preview_control::kFitWidth);

    message_ = new QLabel;
    message_->setObjectName(QString::fromLatin1(preview_control::kMessage));
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message_->hide();

    page_ = new PageView;
    page_->setObjectName(QString::fromLatin1(preview_control::kPage));
    area_ = new QScrollArea;
    area_->setObjectName(QString::fromLatin1(preview_control::kPageArea));
    area_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    area_->setBackgroundRole(QPalette::Dark);
    // A scroll bar that came and went with the page's height would change the fitted width.
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area_->setWidget(page_);
    // A watch on the viewport, not on the window, so the fitted width follows the space the page
    // actually has; with a fixed zoom the width stays and the scroll bars take up the difference.
    area_->viewport()->installEventFilter(new ViewportResizeWatch(this, [this] {
        if (fitWidth_) {
            applyZoom();
        }
    }));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(message_);
    layout->addWidget(area_, 1);

    // showPage ignores indices out of range, so Previous on page 0 or Next on the last page does
    // nothing.
    connect(previous_, &QPushButton::clicked, this, [this] { showPage(current_ - 1); });
    connect(next_, &QPushButton::clicked, this, [this] { showPage(current_ + 1); });
    connect(zoomIn_, &QPushButton::clicked, this, &PreviewWindow::zoomIn);
    connect(zoomOut_, &QPushButton::clicked, this, &PreviewWindow::zoomOut);
    connect(fitWidthButton_, &QPushButton::clicked, this, &PreviewWindow::fitToWidth);

    auto* back = new QShortcut(this);
    back->setKeys({QKeySequence(Qt::Key_PageUp), QKeySequence(Qt::Key_Left)});
    connect(back, &QShortcut::activated, this, [this] { showPage(current_ - 1); });
    auto* forward = new QShortcut(this);
    forward->setKeys({QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::Key_Right)});
    connect(forward, &QShortcut::activated, this, [this] { showPage(current_ + 1); });
    auto* first = new QShortcut(QKeySequence(Qt::Key_Home), this);
    connect(first, &QShortcut::activated, this, [this] { showPage(0); });
    auto* last = new QShortcut(QKeySequence(Qt::Key_End), this);
    // Before the document is open this asks for page -1, which showPage rejects.
    connect(last, &QShortcut::activated, this, [this] { showPage(pageCount() - 1); });
    auto* larger = new QShortcut(this);
    larger->setKeys({QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal),
                     QKeySequence(QKeySequence::ZoomIn)});
    connect(larger, &QShortcut::activated, this, &PreviewWindow::zoomIn);
    auto* smaller = new QShortcut(this);
    smaller->setKeys({QKeySequence(Qt::Key_Minus), QKeySequence(QKeySequence::ZoomOut)});
    connect(smaller, &QShortcut::activated, this, &PreviewWindow::zoomOut);
    auto* closing = new QShortcut(this);
    closing->setKeys({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    // When ShowPreview opened the window, close() also deletes it.
    connect(closing, &QShortcut::activated, this, &QWidget::close);

    placeOver(owner);
    updateControls();

    // The caller gets control back before anything is read from the document.
    QTimer::singleShot(0, this, &PreviewWindow::openDocument);
}

// 0 until openDocument has run.
int PreviewWindow::pageCount() const {
    return document_ ? document_->pageCount() : 0;
}

// The None case returns early because showPage already hides the message and updates the controls;
// the two problem cases hide the page area and leave only the message with the native path.
void PreviewWindow::openDocument() {
    document_.emplace(path_);
    const QString shownPath = QDir::toNativeSeparators(path_);
    switch (document_->problem()) {
    case FaxDocumentPages::Problem::Missing:
        showMessage(Lang(kLangMissing, FromQString(shownPath)));
        break;
    case FaxDocumentPages::Problem::Unreadable:
        showMessage(Lang(kLangUnreadable, FromQString(shownPath)));
        break;
    case FaxDocumentPages::Problem::None:
        showPage(0);
        return;
    }
    area_->hide();
    updateControls();
}

// If a page cannot be read, the view stays empty and its number, counting from 1, appears in the
// message; applyZoom then does nothing and updateControls disables zooming. The scroll position
// goes back to the top for each page turned to.
void PreviewWindow::showPage(int index) {
    if (index < 0 || index >= pageCount()) {
        return;
    }
    current_ = index;
    // Only the page on show is kept; the one before is dropped here.
    page_->setPage(QImage());
    QImage page = document_->ReadPage(index);
    if (page.isNull()) {
        showMessage(Lang(kLangPageUnreadable, index + 1));
    } else {
        message_->hide();
        page_->setPage(std::move(page));
    }
    applyZoom();
    area_->verticalScrollBar()->setValue(0);
    updateControls();
}

// Goes to the first step above the current zoom, e.g. 0.5 to 0.67, and leaves fit-to-width. Does
// nothing without a shown page or at 2.0.
void PreviewWindow::zoomIn() {
    const auto step = std::find_if(kZoomSteps.begin(), kZoomSteps.end(),
                                   [this](double z) { return z > zoom_ + kZoomTolerance; });
    if (page_->page().isNull() || step == kZoomSteps.end()) {
        return;
    }
    fitWidth_ = false;
    zoom_ = *step;
    applyZoom();
    updateControls();
}

void PreviewWindow::zoomOut() {
    const auto step = std::find_if(kZoomSteps.rbegin(), kZoomSteps.rend(),
                                   [this](double z) { return z < zoom_ - kZoomTolerance; });
    if (page_->page().isNull() || step == kZoomSteps.rend()) {
        return;
    }
    fitWidth_ = false;
    zoom_ = *step;
    applyZoom();
    updateControls();
}

// fitWidth_ stays set until zoomIn or zoomOut clears it, so later viewport resizes keep refitting.
void PreviewWindow::fitToWidth() {
    fitWidth_ = true;
    applyZoom();
    updateControls();
}

// Without a screen the window gets a fixed size and is not moved.
void PreviewWindow::placeOver(const QWidget* owner) {
    const QScreen* screen = owner ? owner->screen() : this->screen();
    if (!screen) {
        resize(760, 960);
        return;
    }
    const QRect available = screen->availableGeometry();
    // The frame the window manager puts around the preview is taken to be the owner's.
    const QSize frame = owner ? owner->frameGeometry().size() - owner->geometry().size() : QSize();
    // As tall as the screen, and as wide as a whole page at that height needs.
    const QMargins margins = layout()->contentsMargins();
    const int around = 2 * area_->frameWidth();
    const int chromeHeight = margins.top() + margins.bottom() + previous_->sizeHint().height() +
                             layout()->spacing() + around;
    const int chromeWidth =
        margins.left() + margins.right() + around + area_->verticalScrollBar()->sizeHint().width();
    // For example, with 1040 pixels available, a 30-pixel frame and 60 pixels of controls, the
    // page gets 950 pixels of height and so about 716 of width.
    const int pageHeight = available.height() - frame.height() - chromeHeight;
    const QSize wanted(static_cast<int>(pageHeight * kPageAspect) + chromeWidth + frame.width(),
                       available.height());
    // The window is never narrower than kMinimumWidth or than its controls need.
    const int minimum = std::max(kMinimumWidth, minimumSizeHint().width() + frame.width());
    const QRect place = PlaceOver(available, owner ? owner->frameGeometry() : QRect(),
                                  QSize(std::max(wanted.width(), minimum), wanted.height()));
    // PlaceOver works in frame sizes; resize takes the inner size, so the frame is taken off
    // again, while move places the frame's corner.
    resize(place.size() - frame);
    move(place.topLeft());
}

// At least 1, so a viewport that has no width yet never gives a zoom of 0.
int PreviewWindow::fittedWidth() const {
    return std::max(area_->viewport()->width(), 1);
}

// For example, in fit mode a page 1728 pixels wide in an 864-pixel viewport gets zoom 0.5 and is
// shown 864 wide. A fixed zoom of 0.67 gives lround(1157.76) = 1158.
void PreviewWindow::applyZoom() {
    const QImage& page = page_->page();
    if (page.isNull()) {
        return;
    }
    if (fitWidth_) {
        zoom_ = static_cast<double>(fittedWidth()) / page.width();
    }
    page_->setShownWidth(std::max(1, static_cast<int>(std::lround(zoom_ * page.width()))));
}

void PreviewWindow::updateControls() {
    const int count = pageCount();
    const bool shown = !page_->page().isNull();
    // Counts from 1 for the user, e.g. current_ 0 of 3 pages shows page 1 of 3.
    pageNumber_->setText(count > 0 ? PageNumberText(current_ + 1, count) : QString());
    previous_->setEnabled(current_ > 0);
    next_->setEnabled(current_ + 1 < count);
    // Zoom buttons are disabled at the ends of kZoomSteps (with the same tolerance zoomIn and
    // zoomOut use) and while no page is shown.
    zoomIn_->setEnabled(shown && zoom_ < kZoomSteps.back() - kZoomTolerance);
    zoomOut_->setEnabled(shown && zoom_ > kZoomSteps.front() + kZoomTolerance);
    fitWidthButton_->setEnabled(shown && !fitWidth_);
}

void PreviewWindow::showMessage(const QString& text) {
    message_->setText(text);
    message_->show();
}

// The size is cut to the area first, so the clamps below always have a valid range.
QRect PlaceOver(const QRect& available, const QRect& owner, QSize wanted) {
    QRect place(0, 0, std::min(wanted.width(), available.width()),
                std::min(wanted.height(), available.height()));
    place.moveCenter(owner.isValid() ? owner.center() : available.center());
    // QRect's right() and bottom() are inclusive, hence the +1. For example, with an area 1920
    // wide and an 800-wide window centred at x 1800, left would be 1400 and is clamped to 1120.
    place.moveLeft(
        std::clamp(place.left(), available.left(), available.right() + 1 - place.width()));
    place.moveTop(
        std::clamp(place.top(), available.top(), available.bottom() + 1 - place.height()));
    return place;
}

// The window is not modal; the caller keeps running while the window lives on its own.
void ShowPreview(QWidget* owner, const QString& documentPath, const QString& displayName) {
    auto* window = new PreviewWindow(owner, documentPath, displayName);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    BringToFront(*window);
}

} // namespace lumi
