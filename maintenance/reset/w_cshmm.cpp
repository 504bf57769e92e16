/*
 * Shows the password reset form: a user type, an account of that type and the operator's own
 * password. Choosing a type fills the account list through loadAccounts(); the reset button hands
 * the choice and the typed password to resetPassword() and turns the outcome into a message. The
 * checks live there, so the form passes on even an incomplete choice and lets the refusal speak.
 * open() runs once, at the first showing, and decides which types the operator is offered.
 */
#include "maintenance/reset/w_cshmm.h"

#include "maintenance/Confirm.h"
#include "maintenance/FormParts.h"
#include "maintenance/Rights.h"
#include "maintenance/reset/PasswordReset.h"

#include "core/base/Refusal.h"
#include "core/base/WriteOutcome.h"
#include "core/AppState.h"
#include "core/base/SheetMenu.h"
#include "core/controls/Labels.h"
#include "core/controls/Pictures.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_dh_edit.h"
#include "core/controls/uo_picbutton.h"
#include "core/login/EnterAsTab.h"
#include "core/login/Passwords.h"
#include "platform/db/Sqlca.h"
#include "platform/TextLimit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QVBoxLayout>

namespace maintenance {

using core::app;

namespace {

// The leading digit is what typeChosen() and resetClicked() test, so the wording may change but
// the digit must stay.
const QString AuthorityItem = QStringLiteral("1-考试管理机构");
const QString UnitItem = QStringLiteral("2-学校(单位)、考点");

core::uo_ddlb *list(QWidget *parent, const char *name, const QString &tag)
{
    return taggedControl<core::uo_ddlb>(parent, name, tag);
}

} // namespace

w_cshmm::w_cshmm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("w_cshmm"));
    setWindowTitle(QStringLiteral("密码初始化"));
    setWindowIcon(core::pictureIcon(QStringLiteral("tx\\ruvo.ico")));

    st_5 = core::makeLabel(this, QStringLiteral("st_5"), QStringLiteral("用户类型："), QStringLiteral("宋体"), 12);
    ddlb_1 = list(this, "ddlb_1", QStringLiteral("选择用户类型"));
    st_2 = core::makeLabel(this, QStringLiteral("st_2"), QStringLiteral("用    户："), QStringLiteral("宋体"), 12);
    ddlb_2 = list(this, "ddlb_2", QStringLiteral("选择需要进行密码初始化的用户"));
    st_4 = core::makeLabel(this, QStringLiteral("st_4"), QStringLiteral("我的密码："), QStringLiteral("宋体"), 12);
    sle_1 = new core::uo_dh_edit(this);
    sle_1->setObjectName(QStringLiteral("sle_1"));
    sle_1->tag = QStringLiteral("输入自己进行本系统的密码");
    sle_1->setEchoMode(QLineEdit::Password);
    platform::limitCharacters(sle_1, 16);
    QFont bold = sle_1->font();
    bold.setBold(true);
    sle_1->setFont(bold);
    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("  初始化密码"),
                                    QStringLiteral("将选定用户进入本系统的密码初始化为：") + core::passwords::defaultPassword(),
                                    QStringLiteral("tx\\mm.bmp"));
    uo_1->default_ = true;
    uo_2 = core::uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("   关闭(&E)"), QStringLiteral("关闭本窗口"),
                                    QStringLiteral("tx\\exit.jpg"));
    uo_2->cancel = true;

    auto *form = new QGridLayout;
    form->addWidget(st_5, 0, 0);
    form->addWidget(ddlb_1, 0, 1);
    form->addWidget(st_2, 1, 0);
    form->addWidget(ddlb_2, 1, 1);
    form->addWidget(st_4, 2, 0);
    form->addWidget(sle_1, 2, 1);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addSpacing(16);
    outer->addLayout(buttonPair(uo_1, uo_2));
    // Ties the window to the size its contents ask for; the user cannot resize it.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(ddlb_1, ddlb_2);
    setTabOrder(ddlb_2, sle_1);
    setTabOrder(sle_1, uo_1);
    setTabOrder(uo_1, uo_2);

    // activated is sent for a choice by the user, not for setCurrentIndex(), so open() can empty
    // the selection without loading accounts. It also comes when the same type is picked again,
    // which reads the list afresh.
    connect(ddlb_1, &QComboBox::activated, this, &w_cshmm::typeChosen);
    connect(uo_1, &core::uo_picbutton::clicked, this, &w_cshmm::resetClicked);
    connect(uo_2, &core::uo_picbutton::clicked, this, &w_cshmm::closeWindow);
    core::login::EnterAsTab::install(this, uo_1->pb_1());
}

