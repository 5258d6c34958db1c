#pragma once

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

// Which language string each control of a window shows, written down here once, apart from the
// program's own table: a test that compared the windows with that table would pass whatever it
// held. kTitle stands for the window's own caption.
namespace lumi::test {

inline constexpr int kTitle = -1;

struct PinnedText {
    int control;
    int string;
};

struct PinnedTextSet {
    const char* window;
    int set;
    std::vector<PinnedText> texts;
};

inline void PrintTo(const PinnedTextSet& set, std::ostream* os) {
    *os << set.window;
}

inline const std::vector<PinnedTextSet>& PinnedTextSets() {
    static const std::vector<PinnedTextSet> sets{
        {"main",
         1,
         {{2, 1},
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
          {1091, 121},
          {1052, 54},
          {1021, 19}}},
        {"credentials", 2, {{2, 1}, {1, 5}, {kTitle, 16}, {1005, 6}, {1011, 13}, {1014, 14}}},
        {"options",
         3,
         {{1029, 5},
          {kTitle, 18},
          {1005, 6},
          {1024, 23},
          {1023, 26},
          {1027, 24},
          {1030, 25},
          {1019, 10},
          {1020, 11},
          {1054, 59}}},
        {"fax sending",
         5,
         {{2, 5},
          {kTitle, 15},
          {1031, 27},
          {1032, 28},
          {1033, 29},
          {1034, 30},
          {1035, 31},
          {1004, 12},
          {1041, 33},
          {1045, 34},
          {1046, 12}}},
        {"account", 6, {{kTitle, 59}, {1029, 1},   {1080, 267}, {1064, 266}, {1056, 60},
                        {1059, 61},   {1058, 62},  {1057, 63},  {1060, 96},  {1061, 64},
                        {1062, 65},   {1065, 66},  {1066, 67},  {1068, 68},  {1071, 69},
                        {1074, 70},   {1077, 71},  {1081, 72},  {1069, 253}, {1070, 254},
                        {1075, 253},  {1076, 254}, {1078, 253}, {1079, 254}}},
        {"contact book",
         7,
         {{kTitle, 102}, {1029, 1}, {1075, 2}, {1077, 104}, {1078, 103}, {1079, 119}}},
        {"add contact", 8, {{kTitle, 98}, {1029, 1}, {1071, 99}, {1073, 100}, {1074, 101}}},
        {"mass fax",
         9,
         {{kTitle, 108},
          {1029, 1},
          {1, 5},
          {1073, 100},
          {1077, 99},
          {1081, 109},
          {1083, 110},
          {1082, 111}}},
        {"csv import",
         10,
         {{kTitle, 112}, {1029, 1}, {1, 5}, {1087, 113}, {1085, 114}, {1086, 115}, {1088, 268}}},
    };
    return sets;
}

// The text that string n has in the numbered language file.
inline std::string NumberedText(int n) {
    return "T" + std::to_string(n);
}

// Writes a language file ("en") in which every string up to 300 says its own number, so each
// control's text tells which string it shows. Formats in none of them: arguments change nothing.
inline bool WriteNumberedLanguageFile(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "[en]\r\nlang=Numbered\r\n";
    for (int n = 1; n <= 300; ++n) {
        out << n << '=' << NumberedText(n) << "\r\n";
    }
    return static_cast<bool>(out.flush());
}

} // namespace lumi::test
