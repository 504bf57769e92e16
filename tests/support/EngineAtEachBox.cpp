/*
 * Hooks into the scripted messages so that look() runs at each box, adding a line to m_held when
 * the watched connection holds something. The messages and the database are kept by reference and
 * must outlive the object.
 */
#include "tests/support/EngineAtEachBox.h"
#include "platform/db/Transaction.h"

namespace testsupport {

EngineAtEachBox::EngineAtEachBox(platform::ScriptedMessages &messages, ScratchDb &db)
    : m_messages(messages), m_db(db), m_other(std::make_unique<db::Sqlca>(QStringLiteral("engine_at_each_box")))
{
    if (!m_other->connect(db.settings()))
        ADD_FAILURE() << "second connection: " << m_other->errorMessage().toStdString();
    // (Through a pooler the client has no backend of its own to look at:
    // only whether its connection holds a transaction is asked.)
    if (db.engine() == db::Engine::Postgres && !throughPooler()) {
        // Asked on the watched connection, since the function names the session that runs it. On
        // failure m_backend stays invalid and look() skips pg_locks.
        if (const auto pid = db.sqlca().scalar(QStringLiteral("SELECT pg_backend_pid()")))
            m_backend = *pid;
        else
            ADD_FAILURE() << "backend: " << db.sqlca().errorMessage().toStdString();
    }
    // Hooked up last, when all that look() reads is in place.
    m_messages.atShow([this](const platform::Message &message) { look(message); });
}

EngineAtEachBox::~EngineAtEachBox()
{
    // The callback captures this, so it must go before the object does.
    m_messages.atShow({});
    m_other->disconnect();
}

void EngineAtEachBox::look(const platform::Message &message)
{
    ++m_boxes;
    QStringList what;
    if (m_db.sqlca().engineInTransaction())
        what << QStringLiteral("the engine holds a transaction");
    if (m_db.engine() == db::Engine::Postgres) {
        if (m_backend.isValid()) {
            // Asked through the other connection, as the query takes locks of its own that would
            // be counted.
            const auto locks =
                m_other->scalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE pid = ?"), {m_backend});
            if (!locks)
                what << QStringLiteral("pg_locks unreadable: ") + m_other->errorMessage();
            else if (locks->toLongLong() > 0)
                what << QStringLiteral("its session holds %1 locks").arg(locks->toLongLong());
        }
    } else {
        // Another client's write begins at once unless the lock is held.
        const StandingWait brief(1);
        // With the wait cut to 1, a held lock shows as a failed begin, not a long stall.
        db::Transaction write(*m_other);
        if (!write.ok())
            what << QStringLiteral("another client cannot write: ") + m_other->errorMessage();
    }
    // An idle box adds no line, so idleAtEveryBox() needs only an empty list and a box count above
    // 0.
    if (!what.isEmpty())
        m_held << QStringLiteral("“%1” %2: %3").arg(message.title, message.text.left(60), what.join(QStringLiteral("; ")));
}

} // namespace testsupport
