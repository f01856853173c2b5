#pragma once
// The history's tables, version by version. PRAGMA user_version holds the version a file has;
// migrate() brings an older file to the current version in one transaction, so a file is
// always at one version or another, never between.

#include <QString>

class QSqlDatabase;

namespace parvane {

inline constexpr int HistorySchemaVersion = 2;

// Delivery states as stored, for the SQL that names one.
inline constexpr int PendingStateNumber = 3;

struct MigrationResult {
    bool ok = false;
    bool tooNew = false; // the file is of a later version than this program knows
    int nativeError = 0; // SQLite's result code when a statement failed
    QString error;
};

// The version the file has: 0 for a new, empty file.
int historyVersion(QSqlDatabase& db);
// From the file's version up to target.
MigrationResult migrateHistory(QSqlDatabase& db, int target = HistorySchemaVersion);

} // namespace parvane
