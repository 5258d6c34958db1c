#pragma once

#include "core/mass_fax_numbers.h"

#include <string>
#include <vector>

namespace lumi::cli {

// "numbers FILE [--field N] [--delimiter C]": the numbers that "Add from file" of the mass fax list
// takes from FILE into an empty list, one per line, as the numbers file holds them. A path with
// ".txt" gives whole lines; any other file is CSV (header skipped, field N from 1, delimiter ","
// unless given). A CSV without --field lists its header's fields and fails.
// Entries that cannot be fax numbers make the verb fail, each named with its position.
int RunNumbersCommand(const std::vector<std::string>& args);

// Names on standard error each number that cannot be a fax number, with its position, as found in
// source; true when there is none.
bool ReportUndialable(const std::string& source, const NumberList& numbers);

} // namespace lumi::cli
