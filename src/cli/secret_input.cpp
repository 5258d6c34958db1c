/*
 * Reads one line from standard input. ReadSecretLine turns terminal echo off while the user types,
 * and ReadLine reads normally. Both go through GetLine, which drops a trailing CR. Prompts go to
 * stderr, so stdout stays free for command output.
 */
#include "cli/secret_input.h"

#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace lumi::cli {

namespace {

std::string GetLine() {
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace

std::string ReadSecretLine(const char* prompt) {
    const bool tty = ::isatty(STDIN_FILENO);
    termios saved{};
    if (tty && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        std::cerr << prompt << std::flush;
    }
    std::string line = GetLine();
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // Echo was off, so the user's Enter showed no newline; this one moves later output off the
        // prompt line.
        std::cerr << "\n";
    }
    return line;
}

std::string ReadLine(const char* prompt) {
    if (::isatty(STDIN_FILENO)) {
        std::cerr << prompt << std::flush;
    }
    return GetLine();
}

} // namespace lumi::cli
