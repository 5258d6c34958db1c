#pragma once

#include "core/app_context.h"
#include "core/fax_session.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace lumi::cli {

// The conventions every command keeps: --help prints its usage on standard output and succeeds;
// wrong use names what was wrong, prints the usage on standard error and ends with status 2.

// The program's start-up steps (RunStartUpSteps); an office's preset settings that could not be
// used are told on standard error.
void RunStartUp(AppContext& context, FaxSession& session);

// The program's name and version, as --version prints them.
std::string VersionText();

// True when a command's arguments ask for its help: "--help" anywhere, or "-h" first.
bool AsksForHelp(const std::vector<std::string>& args);

// usage on standard output; returns 0.
int ShowHelp(std::string_view usage);

// "lumidesk-cli: <problem>" (when there is one) and usage on standard error; returns 2.
int WrongUse(std::string_view usage, const std::string& problem = {});

// What is wrong with an argument that no rule of a command took: "unknown option --x",
// "--to needs a value" for an option of valueOptions given last, or "unexpected argument x".
std::string NotTaken(const std::string& arg,
                     std::initializer_list<std::string_view> valueOptions = {});

} // namespace lumi::cli
