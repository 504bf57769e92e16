// The one door of files that hold people's data: whatever the process's
// umask, a file made or rewritten through it is its owner's alone.
#include "platform/Paths.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const QFileDevice::Permissions Others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

class Umask {
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }

private:
    mode_t m_old;
};

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// New files, files others could read and write, and shorter contents over
// longer ones: each ends the owner's alone holding exactly what was written.
TEST(PrivateFiles, WrittenWholeAndClosedToOthers)
{
    const Umask mask(022);
    QTemporaryDir dir;
    const QByteArray astral = QStringLiteral("张𠀀\n").toUtf8();
    struct Case {
        const char *name;
        QByteArray before; // empty: no file yet
        QByteArray written;
    } cases[] = {
        {"new", {}, astral},
        {"new-empty", {}, {}},
        {"over-open", QByteArray(4096, 'x'), astral},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (!c.before.isEmpty()) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(c.before);
            old.close();
            ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | Others));
        }
        ASSERT_TRUE(platform::writePrivateFile(path, c.written));
        EXPECT_EQ(contents(path), c.written);
        EXPECT_TRUE(QFile::permissions(path) & QFileDevice::ReadOwner);
        EXPECT_EQ(QFile::permissions(path) & Others, QFileDevice::Permissions());
    }
    // A folder that does not exist: nothing is written, and it says so.
    EXPECT_FALSE(platform::writePrivateFile(dir.filePath(QStringLiteral("missing/file")), astral));
}

} // namespace
