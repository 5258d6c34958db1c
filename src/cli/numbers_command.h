#pragma once

#include <string>
#include <vector>

namespace lumi::cli {

// "numbers FILE [--field N] [--delimiter C]": the numbers that "Add from file" of the mass fax list
// takes from FILE into an empty list, one per line, as the numbers file holds them. A path with
// ".txt" gives whole lines; any other file is CSV (header skipped, field N from 1, delimiter ","
// unless given). A CSV without --field lists its header's fields and fails.
int RunNumbersCommand(const std::vector<std::string>& args);

} // namespace lumi::cli
