/* Attaches the main database file again under the schema name "dbo", so that
   statements written for SQL Server ([dbo].[AttLogs]) run against SQLite. */
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

int sqlite3_extension_init(sqlite3* db, char** error, const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    char* sql = sqlite3_mprintf("ATTACH DATABASE %Q AS dbo", sqlite3_db_filename(db, "main"));
    const int status = sqlite3_exec(db, sql, 0, 0, error);
    sqlite3_free(sql);
    return status;
}
