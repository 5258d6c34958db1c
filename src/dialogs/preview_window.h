#pragma once

#include "dialogs/fax_document_pages.h"

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace lumi {

class PageView;

// Names of the preview window's controls.
namespace preview_control {
inline constexpr char kPreviousPage[] = "previousPage";
inline constexpr char kNextPage[] = "nextPage";
inline constexpr char kPageNumber[] = "pageNumber";
inline constexpr char kZoomIn[] = "zoomIn";
inline constexpr char kZoomOut[] = "zoomOut";
inline constexpr char kFitWidth[] = "fitWidth";
inline constexpr char kPageArea[] = "pageArea";
inline constexpr char kPage[] = "page";
inline constexpr char kMessage[] = "message";
} // namespace preview_control

// A window of its own that shows a fax document page by page. It reads the document only when it
// has been shown, and a page only when that page is turned to. Esc and Ctrl+W close it.
class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    // owner only keeps the window above it and closes it with it; it may be null. The title names
    // the document by displayName, by the file's name when that is empty.
    PreviewWindow(QWidget* owner, const QString& documentPath, const QString& displayName = {});

    int pageCount() const;
    // Counting from 0.
    int currentPage() const { return current_; }
    // Width of the shown page divided by the page's own width.
    double zoom() const { return zoom_; }

    void showPage(int index);
    void zoomIn();
    void zoomOut();
    void fitToWidth();

private:
    void placeOver(const QWidget* owner);
    void openDocument();
    void applyZoom();
    void updateControls();
    void showMessage(const QString& text);
    int fittedWidth() const;

    QString path_;
    std::optional<FaxDocumentPages> document_;
    int current_ = 0;
    double zoom_ = 1.0;
    bool fitWidth_ = true;

    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
    QLabel* pageNumber_ = nullptr;
    QPushButton* zoomIn_ = nullptr;
    QPushButton* zoomOut_ = nullptr;
    QPushButton* fitWidthButton_ = nullptr;
    QScrollArea* area_ = nullptr;
    PageView* page_ = nullptr;
    QLabel* message_ = nullptr;
};

// Where a window of frame size wanted goes on a screen's available area: centred over owner (over
// the area without one), no larger than the area and moved as little as keeps it whole on it.
QRect PlaceOver(const QRect& available, const QRect& owner, QSize wanted);

// Opens a preview of the document centred over owner, as tall as the screen, and returns at once;
// the window deletes itself when closed.
void ShowPreview(QWidget* owner, const QString& documentPath, const QString& displayName = {});

} // namespace lumi
