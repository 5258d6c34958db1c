/*
 * Decodes a reply, parses it with pugixml and answers queries over it: a query is a
 * slash-separated path of element names. FromBytes decodes the reply through DecodeReplyText,
 * parses it, and counts it as readable only when its root element is API_RESULT. count and text
 * both go through Parsed::find, which caches the matches of each query under a mutex. The
 * remaining functions turn reply text into integers and amounts, and format amounts with the
 * language's decimal separator.
 */
#include "service/result_reader.h"

#include "platform/file_io.h"
#include "platform/unicode.h"
#include "service/reply_encoding.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <map>
#include <mutex>
#include <pugixml.hpp>
#include <vector>

namespace lumi {

namespace {

// result.xml is at most the 1 MiB of one reply; anything far larger is not a reply.
constexpr std::size_t kMaxReplyFile = 16u << 20;

// Splits at every slash and keeps empty names, so "A/B" gives {"A","B"} and "A/" gives {"A",""}.
// An element's name is never empty, so a query with an empty name finds nothing.
std::vector<std::string> SplitPath(std::string_view query) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= query.size()) {
        const std::size_t slash = query.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? query.size() : slash;
        names.emplace_back(query.substr(start, end - start));
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return names;
}

// Elements reached from the document by the names in order, in document order.
void Collect(const pugi::xml_node& parent, const std::vector<std::string>& names, std::size_t depth,
             std::vector<pugi::xml_node>& found) {
    // names[0] is compared with the document's top-level elements. Every matching sibling is
    // followed, and the recursion goes one level deeper per name.
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || names[depth] != child.name()) {
            continue;
        }
        if (depth + 1 == names.size()) {
            found.push_back(child);
        } else {
            Collect(child, names, depth + 1, found);
        }
    }
}

