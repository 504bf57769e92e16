#pragma once
// PostgreSQL behind QtSql, on libpq directly: every caller keeps its
// QSqlDatabase and QSqlQuery, while the connection costs one start-up
// exchange (the session's settings travel in the start-up packet) and each
// statement one round trip. Statements run unnamed with their values sent
// apart from the text (nothing prepared on the server, nothing to drop at
// disconnect); results are fetched whole, so that the handle is free for the
// next statement, a COPY or a pipeline (PgCopy, PgPipeline, HandleReads) as
// soon as a statement has run.
//
// Values: texts, whole numbers, decimals (as text), floating point, truth
// values, bytes, dates, times and date-times (the client's wall clock with
// its offset). Columns come back as QtSql gives them: int2/int4 as int, int8
// as qlonglong, numeric by the numerical precision policy (text when high),
// float as double, bool, bytea as bytes, date/time/timestamp as QDate/QTime/
// QDateTime, anything else as text; NULL as a null value of the column's type.
#include <QSqlDriver>
#include <QSqlResult>

typedef struct pg_conn PGconn;
class QSqlQuery;

namespace db {

class PgDriver final : public QSqlDriver {
public:
    explicit PgDriver(QObject *parent = nullptr);
    ~PgDriver() override;

    bool hasFeature(DriverFeature feature) const override;
    // `options`: libpq's connection keywords, "key=value" separated by ";"
    // (the start-up's "options" among them).
    bool open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
              const QString &options) override;
    void close() override;
    // False once the server or the network has ended the session.
    bool isOpen() const override;
    QSqlResult *createResult() const override;
    // The libpq handle ("PGconn*").
    QVariant handle() const override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;

    PGconn *connection() const { return m_conn; }

private:
    bool command(const char *sql, const QString &what);
    PGconn *m_conn = nullptr;
};

// Which step of a statement sent under its own savepoint failed; NotSent: a
// value the server cannot take refused it before anything was sent.
enum class SavepointStep { None, NotSent, Savepoint, Statement, Release };

// Asks that the next run of `query` go out as one batch: SAVEPOINT `name`,
// the statement, RELEASE `name`, in one round trip. False (nothing asked)
// when the query is not on a PgDriver connection.
bool underSavepoint(QSqlQuery &query, const char *name);
// After such a run: the step that failed, or None.
SavepointStep failedStep(const QSqlQuery &query);

} // namespace db
