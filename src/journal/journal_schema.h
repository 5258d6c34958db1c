#pragma once

#include <string>

struct sqlite3;

namespace lumi {

// The journal's layout, numbered in PRAGMA user_version. Version 0 is a new, empty file.
inline constexpr int kJournalSchemaVersion = 2;

enum class SchemaResult {
    Current, // at kJournalSchemaVersion now (migrated as needed)
    Newer,   // written by a later program; left untouched
    Failed,  // a step failed; the file is as it was before the step
};

// Brings the file to kJournalSchemaVersion, one step per version in one transaction, so that
// processes that open the journal at once migrate it once. cause gets SQLite's message.
SchemaResult MigrateJournal(sqlite3* db, std::string* cause);

// The statements that make version `version` from version - 1 (1 ... kJournalSchemaVersion);
// nullptr for any other number. The tests build files of an older version with them.
const char* JournalSchemaStep(int version);

} // namespace lumi
