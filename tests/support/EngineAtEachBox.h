#pragma once
// Asks the engine, as each message box is shown (the window waiting for the
// user), whether the connection of `db` holds anything: a transaction the
// engine knows of (Sqlca::engineInTransaction()), and what another client
// finds held — on PostgreSQL any lock of the connection's session
// (pg_locks), on SQLite the database's write lock. A box shown while a unit
// of work holds its transaction keeps every other client waiting and, on
// PostgreSQL, lets the server end the session once it has stayed idle in
// the transaction past its bound.
#include "tests/support/TestDb.h"

#include "platform/MessageService.h"
#include "platform/UnitWatch.h"

#include <QStringList>
#include <memory>

namespace testsupport {

class EngineAtEachBox {
public:
    EngineAtEachBox(platform::ScriptedMessages &messages, ScratchDb &db);
    ~EngineAtEachBox();
    EngineAtEachBox(const EngineAtEachBox &) = delete;
    EngineAtEachBox &operator=(const EngineAtEachBox &) = delete;

    // The boxes looked at.
    int boxes() const { return m_boxes; }
    // At least one box was shown, and the connection held nothing at any.
    ::testing::AssertionResult idleAtEveryBox() const
    {
        if (m_boxes == 0)
            return ::testing::AssertionFailure() << "no message box was shown";
        if (!m_held.isEmpty())
            return ::testing::AssertionFailure() << m_held.join(u'\n').toStdString();
        return ::testing::AssertionSuccess();
    }
    // The boxes shown while the connection held something, each with what
    // was held ("“数据库错误” …: the engine holds a transaction").
    const QStringList &held() const { return m_held; }

private:
    void look(const platform::Message &message);

    platform::ScriptedMessages &m_messages;
    ScratchDb &m_db;
    std::unique_ptr<db::Sqlca> m_other;
    QVariant m_backend; // PostgreSQL: the connection's server process
    int m_boxes = 0;
    QStringList m_held;
};

// For a test that holds a unit of its own around a window's action (to run
// the action inside an open transaction, which no user action does): the
// dialogs asked for while it lives are listed instead of failing the test.
class DialogsInsideOwnUnit {
public:
    DialogsInsideOwnUnit()
        : m_previous(platform::setInsideUnitHandler([this](const QString &what) { m_asked << what; }))
    {
    }
    ~DialogsInsideOwnUnit() { platform::setInsideUnitHandler(std::move(m_previous)); }
    DialogsInsideOwnUnit(const DialogsInsideOwnUnit &) = delete;
    DialogsInsideOwnUnit &operator=(const DialogsInsideOwnUnit &) = delete;

    const QStringList &asked() const { return m_asked; }

private:
    QStringList m_asked;
    platform::InsideUnitHandler m_previous;
};

} // namespace testsupport
