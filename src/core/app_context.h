#pragma once

#include "platform/text.h"

namespace lumi {

struct FaxSession;

// Where the program, its settings and its language file are. One instance, owned by the entry for
// the whole run and handed to every window.
struct AppContext {
    Text<kPathWidth> moduleFolder;    // program folder (ProgramFolder), ending with '/'
    Text<kPathWidth> configPath;      // settings file in use
    Text<kPathWidth> languageFile;    // language file, full path
    Text<kCodeWidth> languageCode;    // chosen language; its section in the language file
    FaxSession* faxSession = nullptr; // set by ReadOptions before anything reads it
};

} // namespace lumi
