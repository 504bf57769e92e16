/*
 * Builds the password form and acts on its two buttons. The change button hands the three texts to
 * changePassword, and the outcome that comes back decides which message appears and which field
 * gets the focus. The window itself does not compare the texts; a refusal and its wording arrive
 * with the outcome. Closing works both for a sheet in the MDI area and for a window standing
 * alone.
 */
#include "core/dialogs/w_xgmm.h"

#include "core/AppState.h"
#include "core/base/SheetMenu.h"
#include "core/base/WriteOutcome.h"
#include "core/controls/Pictures.h"
#include "core/controls/uo_dh_edit.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_picbutton.h"
#include "core/login/EnterAsTab.h"
#include "platform/db/Sqlca.h"
#include "platform/MessageService.h"
#include "platform/TextLimit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QVBoxLayout>

namespace core::dialogs {

namespace {

// Shared by the three entry rows so that they mask the input, limit it to 16 and look alike. Only
// the weight differs: the old password is plain, the two new ones are bold.
uo_dh_edit *passwordEdit(const char *name, const QString &tag, bool bold, QWidget *parent)
{
    auto *e = new uo_dh_edit(parent);
    e->setObjectName(QLatin1String(name));
    e->tag = tag;
    e->setEchoMode(QLineEdit::Password);
    platform::limitCharacters(e, 16);
    e->setMinimumWidth(320);
    QFont f = e->font();
    f.setFamily(QStringLiteral("宋体"));
    f.setPointSize(12);
    f.setBold(bold);
    e->setFont(f);
    return e;
}

} // namespace

w_xgmm::w_xgmm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("w_xgmm"));
    setWindowTitle(QStringLiteral("修改密码"));
    setWindowIcon(pictureIcon(QStringLiteral("tx\\ruvo.ico")));

    st_4 = makeLabel(this, QStringLiteral("st_4"), QStringLiteral("旧 密 码："), QStringLiteral("宋体"), 12);
    sle_1 = passwordEdit("sle_1", QStringLiteral("输入进入系统的密码"), false, this);
    st_1 = makeLabel(this, QStringLiteral("st_1"), QStringLiteral("新 密 码："), QStringLiteral("宋体"), 12);
    sle_2 = passwordEdit("sle_2", QStringLiteral("输入新密码"), true, this);
    st_5 = makeLabel(this, QStringLiteral("st_5"), QStringLiteral("新 密 码："), QStringLiteral("宋体"), 12);
    sle_3 = passwordEdit("sle_3", QStringLiteral("再输入一遍新密码"), true, this);
    uo_1 = uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("修改(&C)"), QStringLiteral("修改为新密码"),
                              QStringLiteral("tx\\mm.bmp"));
    uo_1->default_ = true;
    uo_2 = uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("关闭(&E)"), QStringLiteral("关闭本窗口"),
                              QStringLiteral("tx\\exit.jpg"));
    uo_2->cancel = true;

    auto *form = new QGridLayout;
    form->addWidget(st_4, 0, 0);
    form->addWidget(sle_1, 0, 1);
    form->addWidget(st_1, 1, 0);
    form->addWidget(sle_2, 1, 1);
    form->addWidget(st_5, 2, 0);
    form->addWidget(sle_3, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(uo_1);
    buttons->addStretch(2);
    buttons->addWidget(uo_2);
    buttons->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addSpacing(16);
    outer->addLayout(buttons);
    // Ties the window to the layout's size hint, so the user cannot resize it.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // EnterAsTab walks this focus chain too. With sle_3 as the last field, Enter in sle_1 and
    // sle_2 moves on, while Enter in sle_3 clicks the change button.
    setTabOrder(sle_1, sle_2);
    setTabOrder(sle_2, sle_3);
    setTabOrder(sle_3, uo_1);
    setTabOrder(uo_1, uo_2);
    sle_1->setFocus();

    // The window carries the menu of the user's role.
    changeMenu(this, sheetMenuOf(core::roleMenu()));

    connect(uo_1, &uo_picbutton::clicked, this, &w_xgmm::changeClicked);
    connect(uo_2, &uo_picbutton::clicked, this, &w_xgmm::closeWindow);
    // Installed last because it needs the inner button of uo_1, which must exist by then.
    login::EnterAsTab::install(this, uo_1->pb_1());
}

void w_xgmm::changeClicked()
{
    auto &sqlca = db::Sqlca::instance();
    const db::WriteOutcome result = changePassword(sqlca, sle_1->text(), sle_2->text(), sle_3->text());
    switch (result.result) {
    case db::WriteResult::Busy:
    case db::WriteResult::Failed:
        showWriteFailure(this, sqlca, result);
        return;
    // NothingToDo gets the same message as Done. The window stays open after either, and closing
    // it is left to the user.
    case db::WriteResult::Done:
    case db::WriteResult::NothingToDo:
        platform::messageBox(app().sys_ts, PasswordChanged, platform::Icon::Information, platform::Buttons::Ok, 1,
                             this);
        return;
    case db::WriteResult::Refused:
        // Only a refusal goes on below the switch, where its own text is shown and the focus is
        // set.
        break;
    }
    platform::messageBox(app().sys_ts, result.refusal, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
    // Runs after the message box has been answered, so the cursor ends up in the field the refusal
    // is about. None leaves the focus where it is.
    switch (focusOf(result)) {
    case PasswordField::Old:
        sle_1->setFocus();
        break;
    case PasswordField::New:
        sle_2->setFocus();
        break;
    case PasswordField::Repeat:
        sle_3->setFocus();
        break;
    case PasswordField::None:
        break;
    }
}

void w_xgmm::closeWindow()
{
    // As a sheet, this widget sits inside a QMdiSubWindow, and the close has to go to that frame
    // rather than to its content.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

} // namespace core::dialogs