void w_cshmm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again. The flag is set before open() runs,
    // so a further show event during its messages cannot start it twice or add the types twice.
    if (!m_opened) {
        m_opened = true;
        open();
    }
}

void w_cshmm::open()
{
    core::changeMenu(this, core::sheetMenuOf(core::roleMenu()));
    if (!mayResetPasswords(app())) {
        notice(QStringLiteral("只有考试管理机构的用户才能初始化密码！"), this, true);
        core::closeLater(this);
        return;
    }
    // The authority's own users are the administrator's to reset.
    if (mayResetAuthorityUsers(app()))
        ddlb_1->addItem(AuthorityItem);
    ddlb_1->addItem(UnitItem);
    // A combo box selects the first item added to it. Emptying the selection makes the operator
    // choose a type, and that choice is what loads the accounts.
    ddlb_1->setCurrentIndex(-1);
}

// Also called by resetClicked() when the chosen account has changed. A text that starts with
// neither digit leaves the account list as it is.
void w_cshmm::typeChosen()
{
    const QString text = ddlb_1->currentText();
    if (!text.startsWith(u'1') && !text.startsWith(u'2'))
        return;
    ddlb_2->clear();
    auto &sqlca = db::Sqlca::instance();
    const auto accounts = loadAccounts(sqlca, text.startsWith(u'1') ? AccountType::Authority : AccountType::Unit);
    // An error ends the window, whereas a type without accounts just gives an empty list.
    if (!accounts) {
        showDatabaseError(sqlca, this);
        closeWindow();
        return;
    }
    for (const Account &a : *accounts) {
        // Each entry carries its code and its name as separate data, so that resetClicked() need
        // not cut them out of the displayed text, where a name may itself contain blanks.
        ddlb_2->addItem(accountEntry(a), a.code);
        ddlb_2->setItemData(ddlb_2->count() - 1, a.name, Qt::UserRole + 1);
    }
    // Nothing stays preselected, so a reset cannot hit the first account merely because it heads
    // the list.
    ddlb_2->setCurrentIndex(-1);
}

// With no account selected, code and name are empty and resetPassword() answers NoAccount,
// provided the typed password is long enough, since that is checked first. With no type selected
// the type falls to Unit, but the account list is then still empty, so no unit is reset.
void w_cshmm::resetClicked()
{
    const AccountType type = ddlb_1->currentText().startsWith(u'1') ? AccountType::Authority : AccountType::Unit;
    const QString code = ddlb_2->currentIndex() < 0 ? QString() : ddlb_2->currentData().toString();
    const QString name = ddlb_2->currentIndex() < 0 ? QString() : ddlb_2->currentData(Qt::UserRole + 1).toString();
    auto &sqlca = db::Sqlca::instance();
    // The name goes along as the list showed it, so that an account renamed or replaced since then
    // is refused.
    const db::WriteOutcome outcome = resetPassword(sqlca, app(), type, code, name, sle_1->text());
    switch (outcome.result) {
    case db::WriteResult::Failed:
        core::showDbFailure(this, sqlca);
        return;
    case db::WriteResult::Busy:
        // Another client held the operator's or the account's row too long.
        notice(db::Sqlca::BusyText, this, true);
        return;
    case db::WriteResult::Done:
        notice(resetDoneMessage(), this);
        return;
    case db::WriteResult::NothingToDo: // a reset always writes its row
        return;
    case db::WriteResult::Refused:
        break;
    }
    if (outcome.refused(AccountChanged)) {
        notice(outcome.refusal, this, true);
        // Reloading also drops the selection, so the operator must choose again from the current
        // names before another try.
        typeChosen(); // the accounts as they stand now
        return;
    }
    notice(outcome.refusal, this, !outcome.refused(TooShort));
    // Only these two refusals concern the typed password, so only they put the cursor back into
    // its field.
    if (outcome.refused(TooShort) || outcome.refused(WrongPassword))
        sle_1->setFocus();
}

void w_cshmm::closeWindow()
{
    // Inside an MDI area the form sits in a subwindow; closing just the form would leave the frame
    // behind, so the frame is closed instead.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

} // namespace maintenance
