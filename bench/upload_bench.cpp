// One streamed upload ("transfer") of a document through the service client, timed, with the
// process's peak memory. Used by service_upload_bench.sh; not a test.

#include "core/fax_session.h"
#include "core/language_table.h"
#include "platform/file_io.h"
#include "platform/unicode.h"
#include "service/fax_action.h"
#include "service/fax_request_bodies.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sys/resource.h>

namespace {

// Any pause the service client asks for returns at once, so waiting is not counted in the time.
class NoPause : public lumi::Pauser {
public:
    void pause(int, const lumi::SharedFlag*) override {}
};

} // namespace

int main(int argc, char** argv) {
    // Five arguments are needed after the program name.
    if (argc != 6) {
        std::cerr << "usage: upload_bench SERVER CA_FILE DOCUMENT USER PASSWORD\n"
                     "  writes the request's text before the document to DOCUMENT.head\n";
        return 2;
    }
    lumi::FaxSession s;
    s.serverName = lumi::Utf8ToUtf16(argv[1]);
    s.caFile = lumi::Utf8ToUtf16(argv[2]);
    s.scriptPath = u"scripts/fax_api/sendfax.php";
    s.documentPath = lumi::Utf8ToUtf16(argv[3]);
    s.userName = lumi::Utf8ToUtf16(argv[4]);
    s.userPassword = lumi::Utf8ToUtf16(argv[5]);
    // A single recipient number, in the first place of numbers.
    s.numbers[0] = u"+15550001";
    // A single attempt keeps a failed upload from being retried into the measurement.
    s.attempts = 1;
    s.timeout = 1000;
    // The same bytes for the comparison with curl.
    lumi::WriteFileAtomically(std::string(argv[3]) + ".head", lumi::TransferHead(s, std::nullopt));

    NoPause pause;
    // The usual environment, with only its pauser replaced.
    lumi::ServiceEnvironment env = lumi::TheServiceEnvironment();
    env.pauser = &pause;
    const auto start = std::chrono::steady_clock::now();
    const lumi::FaxActionResult result = lumi::RunFaxAction(env, s, lumi::FaxAction::Transfer);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // On Linux ru_maxrss is in kilobytes and covers the whole process, including the writing of
    // the .head file.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("accepted=%d fax_id=%s seconds=%.3f peak_rss_kb=%ld\n", result.succeeded ? 1 : 0,
                lumi::Utf16ToUtf8(s.faxId).c_str(), seconds, usage.ru_maxrss);
    // Exit status is 0 only when the action succeeded.
    return result.succeeded ? 0 : 1;
}
