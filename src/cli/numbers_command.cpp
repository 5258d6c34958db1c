/*
 * Implements the numbers verb. It parses the arguments into a request, checks that the file can be
 * opened and classifies it, collects numbers either from whole lines or from one CSV field,
 * rejects entries that cannot be fax numbers, and prints the numbers file's bytes on standard
 * output. A CSV read without a usable field lists the header and exits with 2. Read failures,
 * undialable entries and output too large for a numbers file exit with 1.
 */
#include "cli/numbers_command.h"

#include "cli/command_line.h"
#include "core/mass_fax_numbers.h"
#include "core/startup.h"
#include "platform/ansi_codepage.h"
#include "platform/unicode.h"

#include <charconv>
#include <iostream>
#include <optional>

namespace lumi::cli {

namespace {

constexpr std::string_view kUsage =
    "usage: lumidesk-cli numbers FILE [--field N] [--delimiter C]\n"
    "  prints the fax numbers of a text file (a path containing \".txt\": one per\n"
    "  line) or of field N (from 1) of a CSV file, whose first line is its header;\n"
    "  C is one character or TAB, \",\" when left out or empty.\n";

// path stays empty until a positional argument is seen. field is absent until --field is given.
// delimiter stays empty unless --delimiter is given, and CsvDelimiterOf later turns it into a
// character.
struct NumbersRequest {
    std::string path;
    std::optional<int> field;
    std::u16string delimiter;
};

// The request, or why the arguments are not one.
std::optional<NumbersRequest> Parse(const std::vector<std::string>& args, std::string& problem) {
    NumbersRequest r;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option given as the last argument has no value. It falls through to the final branch
        // and is reported by NotTaken.
        const bool hasValue = i + 1 < args.size();
        if (a == "--field" && hasValue) {
            const std::string& v = args[++i];
            int n = 0;
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            // The whole value must be consumed and be at least 1. So "3x" fails the end check, "0"
            // fails n < 1, and a value too large for int fails through ec.
            if (ec != std::errc() || end != v.data() + v.size() || n < 1) {
                problem = "--field takes a number from 1, not \"" + v + "\"";
                return std::nullopt;
            }
            r.field = n;
        } else if (a == "--delimiter" && hasValue) {
            const std::string& v = args[++i];
            // As the settings file keeps it: the word TAB for the tab.
            r.delimiter = EqualsIgnoreAsciiCase(v, "TAB") ? u"\t" : Utf8ToUtf16(v);
            // The size is counted in UTF-16 units. An empty value passes the check, while ";;"
            // fails it.
            if (r.delimiter.size() > 1) {
                problem = "--delimiter takes one character or TAB, not \"" + v + "\"";
                return std::nullopt;
            }
        } else if (!a.empty() && a[0] != '-' && r.path.empty()) {
            r.path = a;
        } else {
            problem = NotTaken(a, {"--field", "--delimiter"});
            return std::nullopt;
        }
    }
    if (r.path.empty()) {
        problem = "no file given";
        return std::nullopt;
    }
    return r;
}

// The header's fields, numbered, on standard error.
void ListFields(const std::vector<std::u16string>& fields) {
    // The fields are numbered from 1, so the numbers shown match what --field expects.
    int n = 0;
    for (const std::u16string& field : fields) {
        std::cerr << "  " << ++n << "  " << Utf16ToAnsi(field) << "\n";
    }
}

} // namespace

bool ReportUndialable(const std::string& source, const NumberList& numbers) {
    const std::vector<std::size_t> bad = UndialableNumbers(numbers);
    if (bad.empty()) {
        return true;
    }
    std::cerr << source
              << ": these entries cannot be fax numbers (a fax number holds only digits, spaces,\n"
                 "the characters - . ( ) and one + at its start):\n";
    for (std::size_t i : bad) {
        // bad holds 0-based indexes, so each one is shown plus 1. For example, index 0 is printed
        // as entry 1.
        std::cerr << "  " << i + 1 << ": \"" << Utf16ToUtf8(numbers[i]) << "\"\n";
    }
    return false;
}

int RunNumbersCommand(const std::vector<std::string>& args) {
    if (AsksForHelp(args)) {
        return ShowHelp(kUsage);
    }
    std::string problem;
    const std::optional<NumbersRequest> request = Parse(args, problem);
    if (!request) {
        return WrongUse(kUsage, problem);
    }
    if (const auto why = WhyFileCannotBeOpened(request->path)) {
        std::cerr << request->path << " cannot be opened: " << *why << "\n";
        return 1;
    }
    const NumbersSource source = ReadNumbersSource(request->path);
    if (source.status == NumbersSource::Status::Unreadable) {
        std::cerr << request->path << " cannot be read: " << source.cause << "\n";
        return 1;
    }
    if (source.status == NumbersSource::Status::Unsupported) {
        std::cerr << "Unsupported file format\n";
        return 1;
    }
    if (source.status == NumbersSource::Status::TooLarge) {
        // Shifting right by 20 converts bytes to whole MiB. For example, 8388608 >> 20 gives 8.
        std::cerr << request->path << " is larger than " << (kNumbersSourceLimit >> 20)
                  << " MiB and is not read\n";
        return 1;
    }
    NumberList list;
    if (source.lineList) {
        // A line list takes whole lines, so any --field or --delimiter given is ignored here.
        AddNumbersFromText(list, source.text, 0, kDefaultCsvDelimiter);
    } else {
        const char16_t delimiter = CsvDelimiterOf(request->delimiter);
        const std::vector<std::u16string> fields = CsvHeaderFields(source.text, delimiter);
        if (!request->field) {
            std::cerr << request->path << " is read as CSV; choose the field with --field N:\n";
            ListFields(fields);
            return 2;
        }
        // The field is checked against the header's width. For example, --field 4 on a header with
        // 3 fields fails and lists those 3.
        if (static_cast<std::size_t>(*request->field) > fields.size()) {
            std::cerr << request->path << " has " << fields.size()
                      << (fields.size() == 1 ? " field" : " fields") << " in its header, not "
                      << *request->field << ":\n";
            ListFields(fields);
            return 2;
        }
        AddNumbersFromCsv(list, source.text, *request->field, delimiter);
    }
    if (!ReportUndialable(request->path, list)) {
        return 1;
    }
    const std::optional<std::string> bytes = NumbersFileBytes(list);
    if (!bytes) {
        std::cerr << "the numbers exceed the " << kNumbersFileLimit
                  << " bytes a numbers file holds\n";
        return 1;
    }
    std::cout << *bytes << std::flush;
    // The explicit flush makes a write error on standard output show up in the stream state, which
    // then gives exit status 1.
    return std::cout ? 0 : 1;
}

} // namespace lumi::cli
