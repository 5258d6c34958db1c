/*
 * Supplies the test doubles and fixture that the service tests share. RecordingPauser keeps each
 * requested pause and returns at once. FakeWindow keeps each control's latest text, counts status
 * queries and replies, and can clear the session's statusWindowOpen flag. WriteG3Tiff writes a
 * small multi-page fax document. ServiceTest::SetUp builds the home, language table, buffer,
 * environment and a filled session. StartService then points that session at a spawned service,
 * and OpenWindow attaches a FakeWindow as the session's progress window.
 */
#include "service_fixture.h"

#include "platform/unicode.h"
#include "service/reply_file.h"

#include <fstream>
#include <sstream>
#include <tiffio.h>

namespace lumi::test {

// Nothing waits here; the count passed to onPause is taken after the push, so the third pause
// calls onPause(3).
void RecordingPauser::pause(int milliseconds, const SharedFlag*) {
    pauses.push_back(milliseconds);
    if (onPause) {
        onPause(pauses.size());
    }
}

void FakeWindow::setControlText(int controlId, std::u16string_view text) {
    controls[controlId] = std::u16string(text);
    // Status-line texts are also appended in order, so a test can see lines that later writes
    // overwrote in controls.
    if (controlId == status_control::kStatusLine) {
        statusLines.emplace_back(text);
    }
    // A status-line text equal to the query text given at construction counts as one status query.
    if (controlId == status_control::kStatusLine && text == statusQueryText_) {
        ++statusQueries;
    }
    // Writing the total-cost control counts as one status reply.
    if (controlId == status_control::kTotalCost) {
        ++statusReplies;
        // With closeAfterStatusReply at 2, the second cost write stores 0 in statusWindowOpen; at
        // 0 the window is never closed here.
        if (closeAfterStatusReply > 0 && statusReplies >= closeAfterStatusReply) {
            session_.statusWindowOpen.store(0);
        }
    }
}

bool FakeWindow::askCredentials(FaxSession& session) {
    // The post-increment counts every call, including the one that finds the list used up. With
    // two answers, the third call returns false and leaves credentialAsks at 3.
    if (credentialAsks++ >= static_cast<int>(credentials.size())) {
        return false;
    }
    // credentialAsks is already incremented, so index credentialAsks - 1 is this call's answer.
    const auto& [user, password] = credentials[static_cast<std::size_t>(credentialAsks - 1)];
    session.userName = user;
    session.userPassword = password;
    return true;
}

void WriteG3Tiff(const std::string& path, int pages) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    // ASSERT_NE only returns from this void helper; the calling test goes on, marked as failed.
    ASSERT_NE(tif, nullptr);
    constexpr int kWidth = 1728;
    constexpr int kRows = 8;
    // One bit per pixel, so a row of 1728 pixels takes 216 bytes.
    std::vector<unsigned char> row(kWidth / 8);
    for (int page = 0; page < pages; ++page) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kRows);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kRows);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, pages);
        for (int y = 0; y < kRows; ++y) {
            // Rows alternate between 0 and 0xF0, and the phase shifts with the page. On page 0 the
            // odd rows get 0xF0, and on page 1 the even rows do.
            std::fill(row.begin(), row.end(),
                      static_cast<unsigned char>((y + page) % 2 ? 0xF0 : 0));
            TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
        }
        // Each directory is one page; without this call every page's fields would go into a single
        // directory.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

void ServiceTest::SetUp() {
    home_ = std::make_unique<TempHome>();
    // Clearing the proxy variables before anything is sent keeps requests on the loopback service.
    test::ClearProxyEnvironment();
    ASSERT_TRUE(LoadLanguage(table_, Utf8ToUtf16(home_->programFolder() + "lang.ini"), u"en"));
    buffer_ = std::make_unique<ExchangeBuffer>();
    env_ = ServiceEnvironment{buffer_.get(), &table_, TransportLimits{10, 10}, &pauser_};
    document_ = Work("job_res__3.tif");
    WriteG3Tiff(document_, 3);
    session_.userName = u"tester@example.test";
    session_.userPassword = u"secret-1";
    session_.scriptPath = u"scripts/fax_api/sendfax.php";
    // The session's document is the three-page TIFF just written.
    session_.documentPath = Utf8ToUtf16(document_);
    session_.numbers[0] = u"+15550001";
    session_.numbers[1] = u"+15550002";
    session_.numbers[2] = u"+15550003";
    session_.attempts = 2;
    session_.sid = u"LUMI TEST";
    session_.transitionReport = 1;
    session_.transitionReportAttach = 1;
    session_.timeout = 1000;
    session_.closeWindow = 1;
    // context_ keeps a pointer to session_, so both must live for the whole test.
    context_.faxSession = &session_;
    context_.configPath = Utf8ToUtf16(home_->settingsPath());
}

void ServiceTest::TearDown() {
    window_.reset();
    // service_ is released before home_, so the service is stopped and waited for while its work
    // directory under home_'s root still exists.
    service_.reset();
    home_.reset();
}

void ServiceTest::StartService(const std::string& config, const std::string& state) {
    // StartService is meant to run once per test; a second call replaces service_, and the
    // destroyed one is stopped first.
    service_ = std::make_unique<TestServiceProcess>(Work("service"), state, config);
    ASSERT_TRUE(service_->running());
    session_.serverName = Utf8ToUtf16(service_->serverName());
    session_.caFile = Utf8ToUtf16(service_->caFile());
}

FakeWindow& ServiceTest::OpenWindow() {
    // Language entry 53 becomes the text that FakeWindow counts as a status query.
    window_ = std::make_unique<FakeWindow>(session_, Lang(53));
    session_.progressWindow = window_.get();
    // FakeWindow::end, or reaching closeAfterStatusReply, sets this flag back to 0.
    session_.statusWindowOpen.store(1);
    return *window_;
}

std::u16string ServiceTest::Lang(int number) {
    return GetLangString(table_, number);
}

std::string ServiceTest::ResultXml() const {
    // When ResultFilePath has no value, opening "" fails and the result is an empty string.
    std::ifstream in(ResultFilePath().value_or(""), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace lumi::test
