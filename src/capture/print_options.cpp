/*
 * Reads the print system's option text to decide two things for a capture: whether the print data
 * keeps the document's page count, and whether fax resolution was asked for. OptionsKeepPageCount
 * parses the text fully and treats text it cannot parse as changing the count.
 * ResolutionFromOptions only scans words separated by spaces.
 */
#include "capture/print_options.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumi::capture {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

using Option = std::pair<std::string, std::string>; // name in lower case, value

// The options in the print system's own form: separated by white space, each "name=value" or a
// bare name ("name" is true, "noname" false); a value may hold quoted parts and escaped
// characters and {...} groups. None for text that is not so formed.
std::optional<std::vector<Option>> ParseOptions(std::string_view text) {
    std::vector<Option> options;
    std::size_t at = 0;
    const auto atEnd = [&] {
        return at >= text.size();
    };
    for (;;) {
        while (!atEnd() && IsSpace(text[at])) {
            ++at;
        }
        if (atEnd()) {
            return options;
        }
        const std::size_t nameStart = at;
        while (!atEnd() && !IsSpace(text[at]) && text[at] != '=') {
            ++at;
        }
        std::string name = Lower(text.substr(nameStart, at - nameStart));
        if (name.empty()) {
            return std::nullopt;
        }
        if (atEnd() || text[at] != '=') {
            // A bare name longer than two letters that starts with "no" is negated: "nocollate"
            // gives collate=false. "no" alone stays a true option named "no".
            if (name.starts_with("no") && name.size() > 2) {
                options.emplace_back(name.substr(2), "false");
            } else {
                options.emplace_back(std::move(name), "true");
            }
            continue;
        }
        ++at;
        std::string value;
        int depth = 0;
        // Inside a {...} group white space belongs to the value; outside one it ends the option.
        // For "a={x y}" the value is "{x y}", braces kept. A stray '}' or an unclosed group makes
        // the text unparsable.
        while (!atEnd() && (depth > 0 || !IsSpace(text[at]))) {
            const char c = text[at++];
            if (c == '\\') {
                if (atEnd()) {
                    return std::nullopt;
                }
                value += text[at++];
            } else if (c == '\'' || c == '"') {
                while (!atEnd() && text[at] != c) {
                    if (text[at] == '\\' && at + 1 < text.size()) {
                        ++at;
                    }
                    value += text[at++];
                }
                if (atEnd()) {
                    return std::nullopt;
                }
                ++at;
            } else {
                depth += c == '{' ? 1 : c == '}' ? -1 : 0;
                if (depth < 0) {
                    return std::nullopt;
                }
                value += c;
            }
        }
        if (depth != 0) {
            return std::nullopt;
        }
        options.emplace_back(std::move(name), std::move(value));
    }
}

} // namespace

bool OptionsKeepPageCount(std::string_view text) {
    const auto options = ParseOptions(text);
    // Text that cannot be parsed is taken as possibly changing the page count, so the document's
    // own count is not relied on.
    if (!options) {
        return false;
    }
    // Any page range or other page selection means a change, as do several pages per sheet or an
    // enabled booklet. Page-set "all", number-up "1" and a booklet turned off keep the count.
    // Number-up is compared as written, so "01" counts as a change.
    return std::none_of(options->begin(), options->end(), [](const Option& option) {
        const auto& [name, value] = option;
        const std::string lower = Lower(value);
        return name == "page-ranges" || name == "input-page-ranges" ||
               (name == "page-set" && lower != "all") || (name == "number-up" && value != "1") ||
               (name == "booklet" && lower != "false" && lower != "off" && lower != "no");
    });
}

CaptureResolution ResolutionFromOptions(std::string_view options) {
    // Options arrive as "name=value" words separated by spaces.
    std::size_t start = 0;
    while (start < options.size()) {
        auto end = options.find(' ', start);
        if (end == std::string_view::npos) {
            end = options.size();
        }
        // Only an exact word matches, so another case, a tab separator or quoting is not
        // recognised, and Fine is the default.
        if (options.substr(start, end - start) == "Resolution=204x196dpi") {
            return CaptureResolution::Fax204;
        }
        start = end + 1;
    }
    return CaptureResolution::Fine;
}

} // namespace lumi::capture
