#pragma once
// Register windows driven headless: a scratch database with two unit types,
// three units and a bank branch, the operator's role, windows opened on their
// own (open runs when they are shown), buttons pressed, typing through the
// grid's rules, message boxes and file dialogs scripted.
#include "core/AppState.h"
#include "core/base/w_base.h"
#include "core/controls/uo_picbutton.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace regtest {

enum class Role { Administrator, Authority, Unit };

class WindowTest : public testsupport::DbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The operator: "00", the authority user "01", or the unit 430102001.
    void login(Role role);

    template <class W> W *openWindow()
    {
        auto *w = new W;
        m_windows.push_back(w);
        w->resize(1200, 800);
        w->show();
        QCoreApplication::processEvents();
        return w;
    }

    // Presses a picture button and lets its posted click run.
    static void press(core::uo_picbutton *button);
    // Types `text` into a cell as the user would: the column's rule, the
    // window's itemchanged; true when the grid took it.
    static bool type(core::w_base *w, int row, const char *column, const QString &text);

    qint64 addPerson(const QString &xm, const QString &unit = QStringLiteral("430102001"),
                     const QString &sfzh = QStringLiteral("430102196501011234"), const QString &xbdm = QStringLiteral("1"));
    QVariant scalar(const QString &sql, const db::Params &params = {}) { return db().scalar(sql, params); }
    // Runs `sql` on a second connection to the same database and commits:
    // another client's change.
    void otherClient(const QString &sql, const db::Params &params = {});
    // Another client in the middle of a write on the exam (a site of it when
    // `site` is given): it holds the lock until the returned connection goes.
    // While it lives, the exam locks of this client wait only briefly.
    std::shared_ptr<db::Sqlca> otherClientHoldingLock(qint64 ksId, const QString &site = {});
    // The texts of the messages shown so far.
    QStringList texts() const { return messages.texts(); }
    QString lastText() const { return messages.last() ? messages.last()->text : QString(); }
    // True when the last message tells, in the system's words (its title, no
    // error number), that another user changed or deleted a row the save
    // wrote after the window read it.
    bool lastToldChangedMeanwhile() const { return toldChangedMeanwhile(messages.last()); }
    static bool toldChangedMeanwhile(const platform::Message *m)
    {
        return m && m->title == core::app().sys_ts && m->icon == platform::Icon::StopSign &&
               m->text.startsWith(QStringLiteral("数据在读取后已被其他用户修改或删除，没有保存任何修改，请刷新后重新操作。")) &&
               !m->text.contains(QStringLiteral("错误号"));
    }

    platform::ScriptedMessages messages;
    platform::ScriptedFileDialogs files;

private:
    std::vector<QPointer<QWidget>> m_windows;
};

// Acts on the modal dialog of class Dialog once it is open (the handler that
// opens it is still running).
template <class Dialog> void whenOpen(std::function<void(Dialog *)> act)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (auto *dlg = qobject_cast<Dialog *>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(dlg);
        }
    });
    poll->start();
}

} // namespace regtest
