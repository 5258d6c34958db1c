/*
 * Tests the argument parser of the port setup command through a single call, ParsePortOptions,
 * whose result holds either options or an error text. Each accepted argument list must give the
 * expected action, device URI, PPD path and force flag. Each refused list must give no options and
 * one exact error message.
 */
#include "monitorsetup/port_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumi::monitorsetup {
namespace {

// One accepted argument list and the options it must produce. force defaults to false, so rows
// that leave it out expect the flag unset.
struct UnderstoodLine {
    std::vector<std::string> args;
    PortAction action;
    std::string deviceUri;
    std::string ppdPath;
    bool force = false;
};

class UnderstoodLines : public testing::TestWithParam<UnderstoodLine> {};

TEST_P(UnderstoodLines, GiveTheirOptions) {
    const UnderstoodLine& row = GetParam();
    const ParsedPortOptions parsed = ParsePortOptions(row.args);
    // Stops the row when parsing fails and prints the parser's error, so the checks below never
    // read an empty optional.
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    EXPECT_EQ(parsed.options->action, row.action);
    EXPECT_EQ(parsed.options->deviceUri, row.deviceUri);
    EXPECT_EQ(parsed.options->ppdPath, row.ppdPath);
    EXPECT_EQ(parsed.options->force, row.force);
}

// An empty list means register with no URI and no PPD. --ppd takes the next argument as its value
// even when it looks like a flag, so {"--ppd", "--remove"} registers with the PPD path "--remove".
// --force combines with both register and remove, and a URI's query is kept as given.
INSTANTIATE_TEST_SUITE_P(
    PortOptions, UnderstoodLines,
    testing::Values(UnderstoodLine{{}, PortAction::Register, "", ""},
                    UnderstoodLine{{"--remove"}, PortAction::Remove, "", ""},
                    UnderstoodLine{{"--help"}, PortAction::Help, "", ""},
                    UnderstoodLine{{"-h"}, PortAction::Help, "", ""},
                    UnderstoodLine{
                        {"--device-uri", "kestro:"}, PortAction::Register, "kestro:", ""},
                    UnderstoodLine{{"--device-uri", "kestro:/srv/fax", "--ppd", "/tmp/q.ppd"},
                                   PortAction::Register,
                                   "kestro:/srv/fax",
                                   "/tmp/q.ppd"},
                    UnderstoodLine{{"--device-uri", "kestro:/srv/fax?pages=100"},
                                   PortAction::Register,
                                   "kestro:/srv/fax?pages=100",
                                   ""},
                    UnderstoodLine{{"--ppd", "--remove"}, PortAction::Register, "", "--remove"},
                    UnderstoodLine{{"--force"}, PortAction::Register, "", "", true},
                    UnderstoodLine{{"--remove", "--force"}, PortAction::Remove, "", "", true}));

// One refused argument list and the exact error text the parser must give for it.
struct RefusedLine {
    std::vector<std::string> args;
    std::string error;
};

class RefusedLines : public testing::TestWithParam<RefusedLine> {};

TEST_P(RefusedLines, SayWhatIsWrong) {
    const ParsedPortOptions parsed = ParsePortOptions(GetParam().args);
    EXPECT_FALSE(parsed.options.has_value());
    EXPECT_EQ(parsed.error, GetParam().error);
}

// A missing value and an empty value both give "needs a value". A stray word is named as unknown,
// even after a valid flag. A URI is refused for another scheme, for a path without a leading
// slash, for pages=0, or for a folder character outside the allowed set, such as the dot in a.b.
// The message ends with the whole rejected URI.
INSTANTIATE_TEST_SUITE_P(
    PortOptions, RefusedLines,
    testing::Values(RefusedLine{{"--ppd"}, "--ppd needs a value"},
                    RefusedLine{{"--device-uri", ""}, "--device-uri needs a value"},
                    RefusedLine{{"--remove", "Kestro"}, "unknown argument: Kestro"},
                    RefusedLine{{"--force", "Kestro"}, "unknown argument: Kestro"},
                    RefusedLine{
                        {"--device-uri", "ipp://host/printers/x"},
                        "--device-uri must be kestro: or kestro:/FOLDER (letters, digits, "
                        "'/', '_' and '-'), optionally with ?pages=N: ipp://host/printers/x"},
                    RefusedLine{{"--device-uri", "kestro:spool"},
                                "--device-uri must be kestro: or kestro:/FOLDER (letters, digits, "
                                "'/', '_' and '-'), optionally with ?pages=N: kestro:spool"},
                    RefusedLine{{"--device-uri", "kestro:/srv/fax?pages=0"},
                                "--device-uri must be kestro: or kestro:/FOLDER (letters, digits, "
                                "'/', '_' and '-'), optionally with ?pages=N: "
                                "kestro:/srv/fax?pages=0"},
                    RefusedLine{{"--device-uri", "kestro:/srv/a.b"},
                                "--device-uri must be kestro: or kestro:/FOLDER (letters, digits, "
                                "'/', '_' and '-'), optionally with ?pages=N: kestro:/srv/a.b"}));

} // namespace
} // namespace lumi::monitorsetup
