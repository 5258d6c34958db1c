#pragma once

#include <span>
#include <string_view>

namespace lumi {

// The kinds of control a dialog template holds.
enum class ControlKind {
    Static,        // text; wraps at word ends
    Link,          // text that reports clicks
    GroupBox,      // frame with a caption
    EtchedFrame,   // frame without caption
    PushButton,    //
    DefaultButton, // the button Enter presses
    IconButton,    // flat push button showing an icon
    CheckBox,      //
    RadioButton,   // exclusive within its group (see kGroupStart)
    Edit,          // one line, scrolls horizontally
    PasswordEdit,  // masked one-line edit
    NumberEdit,    // read-only digits, buddy of an UpDown
    UpDown,        // spinner arrows beside its buddy (the control before it)
    DropDownList,  // drop-down list without typing
    ProgressBar,   // smooth bar with a border
    ListView,      // rows of columns with a border, several rows selectable
    ModelView,     // rows of columns drawn from a model the window sets, one row selectable
    LogoBanner,    // draws the session's logo
};

enum ControlFlag : unsigned {
    kNoFlags = 0,
    kHidden = 1u << 0,     // created hidden and disabled
    kDisabled = 1u << 1,   // created disabled
    kGroupStart = 1u << 2, // a radio button that starts a new group; the first one always does
    kLiveStatus = 1u << 3, // a static whose every change a screen reader reads out
};

// One control: id (-1 for the decoration without id), kind, position and size in dialog units,
// template caption and flags.
struct ControlTemplate {
    int id;
    ControlKind kind;
    int x, y, width, height;
    std::u16string_view caption;
    unsigned flags = kNoFlags;
};

// A dialog resource: client size in dialog units, template caption, title bar buttons, controls
// in creation order.
struct DialogTemplate {
    int resourceId;
    int width, height;
    std::u16string_view caption;
    bool systemMenu;
    bool minimiseBox;
    std::span<const ControlTemplate> controls;
};

// Controls without an id of their own share this one.
inline constexpr int kNoControlId = -1;

} // namespace lumi
