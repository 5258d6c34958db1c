#include "journal/journal_schema.h"

#include <sqlite3.h>

#include <iterator>

namespace lumi {

namespace {

// One entry per version, in order; a later version appends its step and never changes one that
// shipped, since files of every earlier version must still reach the current one.
constexpr const char* kSteps[] = {
    // 1: one row per send, one per recipient of it.
    "CREATE TABLE sends ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " started INTEGER NOT NULL,"
    " ended INTEGER NOT NULL DEFAULT 0,"
    " title TEXT NOT NULL DEFAULT '',"
    " pages INTEGER NOT NULL DEFAULT 0,"
    " attempts INTEGER NOT NULL DEFAULT 0,"
    " sid TEXT NOT NULL DEFAULT '',"
    " transition_report INTEGER NOT NULL DEFAULT 0,"
    " transition_report_attach INTEGER NOT NULL DEFAULT 0,"
    " fax_id TEXT NOT NULL DEFAULT '',"
    " prebilling TEXT NOT NULL DEFAULT '',"
    " state TEXT NOT NULL,"
    " error_text TEXT NOT NULL DEFAULT '',"
    " login TEXT NOT NULL DEFAULT '',"
    " kept_document TEXT NOT NULL DEFAULT '',"
    " document_hash TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE recipients ("
    " send_id INTEGER NOT NULL REFERENCES sends(id) ON DELETE CASCADE,"
    " position INTEGER NOT NULL,"
    " number TEXT NOT NULL,"
    " contact_name TEXT NOT NULL DEFAULT '',"
    " status_code INTEGER NOT NULL DEFAULT -1,"
    " status_text TEXT NOT NULL DEFAULT '',"
    " cost TEXT NOT NULL DEFAULT '',"
    " last_checked INTEGER NOT NULL DEFAULT 0,"
    " final INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY (send_id, position)) WITHOUT ROWID;",
    // 2: the service's own status code; the process that writes a send, so that one left
    // uploading by a process that died reads as interrupted; indexes for the newest-first list
    // and the duplicate check.
    "ALTER TABLE sends ADD COLUMN writer_pid INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE sends ADD COLUMN writer_mark TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE recipients ADD COLUMN service_status TEXT NOT NULL DEFAULT '';"
    "CREATE INDEX sends_by_start ON sends (started);"
    "CREATE INDEX sends_by_document ON sends (document_hash, started);"
    "CREATE INDEX recipients_by_number ON recipients (number);",
};
static_assert(std::size(kSteps) == kJournalSchemaVersion);

bool Exec(sqlite3* db, const char* sql, std::string* cause) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) {
        return true;
    }
    if (cause) {
        *cause = message ? message : sqlite3_errmsg(db);
    }
    sqlite3_free(message);
    return false;
}

bool ReadVersion(sqlite3* db, int* version, std::string* cause) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) != SQLITE_OK) {
        if (cause) {
            *cause = sqlite3_errmsg(db);
        }
        return false;
    }
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        *version = sqlite3_column_int(stmt, 0);
    } else if (cause) {
        *cause = sqlite3_errmsg(db);
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_ROW;
}

} // namespace

const char* JournalSchemaStep(int version) {
    if (version < 1 || version > kJournalSchemaVersion) {
        return nullptr;
    }
    return kSteps[version - 1];
}

SchemaResult MigrateJournal(sqlite3* db, std::string* cause) {
    int version = 0;
    if (!ReadVersion(db, &version, cause)) {
        return SchemaResult::Failed;
    }
    if (version == kJournalSchemaVersion) {
        return SchemaResult::Current;
    }
    if (version > kJournalSchemaVersion) {
        return SchemaResult::Newer;
    }
    // Read again under the write lock: another process may have migrated meanwhile.
    if (!Exec(db, "BEGIN IMMEDIATE", cause)) {
        return SchemaResult::Failed;
    }
    if (!ReadVersion(db, &version, cause)) {
        Exec(db, "ROLLBACK", nullptr);
        return SchemaResult::Failed;
    }
    for (int next = version + 1; next <= kJournalSchemaVersion; ++next) {
        if (!Exec(db, JournalSchemaStep(next), cause)) {
            Exec(db, "ROLLBACK", nullptr);
            return SchemaResult::Failed;
        }
    }
    if (version < kJournalSchemaVersion) {
        const std::string set = "PRAGMA user_version = " + std::to_string(kJournalSchemaVersion);
        if (!Exec(db, set.c_str(), cause)) {
            Exec(db, "ROLLBACK", nullptr);
            return SchemaResult::Failed;
        }
    }
    if (!Exec(db, "COMMIT", cause)) {
        Exec(db, "ROLLBACK", nullptr);
        return SchemaResult::Failed;
    }
    return version > kJournalSchemaVersion ? SchemaResult::Newer : SchemaResult::Current;
}

} // namespace lumi
