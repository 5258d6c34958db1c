/*
 * Maps each dialog's text set number to the pairs of control id and language string number that it
 * fills from the language file, and builds the texts to apply. DialogTexts looks up every pair of
 * the chosen set, and for set 1 adds two computed lines: the conversion method, worded from the
 * session's dithering flag, and the document status, with a name taken from the job file path. The
 * path helpers only cut and join strings and never touch the file system.
 */
#include "core/dialog_texts.h"

#include "core/fax_session.h"

#include <array>

namespace lumi {

namespace {

// Main window.
constexpr std::array<DialogTextEntry, 13> kSet1{{{2, 1},
                                                 {1, 2},
                                                 {1022, 4},
                                                 {1016, 3},
                                                 {1010, 20},
                                                 {1017, 21},
                                                 {1012, 8},
                                                 {1018, 9},
                                                 {1015, 22},
                                                 {1070, 97},
                                                 {1079, 108},
                                                 {1068, 118},
                                                 {1091, 121}}};
// Credentials window.
constexpr std::array<DialogTextEntry, 6> kSet2{
    {{2, 1}, {1, 5}, {kWindowTitle, 16}, {1005, 6}, {1011, 13}, {1014, 14}}};
// Options window.
constexpr std::array<DialogTextEntry, 10> kSet3{{{1029, 5},
                                                 {kWindowTitle, 18},
                                                 {1005, 6},
                                                 {1024, 23},
                                                 {1023, 26},
                                                 {1027, 24},
                                                 {1030, 25},
                                                 {1019, 10},
                                                 {1020, 11},
                                                 {1054, 59}}};
// Fax sending window.
constexpr std::array<DialogTextEntry, 11> kSet5{{{2, 5},
                                                 {kWindowTitle, 15},
                                                 {1031, 27},
                                                 {1032, 28},
                                                 {1033, 29},
                                                 {1034, 30},
                                                 {1035, 31},
                                                 {1004, 12},
                                                 {1041, 33},
                                                 {1045, 34},
                                                 {1046, 12}}};
// Account management window. Its three buttons share a word but not a mnemonic.
constexpr std::array<DialogTextEntry, 24> kSet6{
    {{kWindowTitle, 59}, {1029, 1},   {1080, 267}, {1064, 266}, {1056, 60},  {1059, 61},
     {1058, 62},         {1057, 63},  {1060, 96},  {1061, 64},  {1062, 65},  {1065, 66},
     {1066, 67},         {1068, 68},  {1071, 69},  {1074, 70},  {1077, 71},  {1081, 72},
     {1069, 253},        {1070, 254}, {1075, 253}, {1076, 254}, {1078, 253}, {1079, 254}}};
// Contact book window.
constexpr std::array<DialogTextEntry, 6> kSet7{
    {{kWindowTitle, 102}, {1029, 1}, {1075, 2}, {1077, 104}, {1078, 103}, {1079, 119}}};
// Add new contact window.
constexpr std::array<DialogTextEntry, 5> kSet8{
    {{kWindowTitle, 98}, {1029, 1}, {1071, 99}, {1073, 100}, {1074, 101}}};
// Mass fax list window.
constexpr std::array<DialogTextEntry, 8> kSet9{{{kWindowTitle, 108},
                                                {1029, 1},
                                                {1, 5},
                                                {1073, 100},
                                                {1077, 99},
                                                {1081, 109},
                                                {1083, 110},
                                                {1082, 111}}};
// CSV import window.
constexpr std::array<DialogTextEntry, 7> kSet10{
    {{kWindowTitle, 112}, {1029, 1}, {1, 5}, {1087, 113}, {1085, 114}, {1086, 115}, {1088, 268}}};

// Controls of the main window that get computed texts, and the language string used when there is
// no job at all.
constexpr int kMethodControl = 1052;
constexpr int kDocumentControl = 1021;
constexpr int kNoDocument = 200;

} // namespace

// Sets 4 and any number outside 1 to 10 give an empty span, so DialogTexts then returns no texts
// at all.
std::span<const DialogTextEntry> DialogTextSet(int set) {
    switch (set) {
    case 1:
        return kSet1;
    case 2:
        return kSet2;
    case 3:
        return kSet3;
    case 5:
        return kSet5;
    case 6:
        return kSet6;
    case 7:
        return kSet7;
    case 8:
        return kSet8;
    case 9:
        return kSet9;
    case 10:
        return kSet10;
    default:
        return {};
    }
}

// Takes the part after the last '/' and then cuts at the first "__ps__"; for example
// "/spool/report__ps__7.ps" gives "report", and a path with no '/' is used whole.
std::u16string DocumentNameFromJobPath(std::u16string_view jobFilePath) {
    const auto slash = jobFilePath.rfind(u'/');
    std::u16string_view name =
        slash == std::u16string_view::npos ? jobFilePath : jobFilePath.substr(slash + 1);
    const auto marker = name.find(u"__ps__");
    if (marker != std::u16string_view::npos) {
        name = name.substr(0, marker);
    }
    return std::u16string(name);
}

// Keeps the folder up to and including the last '/' and appends the language file name; for
// example "/res/logo.gif" with "de" gives "/res/de_logo.gif", and a path with no '/' gives just
// "de_logo.gif".
std::u16string LogoPathForLanguage(std::u16string_view logoPath, std::u16string_view code) {
    const auto slash = logoPath.rfind(u'/');
    const std::u16string_view folder =
        slash == std::u16string_view::npos ? std::u16string_view{} : logoPath.substr(0, slash + 1);
    return std::u16string(folder) + std::u16string(code) + u"_logo.gif";
}

// Looks each string up at call time, so calling again after the language changes yields the new
// texts.
std::vector<ControlText> DialogTexts(LanguageTable& table, const FaxSession& session, int set) {
    std::vector<ControlText> texts;
    for (const auto& entry : DialogTextSet(set)) {
        texts.push_back({entry.controlId, GetLangString(table, entry.stringNumber)});
    }
    if (set == 1) {
        Text<kNameWidth> errorDiffusion;
        Text<kNameWidth> fixedThreshold;
        GetLangStringTo(table, 55, errorDiffusion);
        GetLangStringTo(table, 56, fixedThreshold);
        // The method line names the method in use first and the other one second; with dithering
        // set the error diffusion name (55) comes first, otherwise the fixed threshold name (56).
        const auto& inUse = session.dithering ? errorDiffusion : fixedThreshold;
        const auto& other = session.dithering ? fixedThreshold : errorDiffusion;
        texts.push_back(
            {kMethodControl, GetLangString(table, 54, inUse.view(), 32, other.view(), 10)});
        // A print job that gave no document is not announced as ready to be sent, and without
        // any job there is no name to announce.
        const bool noJob = session.jobFilePath.empty();
        const bool noDocument = session.documentPath.empty();
        // A document path picks string 19; with neither a document nor a job, kNoDocument; with a
        // job but no document, 141.
        const int line = !noDocument ? 19 : noJob ? kNoDocument : 141;
        // The name is passed to each of the three strings, and is empty when there is no job file.
        texts.push_back({kDocumentControl,
                         GetLangString(table, line, DocumentNameFromJobPath(session.jobFilePath))});
    }
    return texts;
}

} // namespace lumi
