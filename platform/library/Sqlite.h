#pragma once
// A thin owner of one SQLite connection and its prepared statements. Every
// value reaches SQL through a bound parameter, never through the statement's
// text. Failures throw Error with SQLite's own message.
//
// Threads: a connection is opened in serialized mode, so one may be used from
// several threads; a Statement belongs to the thread that prepared it.

#include "core/Error.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace lyre::sqlite {

class Statement;

class Database {
public:
    // Opens, creating the file when it does not exist.
    static Database open(const QString& path);

    // How long a statement waits for another connection's lock before it fails.
    void setBusyTimeout(int milliseconds);
    // Switches the file to write-ahead logging, so that readers never wait for
    // a writer; waits for other connections within the busy timeout.
    void useWriteAheadLog();

    // Runs a statement that takes no values and answers no rows (schema, pragmas).
    void execute(const char* sql);
    Statement prepare(const char* sql);
    qint64 lastInsertRowId() const;

    // BEGIN IMMEDIATE now, ROLLBACK unless commit() was called.
    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        Database& db_;
        bool done_ = false;
    };

private:
    struct Close {
        void operator()(sqlite3* db) const;
    };
    explicit Database(sqlite3* db) : db_(db) {}
    friend class Statement;
    std::unique_ptr<sqlite3, Close> db_;
    int busyTimeoutMs_ = 0;
};

class Statement {
public:
    // Binds the values to ?1, ?2, … in order: null, integers, doubles, text, bytes.
    Statement& bind(const QVariantList& values);
    // Steps once: true when a row is ready to read.
    bool step();
    // Steps to the end; for statements that answer no rows.
    void run();

    qint64 integer(int column) const;
    // An invalid QVariant for NULL.
    QVariant value(int column) const;

private:
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const;
    };
    Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    friend class Database;
    [[noreturn]] void fail() const;
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};

} // namespace lyre::sqlite
