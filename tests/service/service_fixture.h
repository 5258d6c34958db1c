#pragma once

#include "../unit/temp_home.h"
#include "core/app_context.h"
#include "core/fax_session.h"
#include "core/language_table.h"
#include "service/exchange_buffer.h"
#include "service/pauser.h"
#include "service/progress_window.h"
#include "service/service_environment.h"
#include "test_service_process.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumi::test {

// Pauses that take no time: each is recorded, and a test may act on the n-th one.
class RecordingPauser : public Pauser {
public:
    void pause(int milliseconds, const SharedFlag* windowOpen) override;
    std::vector<int> pauses;
    std::function<void(std::size_t count)> onPause;
};

// The sending-status window as the worker sees it, recording what it is told.
class FakeWindow : public ProgressWindow {
public:
    FakeWindow(FaxSession& session, std::u16string statusQueryText)
        : session_(session), statusQueryText_(std::move(statusQueryText)) {}

    void setControlText(int controlId, std::u16string_view text) override;
    void setTitle(std::u16string_view text) override { title = text; }
    void showProgressBar(bool visible) override { barChanges.push_back(visible); }
    void setProgressRange(std::uint32_t maximum, int, std::uint32_t) override {
        rangeMaximum = maximum;
        steps = 0;
    }
    void stepProgress() override { ++steps; }
    void setProgressAnimation(bool running) override {
        animating = running;
        animationChanges.push_back(running);
    }
    void enableClose() override { ++closeEnabled; }
    void setUploading(bool uploading) override { uploadingChanges.push_back(uploading); }
    void end(int result) override {
        ended = result;
        session_.statusWindowOpen.store(0);
    }
    bool askCredentials(FaxSession& session) override;

    std::u16string text(int id) const {
        const auto it = controls.find(id);
        return it == controls.end() ? std::u16string() : it->second;
    }

    std::map<int, std::u16string> controls;
    std::vector<std::u16string> statusLines; // every text of the status line, in order
    std::u16string title;
    std::vector<bool> barChanges;
    std::uint32_t rangeMaximum = 0;
    int steps = 0;
    bool animating = false;
    std::vector<bool> animationChanges;
    int closeEnabled = 0;
    std::vector<bool> uploadingChanges;
    std::optional<int> ended;
    // Answers of the credentials dialog in turn; when they run out the dialog is cancelled.
    std::vector<std::pair<std::u16string, std::u16string>> credentials;
    int credentialAsks = 0;
    // The window is closed once the n-th status reply has been shown (its cost line written; 0:
    // never), so that the query itself has run whole.
    int closeAfterStatusReply = 0;
    int statusQueries = 0;
    int statusReplies = 0;

private:
    FaxSession& session_;
    std::u16string statusQueryText_;
};

// Writes a G3 (2-D) fax TIFF of the given number of small pages.
void WriteG3Tiff(const std::string& path, int pages);

// A fresh home, language table, exchange buffer, a test service and a session pointed at it.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the service (once per test); config as JSON.
    void StartService(const std::string& config = "{}", const std::string& state = DefaultState());
    // Opens the sending-status window on the session.
    FakeWindow& OpenWindow();
    std::u16string Lang(int number);
    std::string ResultXml() const;
    std::string Work(const std::string& name) const { return home_->root() + "/" + name; }

    std::unique_ptr<TempHome> home_;
    LanguageTable table_;
    std::unique_ptr<ExchangeBuffer> buffer_;
    RecordingPauser pauser_;
    ServiceEnvironment env_;
    std::unique_ptr<TestServiceProcess> service_;
    FaxSession session_;
    AppContext context_;
    std::unique_ptr<FakeWindow> window_;
    std::string document_; // a three-page document named as the conversion names it
};

} // namespace lumi::test
