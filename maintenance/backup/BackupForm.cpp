/*
 * Builds the dialog and carries one run from the click to its outcome message. A click on the
 * first button enters run(), which lets guardsPass() fill in the name and account, passes both to
 * the derived window's work() and turns the returned status into what the user sees. The
 * constructor and guardsPass() both ask the shared Sqlca for its engine, so the account fields are
 * read just where they are shown.
 */
#include "maintenance/backup/BackupForm.h"

#include "maintenance/Confirm.h"
#include "maintenance/FormParts.h"
#include "maintenance/Rights.h"
#include "maintenance/backup/WorkProgress.h"

#include "core/base/Refusal.h"
#include "core/AppState.h"
#include "core/controls/Labels.h"
#include "core/controls/Pictures.h"
#include "core/controls/uo_dh_edit.h"
#include "core/controls/uo_picbutton.h"
#include "core/frame/w_main.h"
#include "core/login/EnterAsTab.h"
#include "platform/MessageService.h"
#include "platform/db/Sqlca.h"
#include "platform/TextLimit.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace maintenance {

using core::app;

namespace {

core::uo_dh_edit *edit(QWidget *parent, const char *name, const QString &tag)
{
    return taggedControl<core::uo_dh_edit>(parent, name, tag);
}

} // namespace

// The wording comes in through `texts` because the derived part does not exist yet while this
// runs: the pure virtual functions must not be called from here.
BackupForm::BackupForm(const Texts &texts, QWidget *parent) : QDialog(parent), m_refusal(texts.refusal)
{
    setWindowTitle(texts.title);
    setWindowIcon(core::pictureIcon(QStringLiteral("tx\\ruvo.ico")));
    st_5 = core::makeLabel(this, QStringLiteral("st_5"), QStringLiteral("请输入备份文件名："), QStringLiteral("宋体"), 12);
    st_1 = core::makeLabel(this, QStringLiteral("st_1"), texts.hint, QStringLiteral("宋体"), 12);
    st_1->setStyleSheet(QStringLiteral("color: ") + texts.hintColour);
    sle_2 = edit(this, "sle_2", texts.tag);
    // This bounds typing only; checkBackupName() still decides. With a limit of 0, a name of 17
    // characters can be typed, but the run refuses it as TooLong.
    if (texts.nameLimit > 0)
        platform::limitCharacters(sle_2, texts.nameLimit);
    st_3 = core::makeLabel(this, QStringLiteral("st_3"), QStringLiteral("维护帐户："), QStringLiteral("宋体"), 12);
    sle_3 = edit(this, "sle_3", QStringLiteral("数据库服务器上有备份、恢复权限的帐户"));
    st_4 = core::makeLabel(this, QStringLiteral("st_4"), QStringLiteral("维护密码："), QStringLiteral("宋体"), 12);
    sle_4 = edit(this, "sle_4", QStringLiteral("该帐户的密码"));
    sle_4->setEchoMode(QLineEdit::Password);
    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), texts.button, texts.tip, texts.picture);
    uo_1->default_ = true;
    uo_2 = core::uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("   返回(&E)"), QStringLiteral("关闭本窗口"),
                                    QStringLiteral("tx\\exit.jpg"));
    uo_2->cancel = true;

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(st_5);
    outer->addWidget(st_1);
    outer->addWidget(sle_2);
    auto *account = new QGridLayout;
    account->addWidget(st_3, 0, 0);
    account->addWidget(sle_3, 0, 1);
    account->addWidget(st_4, 1, 0);
    account->addWidget(sle_4, 1, 1);
    outer->addLayout(account);
    outer->addSpacing(12);
    outer->addLayout(buttonPair(uo_1, uo_2));
    // The window keeps to its layout's size hint, so it closes up where the account rows are
    // hidden.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // The embedded database needs no account.
    const bool server = db::Sqlca::instance().engine() == db::Engine::Postgres;
    // Hidden rather than left out, so the tab order and run() can use these pointers on either
    // engine.
    for (QWidget *w : std::initializer_list<QWidget *>{st_3, sle_3, st_4, sle_4})
        w->setVisible(server);
    setTabOrder(sle_2, sle_3);
    setTabOrder(sle_3, sle_4);
    setTabOrder(sle_4, uo_1);
    setTabOrder(uo_1, uo_2);
    sle_2->setFocus();

    endClient = [] { QApplication::exit(1); };
    connect(uo_1, &core::uo_picbutton::clicked, this, &BackupForm::run);
    connect(uo_2, &core::uo_picbutton::clicked, this, &QWidget::close);
    core::login::EnterAsTab::install(this, uo_1->pb_1());
}

// A dialog can be shown more than once; m_opened limits this check to the first time.
void BackupForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    if (!mayMaintainDatabase(app())) {
        notice(administratorOnlyText(), this, true);
        core::closeLater(this);
    }
}

// On false the outputs may be partly filled and must not be used. On the embedded database
// `account` stays empty.
bool BackupForm::guardsPass(QString *name, ServerAccount *account)
{
    auto *frame = core::frame::w_main::instance();
    // Without a frame the check is skipped. If sheetsAllowed() gives 1, one open sheet passes and
    // two are refused.
    if (frame && frame->sheets().size() > sheetsAllowed()) {
        notice(QStringLiteral("请先关闭其他打开的功能窗口！"), this, true);
        return false;
    }
    *name = sle_2->text().trimmed();
    if (const NameCheck c = checkBackupName(*name); c != NameCheck::Ok) {
        notice(nameRefusal(c), this, true);
        return false;
    }
    // A refusal here ends the run with no message from this form.
    if (!confirm())
        return false;
    // Asked again for each run, as the check in showEvent() is made only once.
    if (!mayMaintainDatabase(app())) {
        notice(m_refusal, this, true);
        return false;
    }
    auto &sqlca = db::Sqlca::instance();
    if (sqlca.engine() == db::Engine::Postgres) {
        account->user = sle_3->text().trimmed();
        // Not trimmed, unlike the account: spaces may belong to a password.
        account->password = sle_4->text();
        if (account->user.isEmpty()) {
            notice(QStringLiteral("请输入数据库服务器的维护帐户和密码！"), this, true);
            return false;
        }
    }
    return true;
}

void BackupForm::run()
{
    QString name;
    ServerAccount account;
    if (!guardsPass(&name, &account))
        return;
    MaintenanceResult result;
    {
        // The inner block destroys the progress object before any outcome message appears.
        WorkProgress progress(this, progressText());
        result = work(name, account, progress.callback());
    }
    // Cleared whatever the outcome, so each further run needs the password typed again; a run
    // stopped by the guards leaves it in place.
    sle_4->clear();
    switch (result.status) {
    case MaintenanceResult::Done:
        notice(result.text.isEmpty() ? successText() : successText() + QChar(13) + result.text, this);
        return;
    case MaintenanceResult::Cancelled:
        return;
    case MaintenanceResult::Busy:
        notice(result.text, this, true);
        return;
    case MaintenanceResult::Failed:
        platform::messageBox(db::Sqlca::ErrorTitle,
                             failurePrefix() + QChar(13) + QStringLiteral("错误号：") + result.code + QChar(13) + result.text,
                             platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
        return;
    case MaintenanceResult::ReconnectFailed:
        notice(QStringLiteral("无法连接到数据库！"), this, true);
        // Calling an empty std::function would throw, hence the test.
        if (endClient)
            endClient();
        return;
    }
}

} // namespace maintenance
