/*
 * Wraps the SQLite C API in owning Database and Statement handles that turn every failing result
 * code into an Error carrying SQLite's message. A Database is opened in serialized mode with
 * extended result codes and can switch to write-ahead logging, retrying for as long as its busy
 * timeout allows. Transaction begins an immediate write transaction and rolls it back on
 * destruction unless commit() succeeded. Statements bind a QVariantList to numbered parameters,
 * step through rows and read columns back as integers or QVariants.
 */
#include "Sqlite.h"

#include <sqlite3.h>

#include <chrono>

namespace lyre::sqlite {

namespace {
// SQLite's own words ("database is locked", "file is not a database"); the
// callers say what they were doing.
[[noreturn]] void raise(sqlite3* db)
{
    // A null handle means SQLite could not allocate a connection, so there is no message to read
    // from it.
    throw Error::make(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"));
}
} // namespace

void Database::Close::operator()(sqlite3* db) const
{
    // The _v2 close defers the actual close until every remaining statement is finalized, so the
    // handle may go before its statements.
    sqlite3_close_v2(db);
}

void Statement::Finalize::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

Database Database::open(const QString& path)
{
    sqlite3* raw = nullptr;
    // FULLMUTEX puts the connection in serialized mode, so it can be used from several threads.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, flags, nullptr);
    // SQLite requires closing a handle even after a failed open; wrapping it first lets the
    // destructor do that when raise() throws.
    Database db(raw); // owns the handle also when the open failed
    if (rc != SQLITE_OK)
        raise(raw);
    // Extended codes carry detail in their higher bits, which is why useWriteAheadLog() masks with
    // 0xff to find plain BUSY.
    sqlite3_extended_result_codes(raw, 1);
    return db;
}

void Database::setBusyTimeout(int milliseconds)
{
    // Remembered because useWriteAheadLog() sets its retry deadline from it.
    busyTimeoutMs_ = milliseconds;
    sqlite3_busy_timeout(db_.get(), milliseconds);
}

// The switch needs the file to itself. When two connections that both read it
// want that, SQLite answers BUSY at once rather than waiting (each would wait
// for the other), so the switch is tried again until the busy timeout is spent.
void Database::useWriteAheadLog()
{
    // With a zero timeout the deadline is already reached, so a BUSY answer fails after one try.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs_);
    for (;;) {
        const int rc = sqlite3_exec(db_.get(), "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            return;
        // Any error other than BUSY fails at once; BUSY is retried every 5 ms until the deadline.
        if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline)
            raise(db_.get());
        constexpr int pauseMs = 5;
        sqlite3_sleep(pauseMs);
    }
}

void Database::execute(const char* sql)
{
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        raise(db_.get());
}

Statement Database::prepare(const char* sql)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql, -1, &raw, nullptr) != SQLITE_OK) {
        // Finalizing a null statement does nothing, so this is valid whether or not prepare
        // allocated one.
        sqlite3_finalize(raw);
        raise(db_.get());
    }
    return Statement(db_.get(), raw);
}

qint64 Database::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(db_.get());
}

Database::Transaction::Transaction(Database& db) : db_(db)
{
    // IMMEDIATE takes the write lock at the start, so waiting happens here under the busy timeout
    // instead of failing later when a read would turn into a write.
    db_.execute("BEGIN IMMEDIATE");
}

Database::Transaction::~Transaction()
{
    if (!done_)
        sqlite3_exec(db_.db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Database::Transaction::commit()
{
    db_.execute("COMMIT");
    // Set only after COMMIT succeeds; a failed COMMIT throws first, and the destructor then rolls
    // back.
    done_ = true;
}

Statement& Statement::bind(const QVariantList& values)
{
    sqlite3_stmt* s = statement_.get();
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        // SQLite numbers parameters from 1, so the first value binds to ?1.
        const int index = i + 1;
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            rc = sqlite3_bind_null(s, index);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            // Bool binds as 0 or 1; every integer type binds through toLongLong().
            rc = sqlite3_bind_int64(s, index, v.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(s, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since the local QByteArray goes away
            // at the end of this block.
            rc = sqlite3_bind_blob64(s, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Every other type, QString included, binds as its UTF-8 text from toString().
            const QByteArray text = v.toString().toUtf8();
            rc = sqlite3_bind_text64(s, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        }
        if (rc != SQLITE_OK)
            fail();
    }
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(statement_.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail();
}

void Statement::run()
{
    // Steps until SQLITE_DONE, discarding any rows; an error throws from step().
    while (step()) {
    }
}

qint64 Statement::integer(int column) const
{
    // A NULL column reads as 0, so callers that must tell NULL apart use value().
    return sqlite3_column_int64(statement_.get(), column);
}

QVariant Statement::value(int column) const
{
    sqlite3_stmt* s = statement_.get();
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(s, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, column);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, column)),
                                 sqlite3_column_bytes(s, column));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(s, column)), sqlite3_column_bytes(s, column));
    default:
        // NULL becomes an invalid QVariant, which MusicLibrary::trackLocation() treats as having
        // no location.
        return {};
    }
}

void Statement::fail() const
{
    raise(db_);
}

} // namespace lyre::sqlite
