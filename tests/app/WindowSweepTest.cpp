// Every window of every role's menu, on both engines, right after it opens:
// each button the window offers enabled is pressed once, and none of them
// shows the engine's own error (a read run before its arguments are chosen);
// each text box that limits its length counts characters as the columns do;
// every file a press writes is its owner's alone.
#include "tests/support/EveryWindow.h"

#include "platform/Paths.h"
#include "platform/TextLimit.h"

#include <QAbstractSpinBox>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPointer>
#include <sys/stat.h>

namespace {

using namespace everywindow;

bool isEngineText(const platform::Message &m)
{
    return m.title == QStringLiteral("数据库错误") || m.text.contains(QStringLiteral("错误号"));
}

class WindowSweepTest : public EveryWindowTest {};

TEST_P(WindowSweepTest, NoButtonRightAfterOpeningShowsTheEnginesError)
{
    ShutWhatOpens shut;
    QStringList faults;
    int pressed = 0;
    forEachWindow([&](const QString &name, menus::Role role, QPointer<QWidget> &window, testsupport::SheetArea &) {
        pressed += pressEachButton(
            name, window, shut,
            [&](const QString &) {
                messages.clear();
                // A question asked by a press is answered 否: nothing the
                // sweep presses goes on to change the data.
                messages.answer({2, 2, 2, 2});
            },
            [&](const QString &button) {
                for (const platform::Message &m : messages.shown())
                    if (isEngineText(m))
                        faults << name + u' ' + menus::menuName(role) + u' ' + button + QStringLiteral(": ") + m.text;
                messages.service().answers.clear();
            });
    });
    EXPECT_GT(pressed, 100);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// A limited box keeps whole characters up to its limit, counted as the
// columns count them, whether typed or pasted; and every limited box is
// limited so (a box limited in halves of characters would cut 𠀀 in two).
TEST_P(WindowSweepTest, EveryLimitedBoxKeepsWholeCharacters)
{
    QStringList faults;
    int boxes = 0;
    forEachWindow([&](const QString &name, menus::Role, QPointer<QWidget> &window, testsupport::SheetArea &) {
        for (QLineEdit *box : window->findChildren<QLineEdit *>()) {
            if (box->objectName().isEmpty() || qobject_cast<QComboBox *>(box->parentWidget()) ||
                qobject_cast<QAbstractSpinBox *>(box->parentWidget()) ||
                !box->inputMask().isEmpty() || box->validator())
                continue;
            const int limit = platform::characterLimit(box);
            const QString where = name + u' ' + box->objectName();
            if (limit == 0) {
                if (box->maxLength() != 32767)
                    faults << where + QStringLiteral(": limited in halves of characters");
                continue;
            }
            ++boxes;
            const QString full = QString(limit - 1, u'中') + QStringLiteral("𠀀");
            for (const QString &input : {full, full + QStringLiteral("𠀀"), QString(limit, u'中') + QStringLiteral("𠀀")}) {
                box->clear();
                box->insert(input);
                const QString kept = box->text();
                const QString expected = input.left(platform::characterBoundary(input, limit));
                if (kept != expected)
                    faults << where + QStringLiteral(": kept ") + QString::number(kept.size()) + QStringLiteral(" halves of ") +
                                  QString::number(input.size());
            }
            box->clear();
        }
    });
    EXPECT_GT(boxes, 3);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// Every file a window writes right after it opened, its lists showing their
// first entries (exports, prints saved as PDF for want of a printer, photos
// and copies put out for printing, backups): each is its owner's alone,
// whatever the process's umask.
TEST_P(WindowSweepTest, EveryFileAWindowWritesIsItsOwnersAlone)
{
    const mode_t oldMask = ::umask(022);
    QTemporaryDir chosen;
    printing.service().printer = false;
    ShutWhatOpens shut;
    forEachWindow([&](const QString &name, menus::Role role, QPointer<QWidget> &window, testsupport::SheetArea &) {
        chooseFirstEntries(window);
        pressEachButton(
            name, window, shut,
            [&](const QString &button) {
                messages.clear();
                messages.answer({2, 2, 2, 2});
                files.service().answers.clear();
                const QString stem = chosen.filePath(name + u'_' + QString::number(int(role)) + u'_' + button);
                for (const char *suffix : {"", "_2", "_3"})
                    files.answer(stem + QLatin1String(suffix));
            },
            [&](const QString &) { messages.service().answers.clear(); });
    });
    ::umask(oldMask);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    QStringList open;
    int written = 0;
    for (const QString &folder : {chosen.path(), platform::dataDir()}) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            ++written;
            if (QFile::permissions(file) & others)
                open << file;
        }
    }
    EXPECT_GT(files.asked().size(), 10u);
    EXPECT_GT(written, 5);
    EXPECT_TRUE(open.isEmpty()) << open.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, WindowSweepTest, ::testing::ValuesIn(::testsupport::testEngines()),
                         ::testsupport::engineParamName);

} // namespace
