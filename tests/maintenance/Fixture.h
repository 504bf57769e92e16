#pragma once
// Maintenance tests: a scratch database holding two exams with everything
// that hangs on them, staff, units, a bank branch, the authority's record and
// three users; the operator's role; scripted message boxes.
#include "core/AppState.h"
#include "core/controls/uo_picbutton.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QPointer>
#include <vector>

namespace mttest {

// Every table a clear may touch.
inline const QStringList kTables{"t_jky_dp", "t_ksry", "t_ksry_tj", "t_kgs", "t_kdsz", "t_ksjh", "t_hmd",
                                 "t_gzry",   "t_gzdw", "t_xskq_gly", "t_xskq", "t_khh"};

class MaintenanceTest : public testsupport::DbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    void loginAdministrator();
    void loginAuthority(const QString &code = QStringLiteral("01"));

    // Rows of each table in kTables.
    QMap<QString, int> counts();
    int count(const QString &table, const QString &where = {});
    // The identity the next row of t_ksjh / t_gzry gets (the row is added and
    // committed).
    qint64 nextId(const QString &table);
    // The next delete from `table` fails inside the database.
    void failDeletesOf(const QString &table);
    // Every later delete from `table` is skipped inside the database without
    // an error (another program's trigger).
    void skipDeletesOf(const QString &table);

    template <class W> W *openWindow()
    {
        auto *w = new W;
        m_windows.push_back(w);
        w->show();
        QCoreApplication::processEvents();
        return w;
    }
    static void press(core::uo_picbutton *button)
    {
        button->click();
        QCoreApplication::processEvents();
    }
    QString lastText() const { return messages.last() ? messages.last()->text : QString(); }

    platform::ScriptedMessages messages;
    platform::ScriptedFileDialogs files;

private:
    std::vector<QPointer<QWidget>> m_windows;
};

} // namespace mttest
