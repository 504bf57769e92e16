#pragma once
// Write functions run while another client holds the database (on SQLite
// its one write transaction; on PostgreSQL the lock or the rows the write
// waits for) a little longer than the action's bound, then lets go: each
// must end busy with the busy sentence, store nothing, leave no transaction
// open on the connection, and the client's next save must really be stored
// (not a savepoint of a transaction nothing ends), as another client sees.
#include "TestDb.h"

#include "platform/db/ExamLock.h"
#include "platform/db/WriteOutcome.h"
#include "platform/db/Transaction.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <functional>
#include <vector>

namespace testsupport {

// What a write function told its window, in one form: its result and the
// sentence the window shows for it.
struct Told {
    db::WriteResult result = db::WriteResult::Failed;
    QString said;
};

// A write outcome as the window shows it (core::showWriteFailure()).
inline Told told(const db::WriteOutcome &outcome, const db::Sqlca &sqlca)
{
    if (outcome.result == db::WriteResult::Busy)
        return {outcome.result, outcome.refusal.isEmpty() ? db::busyText(sqlca) : outcome.refusal};
    if (outcome.result == db::WriteResult::Failed)
        return {outcome.result, sqlca.errorMessage()};
    return {outcome.result, outcome.refusal};
}

// One write function under the hold.
struct HeldWrite {
    const char *name;
    // What the other client holds in its unit: the lock (or the row) the
    // write waits for. On SQLite the unit alone holds the database.
    std::function<bool(db::Transaction &)> hold;
    std::function<Told()> write;
    // A write the user is not told of (the login's own writes: the login
    // goes on without them); only what it leaves is checked.
    bool silent = false;
    // How long the other client holds at most, when the write asks for what
    // it waits for only after work of its own (the restore reads its
    // archive first); 0: a little past the bound. It lets go once the write
    // has returned.
    int holdMs = 0;
    // The write's own refusal when the operator's account is gone before
    // the press (it reads the account first, outside its unit); empty: the
    // account's sentence (StoppedWrites.h).
    QString goneRefusal = {};
};

// Every table of the system, its rows in order, as `reader` reads them.
inline QString storedState(db::Sqlca &reader)
{
    static const char *const tables[] = {"t_xskq", "t_xskq_gly", "t_gzdw", "t_dwlx", "t_gzgw", "t_khh",  "t_gzry",
                                         "t_hmd",  "t_dmlb",     "t_pjdm", "t_ksjh", "t_kdsz", "t_ksry_tj", "t_jky_dp",
                                         "t_ksry", "t_lwfbz",    "t_sl",   "t_kgs",  "t_file"};
    QStringList state;
    for (const char *table : tables) {
        db::Rows rows = reader.exec(QStringLiteral("SELECT * FROM ") + QLatin1String(table));
        if (!rows.ok())
            return QStringLiteral("unreadable: ") + reader.errorMessage();
        QStringList lines;
        while (rows.next()) {
            QStringList values;
            for (int c = 0; c < rows.columnCount(); ++c)
                values << (rows.isNull(c) ? QStringLiteral("<null>") : rows.value(c).toString());
            lines << values.join(u'\x1f');
        }
        std::sort(lines.begin(), lines.end());
        state << QLatin1String(table) + u'\n' + lines.join(u'\n');
    }
    return state.join(QStringLiteral("\n\n"));
}

// The sentences a busy write shows.
inline bool isBusySentence(const QString &said)
{
    const QString busy[] = {db::Sqlca::BusyText, db::WritingBusyText,       db::ExamBusyText,
                            db::RegistersBusyText, db::RegisterUsersBusyText, db::DatabaseBusyText};
    return std::any_of(std::begin(busy), std::end(busy), [&](const QString &b) { return said.startsWith(b); });
}

// Runs each write of `writes` on `sqlca` (the test's connection to `db`)
// with another client holding what the write waits for `boundMs` + 300 ms,
// the action's bound (the standing wait and the exam lock's) set to
// `boundMs`; then a save of the same client, read back by a third.
inline void expectEachHeldPastTheBoundEndsBusy(ScratchDb &db, db::Sqlca &sqlca, const std::vector<HeldWrite> &writes,
                                               int boundMs = 600)
{
    const StandingWait bound(boundMs);
    const int examWait = db::examLockWait();
    db::setExamLockWait(boundMs);
    db::Sqlca reader(QStringLiteral("held_writes_reader"));
    ASSERT_TRUE(reader.connect(db.settings())) << reader.errorMessage().toStdString();
    int saves = 0;
    for (const HeldWrite &w : writes) {
        SCOPED_TRACE(w.name);
        const QString before = storedState(reader);
        Told told;
        {
            OtherClientTransaction other(db.settings(), w.hold, w.holdMs > 0 ? w.holdMs : boundMs + 300, false);
            ASSERT_TRUE(other.ok()) << other.error().toStdString();
            told = w.write();
            EXPECT_FALSE(sqlca.inTransaction());
            EXPECT_FALSE(sqlca.engineInTransaction());
        }
        if (!w.silent) {
            EXPECT_EQ(told.result, db::WriteResult::Busy) << told.said.toStdString();
            EXPECT_TRUE(isBusySentence(told.said)) << told.said.toStdString();
        }
        EXPECT_FALSE(sqlca.engineInTransaction());
        EXPECT_EQ(storedState(reader).toStdString(), before.toStdString());
        // The next save of this client is stored, not a savepoint of a
        // transaction left open.
        const QString code = QString(QChar(u'a' + saves++ % 26));
        {
            db::Transaction tx(sqlca);
            ASSERT_TRUE(tx.ok()) << sqlca.errorMessage().toStdString();
            ASSERT_TRUE(sqlca.run(QStringLiteral("DELETE FROM t_dwlx WHERE dwlxdm = ?"), {code}));
            ASSERT_TRUE(sqlca.run(QStringLiteral("INSERT INTO t_dwlx (dwlxdm, dwlx) VALUES (?, ?)"),
                                  {code, QString::fromLatin1(w.name).left(20).trimmed()}));
            ASSERT_TRUE(tx.commit()) << sqlca.errorMessage().toStdString();
        }
        EXPECT_FALSE(sqlca.engineInTransaction());
        EXPECT_EQ(reader.scalar(QStringLiteral("SELECT dwlx FROM t_dwlx WHERE dwlxdm = ?"), {code})
                      .value_or(QVariant())
                      .toString(),
                  QString::fromLatin1(w.name).left(20).trimmed());
    }
    db::setExamLockWait(examWait);
    reader.disconnect();
}

// What most writes wait for: the exam's lock (on SQLite the database).
inline std::function<bool(db::Transaction &)> holdingExam(qint64 ksId)
{
    return [ksId](db::Transaction &tx) { return db::lockExam(tx, ksId, 1000).has_value(); };
}

// Tables, locked as a write that locks them whole locks them.
inline std::function<bool(db::Transaction &)> holdingTables(const QStringList &tables)
{
    return [tables](db::Transaction &tx) {
        const QString lock = tx.sqlca().sql().lockTables(tables);
        return lock.isEmpty() || tx.sqlca().run(lock);
    };
}

// A row, held by an update that changes nothing.
inline std::function<bool(db::Transaction &)> holdingRows(const QString &update, const db::Params &params = {})
{
    return [update, params](db::Transaction &tx) { return tx.sqlca().run(update, params); };
}

} // namespace testsupport
