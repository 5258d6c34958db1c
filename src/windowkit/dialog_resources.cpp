/*
 * Holds the layout of each window the program builds, as constant tables of ControlTemplate
 * entries, and finds a layout by its resource id. Each entry gives an id, a kind, x, y, width and
 * height in dialog units, a caption and optional flags. BuildDialog creates the widgets in table
 * order, so that order decides which widget lies above another, where radio groups split, which
 * up-down pairs with a number edit and which static text becomes a control's label. An id needs to
 * be unique only within its own table, because controls are looked up by name inside their own
 * dialog.
 */
#include "windowkit/dialog_resources.h"

#include <array>

namespace lumi {

namespace {

using K = ControlKind;
// Entries with kNone get no objectName and are skipped when label buddies are set, so nothing can
// find them later. They suit frames that only decorate.
constexpr int kNone = kNoControlId;

// Frames and group boxes come first in each table, so that the controls drawn over them lie above.

constexpr std::array kFaxSending{
    ControlTemplate{kNone, K::EtchedFrame, 4, 4, 302, 204, u""},
    ControlTemplate{1004, K::GroupBox, 12, 8, 284, 66, u"Status"},
    ControlTemplate{kNone, K::EtchedFrame, 12, 80, 284, 16, u""},
    ControlTemplate{kNone, K::EtchedFrame, 12, 94, 284, 46, u""},
    ControlTemplate{kNone, K::EtchedFrame, 12, 139, 284, 16, u""},
    ControlTemplate{kNone, K::EtchedFrame, 154, 80, 2, 75, u""},
    ControlTemplate{1032, K::Static, 16, 19, 136, 8, u"Validation:"},
    ControlTemplate{1037, K::Static, 158, 19, 136, 8, u""},
    ControlTemplate{1031, K::Static, 16, 29, 136, 8, u"Transfer:"},
    ControlTemplate{1036, K::Static, 158, 29, 136, 8, u""},
    ControlTemplate{1033, K::Static, 16, 39, 136, 8, u"Fax ID:"},
    ControlTemplate{1038, K::Static, 158, 39, 136, 8, u""},
    ControlTemplate{1034, K::Static, 16, 49, 136, 8, u"Pages:"},
    ControlTemplate{1039, K::Static, 158, 49, 136, 8, u""},
    ControlTemplate{1035, K::Static, 16, 59, 136, 8, u"Prebilling:", kHidden},
    ControlTemplate{1040, K::Static, 158, 59, 136, 8, u"", kHidden},
    ControlTemplate{1041, K::Static, 16, 84, 136, 8, u"Recipient"},
    ControlTemplate{1046, K::Static, 158, 84, 136, 8, u"Status"},
    ControlTemplate{1042, K::Static, 16, 99, 136, 8, u""},
    ControlTemplate{1047, K::Static, 158, 99, 136, 8, u""},
    ControlTemplate{1043, K::Static, 16, 109, 136, 8, u""},
    ControlTemplate{1048, K::Static, 158, 109, 136, 8, u""},
    ControlTemplate{1044, K::Static, 16, 119, 136, 8, u""},
    ControlTemplate{1049, K::Static, 158, 119, 136, 8, u""},
    ControlTemplate{1045, K::Static, 16, 143, 136, 8, u"Total cost:"},
    ControlTemplate{1050, K::Static, 158, 143, 136, 8, u""},
    ControlTemplate{1051, K::Static, 12, 162, 284, 8, u"", kLiveStatus},
    ControlTemplate{1013, K::ProgressBar, 12, 172, 284, 11, u""},
    ControlTemplate{2, K::DefaultButton, 246, 188, 50, 14, u"Close"},
};

constexpr std::array kMain{
    ControlTemplate{kNone, K::EtchedFrame, 4, 3, 327, 232, u""},
    ControlTemplate{kNone, K::EtchedFrame, 11, 196, 313, 28, u""},
    ControlTemplate{1010, K::GroupBox, 11, 19, 155, 118, u"Destination number *"},
    ControlTemplate{1017, K::GroupBox, 169, 19, 155, 118, u"Current settings"},
    ControlTemplate{kNone, K::GroupBox, 11, 139, 313, 31, u"SID"},
    ControlTemplate{1021, K::Static, 11, 7, 274, 8, u"Your document <...> is ready to be send"},
    ControlTemplate{1069, K::IconButton, 18, 30, 28, 24, u""},
    ControlTemplate{1070, K::Static, 52, 30, 105, 34,
                    u"First choose numbers from Contact Book then add new contact manually"},
    ControlTemplate{1001, K::Edit, 18, 70, 142, 14, u""},
    ControlTemplate{1002, K::Edit, 18, 88, 142, 14, u""},
    ControlTemplate{1003, K::Edit, 18, 106, 142, 14, u""},
    ControlTemplate{1071, K::IconButton, 18, 122, 28, 10, u"", kHidden},
    ControlTemplate{1079, K::CheckBox, 49, 121, 111, 8, u"Mass fax", kHidden},
    // Cover page: the program shows them only where it can draw covers.
    ControlTemplate{1230, K::CheckBox, 18, 123, 86, 10, u"Cover page", kHidden},
    ControlTemplate{1231, K::PushButton, 106, 121, 54, 13, u"Edit...", kHidden},
    ControlTemplate{1012, K::CheckBox, 176, 30, 142, 10, u"Display Sending Status Window"},
    ControlTemplate{1091, K::Static, 176, 46, 33, 11, u"Attempts:"},
    ControlTemplate{1092, K::NumberEdit, 210, 44, 34, 14, u""},
    ControlTemplate{1093, K::UpDown, 244, 44, 11, 14, u""},
    ControlTemplate{1052, K::Static, 176, 61, 140, 64,
                    u"Your document is converted by <M1> method."},
    ControlTemplate{1068, K::CheckBox, 177, 126, 43, 10, u"Attach file in transmition report",
                    kHidden},
    ControlTemplate{1018, K::CheckBox, 242, 126, 43, 10, u"Transmition report by Email", kHidden},
    ControlTemplate{1094, K::Edit, 17, 149, 301, 14, u""},
    ControlTemplate{1016, K::PushButton, 12, 174, 54, 14, u"Options"},
    ControlTemplate{1022, K::PushButton, 68, 174, 54, 14, u"Preview"},
    ControlTemplate{1, K::DefaultButton, 215, 174, 54, 14, u"Send"},
    ControlTemplate{2, K::PushButton, 271, 174, 54, 14, u"Close"},
    ControlTemplate{1015, K::Static, 19, 199, 298, 24,
                    u"Write numbers with the country code and the local number without the "
                    u"national prefix."},
};

// The drop-down's 63 units set its visible rows: with a character height of 16 pixels the rect is
// MulDiv(63, 16, 8) = 126 pixels, and 126 / 16 gives 7 rows. BuildDialog then cuts its height to
// the size hint, so it does not cover the radio buttons at y 46 and 58. Neither radio button
// carries kGroupStart, but the first one opens a group because none exists yet, so both share one
// exclusive group.
constexpr std::array kOptions{
    ControlTemplate{kNone, K::EtchedFrame, 4, 4, 302, 157, u""},
    ControlTemplate{1024, K::GroupBox, 14, 12, 140, 86, u"User name/password"},
    ControlTemplate{1027, K::GroupBox, 158, 12, 140, 86, u"Interface settings"},
    ControlTemplate{1006, K::Edit, 18, 24, 128, 14, u""},
    ControlTemplate{1007, K::PasswordEdit, 18, 42, 128, 14, u""},
    ControlTemplate{1005, K::CheckBox, 18, 60, 76, 10, u"Save Password"},
    ControlTemplate{1023, K::PushButton, 96, 80, 50, 14, u"Check"},
    ControlTemplate{1028, K::DropDownList, 162, 24, 132, 63, u""},
    ControlTemplate{1019, K::RadioButton, 162, 46, 130, 10, u"Dithering"},
    ControlTemplate{1020, K::RadioButton, 162, 58, 130, 10, u"Threshold"},
    ControlTemplate{1030, K::Static, 14, 102, 282, 20,
                    u"If you do not have account yet, you can do it pressing this link below."},
    ControlTemplate{1026, K::Link, 15, 121, 282, 8, u"www.telvane.example"},
    ControlTemplate{1054, K::PushButton, 116, 118, 100, 14, u"Account management", kHidden},
    ControlTemplate{1029, K::DefaultButton, 252, 144, 50, 14, u"Close"},
};

// Each text sits flush above its edit. "User name:" ends at 9 + 8 = 17, the edit starts at 17 with
// the same x, and the gap of 0 is within the slack of 4. "Password:" ends at 34 + 8 = 42, where
// its edit starts. Both edits therefore take their label's text as their accessible name.
constexpr std::array kCredentials{
    ControlTemplate{1011, K::Static, 7, 9, 172, 8, u"User name:"},
    ControlTemplate{1006, K::Edit, 7, 17, 172, 14, u""},
    ControlTemplate{1014, K::Static, 7, 34, 172, 8, u"Password:"},
    ControlTemplate{1007, K::PasswordEdit, 7, 42, 172, 14, u""},
    ControlTemplate{1005, K::CheckBox, 7, 60, 172, 10, u"Save password"},
    ControlTemplate{1, K::DefaultButton, 76, 72, 50, 14, u"OK"},
    ControlTemplate{2, K::PushButton, 129, 72, 50, 14, u"Close"},
};

// Both window flags are false for this window, so BuildDialog adds neither the system menu nor a
// close or minimise button. The window has no button at all. The kLiveStatus text is marked as a
// status line and is never made the buddy of a control.
constexpr std::array kConverting{
    ControlTemplate{kNone, K::EtchedFrame, 4, 4, 292, 32, u""},
    ControlTemplate{1051, K::Static, 10, 8, 280, 8, u"", kLiveStatus},
    ControlTemplate{1013, K::ProgressBar, 12, 20, 280, 11, u""},
};

// This window also has both window flags false. Close is the window's DefaultButton, so Enter
// presses it even though the title bar offers no close button.
constexpr std::array kUpdating{
    ControlTemplate{kNone, K::EtchedFrame, 5, 5, 220, 51, u""},
    ControlTemplate{1051, K::Static, 9, 11, 210, 8, u"", kLiveStatus},
    ControlTemplate{1013, K::ProgressBar, 9, 22, 210, 11, u""},
    ControlTemplate{1029, K::DefaultButton, 169, 37, 50, 14, u"Close"},
};

// The logo banner comes before the frame of the same rect, so the frame, created later, lies above
// it. The banner starts hidden. Each ON/PDF radio button carries kGroupStart, which gives four
// groups of two, each exclusive on its own. The table has no DefaultButton, so the push buttons
// are not auto-default and Enter presses none of them. "Fax Header:" ends at 18 + 82 = 100, where
// its edit starts on the same line, so it becomes that edit's buddy. "SMS number" labels edit 1082
// the same way.
constexpr std::array kAccount{
    ControlTemplate{1008, K::LogoBanner, 4, 4, 302, 35, u"", kHidden},
    ControlTemplate{kNone, K::EtchedFrame, 4, 4, 302, 35, u""},
    ControlTemplate{kNone, K::EtchedFrame, 4, 38, 302, 308, u""},
    ControlTemplate{1059, K::GroupBox, 14, 46, 284, 56, u"E-mail"},
    ControlTemplate{1060, K::GroupBox, 14, 106, 284, 56, u"Password"},
    ControlTemplate{1065, K::GroupBox, 14, 166, 284, 160, u"Parameters"},
    ControlTemplate{1058, K::Static, 18, 58, 134, 8, u"Email (login)"},
    ControlTemplate{1057, K::Static, 156, 58, 134, 8, u"Confirm email (login)"},
    ControlTemplate{1006, K::Edit, 18, 68, 134, 14, u""},
    ControlTemplate{1055, K::Edit, 156, 68, 134, 14, u""},
    ControlTemplate{1056, K::PushButton, 130, 84, 50, 14, u"Modify"},
    ControlTemplate{1061, K::Static, 18, 118, 134, 8, u"New password:"},
    ControlTemplate{1062, K::Static, 156, 118, 134, 8, u"Confirm new password:"},
    ControlTemplate{1007, K::PasswordEdit, 18, 128, 134, 14, u""},
    ControlTemplate{1063, K::PasswordEdit, 156, 128, 134, 14, u""},
    ControlTemplate{1064, K::PushButton, 130, 144, 50, 14, u"Modify"},
    ControlTemplate{1066, K::Static, 18, 178, 82, 8, u"Fax Header:"},
    ControlTemplate{1067, K::Edit, 100, 178, 190, 14, u""},
    ControlTemplate{1068, K::Static, 18, 196, 258, 8,
                    u"Permanent redirection of faxes to your email box"},
    ControlTemplate{1069, K::RadioButton, 100, 206, 30, 10, u"ON", kGroupStart},
    ControlTemplate{1070, K::RadioButton, 130, 206, 30, 10, u"OFF"},
    ControlTemplate{1071, K::Static, 18, 220, 258, 8,
                    u"File format of the received faxes on your email"},
    ControlTemplate{1072, K::RadioButton, 100, 230, 30, 10, u"PDF", kGroupStart},
    ControlTemplate{1073, K::RadioButton, 130, 230, 30, 10, u"TIFF"},
    ControlTemplate{1074, K::Static, 18, 244, 258, 8,
                    u"Email alert (disabled if redirection is enabled)"},
    ControlTemplate{1075, K::RadioButton, 100, 254, 30, 10, u"ON", kGroupStart},
    ControlTemplate{1076, K::RadioButton, 130, 254, 30, 10, u"OFF"},
    ControlTemplate{1077, K::Static, 18, 268, 258, 8,
                    u"SMS alert (prepaid account should be charged)"},
    ControlTemplate{1078, K::RadioButton, 100, 278, 30, 10, u"ON", kGroupStart},
    ControlTemplate{1079, K::RadioButton, 130, 278, 30, 10, u"OFF"},
    ControlTemplate{1081, K::Static, 18, 292, 82, 30, u"SMS number"},
    ControlTemplate{1082, K::Edit, 100, 292, 190, 14, u""},
    ControlTemplate{1080, K::PushButton, 130, 308, 50, 14, u"Modify"},
    ControlTemplate{1029, K::PushButton, 248, 328, 50, 14, u"Close"},
};

// Here the banner is shown. "Destination number" ends at 45 + 8 = 53, and its edit starts 2 units
// lower at the same x, so the edit takes it as its label. The same holds for the name edit. Add is
// the DefaultButton.
constexpr std::array kAddContact{
    ControlTemplate{1008, K::LogoBanner, 4, 4, 302, 35, u""},
    ControlTemplate{kNone, K::EtchedFrame, 4, 4, 302, 35, u""},
    ControlTemplate{kNone, K::EtchedFrame, 4, 38, 302, 57, u""},
    ControlTemplate{1073, K::Static, 11, 45, 142, 8, u"Destination number"},
    ControlTemplate{1074, K::Static, 157, 45, 142, 8, u"Name(optional)"},
    ControlTemplate{1072, K::Edit, 11, 55, 142, 14, u""},
    ControlTemplate{1006, K::Edit, 157, 55, 142, 14, u""},
    ControlTemplate{1071, K::DefaultButton, 11, 72, 50, 14, u"Add"},
    ControlTemplate{1029, K::PushButton, 249, 75, 50, 14, u"Close"},
};

// No static text lies within reach of the list, so it gets no buddy and thus no name from a label.
// The hidden "Add new contact" button overlaps the sync button. Send is the default button, and
// the other push buttons are auto-default.
constexpr std::array kContactBook{
    ControlTemplate{kNone, K::EtchedFrame, 6, 2, 340, 243, u""},
    ControlTemplate{1076, K::ListView, 9, 13, 327, 203, u""},
    ControlTemplate{1077, K::PushButton, 9, 219, 166, 14, u"Add new contact", kHidden},
    ControlTemplate{1079, K::PushButton, 11, 225, 166, 14, u"Sync contact book with server"},
    ControlTemplate{1075, K::DefaultButton, 182, 226, 50, 14, u"Send"},
    ControlTemplate{1029, K::PushButton, 234, 226, 50, 14, u"Close"},
    ControlTemplate{1078, K::PushButton, 286, 226, 50, 14, u"Apply"},
};

// "Destination number" ends at 48 + 8 = 56. The edit starts 3 units lower and 1 unit to the right,
// both within the slack of 4, so the edit takes the text as its label. The list on the left has no
// such text and gets no buddy.
constexpr std::array kMassFax{
    ControlTemplate{1008, K::LogoBanner, 4, 4, 341, 39, u""},
    ControlTemplate{kNone, K::EtchedFrame, 4, 4, 341, 39, u""},
    ControlTemplate{kNone, K::EtchedFrame, 4, 39, 341, 280, u""},
    ControlTemplate{1076, K::ListView, 9, 47, 208, 267, u""},
    ControlTemplate{1073, K::Static, 219, 48, 115, 8, u"Destination number"},
    ControlTemplate{1072, K::Edit, 220, 59, 121, 14, u""},
    ControlTemplate{1077, K::PushButton, 219, 78, 122, 14, u"Add"},
    ControlTemplate{1081, K::PushButton, 220, 96, 121, 14, u"Add from contact book"},
    ControlTemplate{1083, K::PushButton, 220, 114, 121, 14, u"Add from clipboard"},
    ControlTemplate{1082, K::PushButton, 220, 132, 121, 14, u"Add from file"},
    ControlTemplate{1, K::DefaultButton, 235, 300, 50, 14, u"OK"},
    ControlTemplate{1029, K::PushButton, 291, 300, 50, 14, u"Cancel"},
};

// The field-list caption ends at 43 + 8 = 51, and the list starts at 53 with the same x, so the
// list is named by it. For the delimiter edit, the caption's right edge at 202 fails the line
// check, because it stands 9 units higher. The next text, "CSV delimiter:", ends at 51, 1 unit
// above the edit, so it becomes the edit's label.
constexpr std::array kCsvImport{
    ControlTemplate{1008, K::LogoBanner, 4, 4, 302, 35, u""},
    ControlTemplate{kNone, K::EtchedFrame, 4, 4, 302, 35, u""},
    ControlTemplate{kNone, K::EtchedFrame, 4, 38, 302, 99, u""},
    ControlTemplate{1087, K::Static, 11, 43, 191, 8, u"Select fax number field from csv fields"},
    ControlTemplate{1076, K::ListView, 11, 53, 191, 78, u""},
    ControlTemplate{1085, K::Static, 205, 43, 97, 8, u"CSV delimiter:"},
    ControlTemplate{1084, K::Edit, 205, 52, 97, 14, u""},
    ControlTemplate{1088, K::CheckBox, 205, 71, 79, 10, u"Tab is CSV delimiter"},
    ControlTemplate{1086, K::PushButton, 254, 85, 50, 14, u"Refresh"},
    ControlTemplate{1, K::DefaultButton, 204, 117, 50, 14, u"OK"},
    ControlTemplate{1029, K::PushButton, 254, 117, 50, 14, u"Cancel"},
};

// The sends of the journal above, the recipients of the one selected below, the actions on it at
// the foot.
constexpr std::array kSentFaxes{
    ControlTemplate{kNone, K::EtchedFrame, 4, 4, 412, 262, u""},
    ControlTemplate{1101, K::Static, 10, 12, 44, 8, u"Search:"},
    ControlTemplate{1102, K::Edit, 56, 9, 176, 14, u""},
    ControlTemplate{1103, K::ModelView, 10, 28, 400, 118, u""},
    ControlTemplate{1104, K::ListView, 10, 150, 400, 52, u""},
    ControlTemplate{1105, K::Static, 10, 206, 400, 16, u""},
    ControlTemplate{1106, K::PushButton, 10, 226, 140, 14, u"Resend to the failed recipients"},
    ControlTemplate{1107, K::PushButton, 154, 226, 80, 14, u"Resend to all"},
    ControlTemplate{1108, K::PushButton, 238, 226, 50, 14, u"Preview"},
    ControlTemplate{1109, K::PushButton, 292, 226, 118, 14, u"Save proof of delivery..."},
    ControlTemplate{1110, K::PushButton, 10, 246, 64, 14, u"Export..."},
    ControlTemplate{1111, K::PushButton, 78, 246, 64, 14, u"Delete"},
    ControlTemplate{2, K::PushButton, 356, 246, 54, 14, u"Close"},
};

// Each entry gives the resource id, the client width and height in dialog units, the title, two
// window flags and the control table. The sizes leave a margin around the outer frames. In the
// fax-sending window, for example, the frame reaches 4 + 302 = 306 of 310 units across and 4 + 204
// = 208 of 211 down. In the sent-faxes window, "Search:" ends at 54 and its edit starts at 56, 3
// units higher, which makes it a label before the edit. The sent-faxes table has no DefaultButton,
// so Enter presses nothing there.
constexpr DialogTemplate kTemplates[] = {
    {resource::kFaxSending, 310, 211, u"Fax sending", true, true, kFaxSending},
    {resource::kMain, 335, 238, u"Telvane Lumidesk", true, true, kMain},
    {resource::kOptions, 310, 170, u"Options", true, false, kOptions},
    {resource::kCredentials, 186, 93, u"Enter your credentials", true, false, kCredentials},
    {resource::kConverting, 300, 40, u"Converting", false, false, kConverting},
    {resource::kAccount, 310, 350, u"Account management", true, false, kAccount},
    {resource::kUpdating, 230, 60, u"Updating user info", false, false, kUpdating},
    {resource::kAddContact, 310, 99, u"Add new contact", true, false, kAddContact},
    {resource::kContactBook, 349, 249, u"Contact book", true, false, kContactBook},
    {resource::kMassFax, 351, 324, u"Mass fax list", true, false, kMassFax},
    {resource::kCsvImport, 310, 142, u"CSV import", true, false, kCsvImport},
    {resource::kSentFaxes, 420, 270, u"Sent faxes", true, true, kSentFaxes},
};

} // namespace

// The scan returns a pointer into a namespace-scope array, which lives as long as the program
// does. The caller may keep the pointer but must not free it.
const DialogTemplate* DialogResource(int resourceId) {
    // A linear scan over the entries. If two entries shared a resource id, the first one listed
    // would be found.
    for (const DialogTemplate& t : kTemplates) {
        if (t.resourceId == resourceId) {
            return &t;
        }
    }
    // An unknown resource id gives nullptr, which the caller has to check before it builds a
    // window from the result.
    return nullptr;
}

} // namespace lumi
