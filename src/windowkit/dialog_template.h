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
    RadioButton,   // one group per dialog
    Edit,          // one line, scrolls horizontally
    PasswordEdit,  // masked one-line edit
    NumberEdit,    // read-only digits, buddy of an UpDown
    UpDown,        // spinner arrows beside its buddy (the control before it)
    DropDownList,  // drop-down list without typing
    ProgressBar,   // smooth bar with a border
};

enum ControlFlag : unsigned {
    kNoFlags = 0,
    kHidden = 1u << 0,   // created hidden and disabled
    kDisabled = 1u << 1, // created disabled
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
