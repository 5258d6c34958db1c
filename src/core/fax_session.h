#pragma once

#include "platform/text.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <variant>

namespace lumi {

struct AppContext;
class ProgressWindow; // the window that shows the running work; defined with the service client

// The logo picture drawn as the dialogs' banner; the windows supply the concrete picture.
class LogoImage {
public:
    virtual ~LogoImage() = default;
};

// A 0/1 flag that a window and its worker read and write at the same time. Copying a record
// copies the value.
class SharedFlag {
public:
    SharedFlag() = default;
    SharedFlag(const SharedFlag& other) : value_(other.load()) {}
    SharedFlag& operator=(const SharedFlag& other) {
        store(other.load());
        return *this;
    }
    std::int32_t load() const { return value_.load(std::memory_order_acquire); }
    void store(std::int32_t v) { value_.store(v, std::memory_order_release); }
    operator bool() const { return load() != 0; }

private:
    std::atomic<std::int32_t> value_{0};
};

// The routine the "Updating user info" window runs.
using HandOffRoutine = bool (*)(AppContext*);

// Hand-over slot between windows: the routine of the Updating window, or the growable text that
// receives numbers chosen in the contact book, or the text of a CSV file for the CSV import window.
using HandOff = std::variant<std::monostate, HandOffRoutine, std::u16string*, const std::u16string*>;

// Everything about the current run. One instance, owned by the entry; ReadOptions clears it.
struct FaxSession {
    Text<kNameWidth> userName;
    Text<kNameWidth> userPassword;
    Text<kPathWidth> documentPath; // job file, then work base, then the final fax document
    Text<kPathWidth> jobFilePath;
    Text<kPathWidth> serverName; // "host" or "host:port"
    Text<kPathWidth> scriptPath;
    std::array<Text<kNameWidth>, 3> numbers;
    std::shared_ptr<LogoImage> logoImage;
    Text<kPathWidth> logoPath;
    Text<kPathWidth> subscribeUrl;
    ProgressWindow* progressWindow = nullptr;
    int progressText = 0; // control id of the status line in progressWindow
    int progressBar = 0;  // control id of the progress bar in progressWindow
    SharedFlag statusWindowOpen;
    std::uint32_t workerThreadId = 0;
    std::thread* workerThread = nullptr; // owned by the Fax sending window

    // Result block: cleared as a whole before each authentication and each transfer.
    std::int32_t errorCode = 0;
    std::int32_t authenticated = 0;
    std::int32_t validated = 0;
    std::int32_t transferAccepted = 0;
    Text<kNameWidth> faxId;
    Text<kNameWidth> prebilling;
    Text<780> recipientCost;
    Text<1560> recipient;
    Text<780> recipientStatus;
    std::uint32_t deliveredToAll = 0;

    std::int32_t showAdvanced = 0;
    std::int32_t savePassword = 0;
    std::int32_t closeWindow = 0;
    std::int32_t transitionReport = 0;
    std::int32_t transitionReportAttach = 0;
    std::int32_t dithering = 0;
    std::int32_t threshold = 0;
    std::int32_t showPassword = 0;
    std::int32_t timeout = 0; // milliseconds
    HandOff handOff;
    Text<4> delimiter;
    Text<kPathWidth> massFaxFile;
    Text<kPathWidth> lastMassFileDir;
    Text<kPathWidth> tiffcpPath;
    Text<kPathWidth> sourceImagePrefix;
    std::uint8_t sourceImagesSeen = 0;
    std::int32_t sourceImageCount = 0;
    std::uint32_t attempts = 0;
    Text<256> sid;

    // PEM file of the authorities that sign the service's certificate; empty: the system's.
    Text<kPathWidth> caFile;

    void clearResultBlock() {
        errorCode = 0;
        authenticated = 0;
        validated = 0;
        transferAccepted = 0;
        faxId.clear();
        prebilling.clear();
        recipientCost.clear();
        recipient.clear();
        recipientStatus.clear();
        deliveredToAll = 0;
    }
};

} // namespace lumi