// Joins the text and CDATA of every descendant in document order, then trims ASCII whitespace at
// both ends, so "<A> 1<B>2</B> </A>" gives "12".
std::string TextContent(const pugi::xml_node& element) {
    std::string text;
    // Iterative walk: documents may nest deeply.
    pugi::xml_node node = element.first_child();
    while (node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            text += node.value();
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs back up until it finds a node with a next sibling; reaching element itself ends
        // the walk, so the walk never leaves the subtree.
        while (node && node != element && !node.next_sibling()) {
            node = node.parent();
        }
        if (!node || node == element) {
            break;
        }
        node = node.next_sibling();
    }
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

struct ReplyDocument::Parsed {
    pugi::xml_document document;
    // parsed means load_buffer succeeded; readable also requires the root element to be
    // API_RESULT.
    bool parsed = false;
    bool readable = false;
    // The matches of each query asked so far: a reply with thousands of entries is read entry by
    // entry, and walking the whole document for every value would make that quadratic.
    std::mutex mutex;
    std::map<std::u16string, std::vector<pugi::xml_node>, std::less<>> matches;

    // Callers hold the mutex. Each distinct query walks the document only once, and an empty
    // result is cached too. The returned reference stays valid because inserting into a std::map
    // never moves its existing entries.
    const std::vector<pugi::xml_node>& find(std::u16string_view query) {
        auto it = matches.find(query);
        if (it == matches.end()) {
            std::vector<pugi::xml_node> found;
            // Only a readable reply has values: the lenient parser also takes elements beside
            // the document element, and an API_RESULT among those is nothing the service said.
            if (readable && !query.empty()) {
                Collect(document, SplitPath(Utf16ToUtf8(query)), 0, found);
            }
            it = matches.emplace(std::u16string(query), std::move(found)).first;
        }
        return it->second;
    }
};

// Every document owns a Parsed, even one that failed to decode, so the members can dereference
// parsed_ without a check.
ReplyDocument::ReplyDocument() : parsed_(std::make_shared<Parsed>()) {}

// An undecodable reply returns the empty, unreadable document. load_buffer is told the text is
// UTF-8 because DecodeReplyText converts every reply to UTF-8.
ReplyDocument ReplyDocument::FromBytes(std::string_view bytes) {
    ReplyDocument reply;
    const std::optional<std::string> text = DecodeReplyText(bytes);
    if (!text) {
        return reply;
    }
    Parsed& p = *reply.parsed_;
    p.parsed = p.document.load_buffer(text->data(), text->size(), pugi::parse_default,
                                      pugi::encoding_utf8);
    p.readable = p.parsed && std::string_view(p.document.document_element().name()) == "API_RESULT";
    return reply;
}

ReplyDocument ReplyDocument::FromFile(const std::string& path) {
    const auto bytes = ReadWholeFile(path, kMaxReplyFile);
    return bytes ? FromBytes(*bytes) : ReplyDocument();
}

bool ReplyDocument::readable() const {
    return parsed_->readable;
}

int ReplyDocument::count(std::u16string_view query) const {
    const std::lock_guard lock(parsed_->mutex);
    const std::size_t n = parsed_->find(query).size();
    // The count is capped so that a size above INT_MAX cannot wrap to a negative number.
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

std::u16string ReplyDocument::text(std::u16string_view query, int index, std::size_t width) const {
    const std::lock_guard lock(parsed_->mutex);
    const std::vector<pugi::xml_node>& found = parsed_->find(query);
    // An index outside the matches gives empty text, the same as a present but empty element.
    if (index < 0 || static_cast<std::size_t>(index) >= found.size()) {
        return {};
    }
    return BoundedText::Cut(Utf8ToUtf16(TextContent(found[static_cast<std::size_t>(index)])),
                            width);
}

int ReadResultValueFromBytes(std::string_view bytes, std::u16string_view query, BoundedText& out,
                             int index) {
    // out is cleared first, so every early return leaves it empty. The return value is the match
    // count: with three matches and index 1, out gets the second match's text, cut to out's width,
    // and the function returns 3.
    out.clear();
    if (index < 0 || query.empty()) {
        return 0;
    }
    const ReplyDocument reply = ReplyDocument::FromBytes(bytes);
    const int matches = reply.count(query);
    if (index >= matches) {
        return 0;
    }
    out = reply.text(query, index, out.width());
    return matches;
}

int ReadResultValue(const std::string& path, std::u16string_view query, BoundedText& out,
                    int index) {
    out.clear();
    const auto bytes = ReadWholeFile(path, kMaxReplyFile);
    if (!bytes) {
        return 0;
    }
    return ReadResultValueFromBytes(*bytes, query, out, index);
}

// Skips leading whitespace, reads an optional sign, then takes digits up to the first other
// character. The magnitude is capped at INT_MAX + 1, so "-2147483648" gives INT_MIN, "99999999999"
// gives INT_MAX, and text without digits gives 0.
int ReplyInteger(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' ||
                               text[i] == u'\r' || text[i] == u'\v' || text[i] == u'\f')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(value);
}

// Whitespace and the sign are handled here because from_chars accepts neither leading whitespace
// nor '+'. Only the ASCII run after them is parsed and trailing text is ignored, so " 12.50 EUR"
// gives 12.5; unparsable, infinite or NaN text gives 0.
double ReplyAmount(std::u16string_view text) {
    std::string ascii;
    std::size_t i = 0;
    while (i < text.size() &&
           (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    for (; i < text.size() && text[i] < 0x80; ++i) {
        ascii.push_back(static_cast<char>(text[i]));
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value,
                                           std::chars_format::general);
    (void)end;
    if (ec != std::errc() || !std::isfinite(value)) {
        return 0;
    }
    return negative ? -value : value;
}

// Fixed notation with two decimals and a '.', so 5 gives "5.00"; a value whose digits do not fit
// in 64 characters gives "0.00".
std::u16string FormatAmount(double value) {
    char digits[64];
    const auto [end, ec] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
    if (ec != std::errc()) {
        return u"0.00";
    }
    return Utf8ToUtf16(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

std::u16string FormatAmount(double value, LanguageTable& language) {
    constexpr int kDecimalSeparator = 252;
    std::u16string text = FormatAmount(value);
    const std::u16string separator = GetLangString(language, kDecimalSeparator);
    // An empty separator string keeps the '.'.
    if (const auto point = text.find(u'.'); point != std::u16string::npos && !separator.empty()) {
        text.replace(point, 1, separator);
    }
    return text;
}

// Only text that, after trimming spaces, is a plain fixed-notation number is reformatted, so "
// 12.5 " becomes "12.50" with the language's separator. "12.5 EUR", "1e3", "+1" or empty text
// comes back unchanged.
std::u16string LanguageAmount(std::u16string_view text, LanguageTable& language) {
    const std::string digits = Utf16ToUtf8(text);
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    while (first < last && *first == ' ') {
        ++first;
    }
    while (last > first && last[-1] == ' ') {
        --last;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (first == last || ec != std::errc() || end != last || !std::isfinite(value)) {
        return std::u16string(text);
    }
    return FormatAmount(value, language);
}

} // namespace lumi
