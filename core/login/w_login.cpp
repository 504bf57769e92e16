/*
 * Shows the login window, connects the database behind a notice and lets the chosen user in.
 * openWindow() starts a timer that runs startupSequence(), which ends in a notice, in closing the
 * window or in the login controls with a filled user list. enterClicked() then checks the password
 * and opens the main frame. Saving new database settings starts the same sequence again, so each
 * of its steps must bear being repeated.
 */
#include "core/login/w_login.h"

#include "core/AppState.h"
#include "core/base/Sheet.h"
#include "core/controls/Pictures.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_dh_edit.h"
#include "core/controls/uo_picbutton.h"
#include "core/frame/w_main.h"
#include "core/login/Credentials.h"
#include "core/login/EnterAsTab.h"
#include "core/login/Passwords.h"
#include "core/registry/WindowRegistry.h"
#include "core/settings/w_odbc.h"
#include "platform/db/Sqlca.h"
#include "platform/MessageService.h"
#include "platform/Settings.h"
#include "platform/TextLimit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace core::login {

namespace {

QLabel *label(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setFamily(QStringLiteral("宋体"));
    f.setPointSize(16);
    l->setFont(f);
    return l;
}

void setFontSize(QWidget *w, int points, bool bold = false)
{
    QFont f = w->font();
    f.setPointSize(points);
    f.setBold(bold);
    w->setFont(f);
}

} // namespace

w_login::w_login(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("w_login"));
    setWindowTitle(QStringLiteral("朗途 V1.0"));
    setWindowIcon(pictureIcon(QStringLiteral("tx\\ruvo.ico")));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    p_1 = new QLabel(this);
    p_1->setObjectName(QStringLiteral("p_1"));
    p_1->setPixmap(picturePixmap(QStringLiteral("tx\\ruvo.gif")));
    p_1->setAlignment(Qt::AlignCenter);
    p_1->setMinimumSize(470, 150);

    st_5 = label(QStringLiteral("用户类型："), this);
    st_5->setObjectName(QStringLiteral("st_5"));
    ddlb_2 = new uo_ddlb(this);
    ddlb_2->setObjectName(QStringLiteral("ddlb_2"));
    ddlb_2->tag = QStringLiteral("选择要进入系统的用户类型");
    ddlb_2->addItem(QStringLiteral("1-考试管理机构"), AuthorityUserType);
    ddlb_2->addItem(QStringLiteral("2-学校(单位)、考点"), UnitUserType);
    setFontSize(ddlb_2, 16);

    st_2 = label(QStringLiteral("用    户："), this);
    st_2->setObjectName(QStringLiteral("st_2"));
    ddlb_3 = new uo_ddlb(this);
    ddlb_3->setObjectName(QStringLiteral("ddlb_3"));
    ddlb_3->tag = QStringLiteral("选择进入系统的用户");
    setFontSize(ddlb_3, 16);

    st_3 = label(QStringLiteral("密    码："), this);
    st_3->setObjectName(QStringLiteral("st_3"));
    sle_2 = new uo_dh_edit(this);
    sle_2->setObjectName(QStringLiteral("sle_2"));
    sle_2->tag = QStringLiteral("输入选定用户进入系统的密码(默认密码:%1)").arg(passwords::defaultPassword());
    sle_2->setEchoMode(QLineEdit::Password);
    platform::limitCharacters(sle_2, 16);
    setFontSize(sle_2, 16, true);

    st_1 = new QLabel(connectingText(), this);
    st_1->setObjectName(QStringLiteral("st_1"));
    st_1->setAlignment(Qt::AlignCenter);
    // A long sentence (a settings file's path) breaks into lines within the
    // window rather than widening it beyond the screen.
    // No wider than the banner above it: the window keeps its width.
    st_1->setWordWrap(true);
    st_1->setMaximumWidth(470);
    {
        QFont f = st_1->font();
        f.setFamily(QStringLiteral("Tahoma"));
        f.setPointSize(20);
        st_1->setFont(f);
    }

    uo_2 = uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("数据库配置(&D)"),
                              QStringLiteral("设置可供连接的数据库服务器、帐号、密码等"), QStringLiteral("tx\\server.jpg"));
    uo_1 = uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("进入系统[&G]"),
                              QStringLiteral("使用选定的用户进入系统"), QStringLiteral("tx\\ok.jpg"));
    uo_1->default_ = true;
    uo_3 = uo_picbutton::make(this, QStringLiteral("uo_3"), QStringLiteral("退  出[Esc]"), QStringLiteral("退出本系统"),
                              QStringLiteral("tx\\exit.jpg"));
    uo_3->cancel = true;
    for (auto *b : {uo_1, uo_2, uo_3})
        b->fontsize = 14;

    auto *form = new QGridLayout;
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(14);
    form->addWidget(st_5, 0, 0);
    form->addWidget(ddlb_2, 0, 1);
    form->addWidget(st_2, 1, 0);
    form->addWidget(ddlb_3, 1, 1);
    form->addWidget(st_3, 2, 0);
    form->addWidget(sle_2, 2, 1);
    // The notice covers the same grid cells as the controls, three rows by two columns, so only
    // one of the two may be visible at a time.
    form->addWidget(st_1, 0, 0, 3, 2); // the notice stands where the login controls will be
    form->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(uo_2);
    buttons->addStretch(1);
    buttons->addWidget(uo_1);
    buttons->addWidget(uo_3);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    outer->addWidget(p_1);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 8, 16, 0);
    body->addLayout(form);
    body->addSpacing(12);
    body->addLayout(buttons);
    outer->addLayout(body);
    // The layout holds the window at its size hint, so the window follows when controls are hidden
    // or the notice changes.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(ddlb_2, ddlb_3);
    setTabOrder(ddlb_3, sle_2);
    setTabOrder(sle_2, uo_2);
    setTabOrder(uo_2, uo_1);
    setTabOrder(uo_1, uo_3);

    // The controls stay hidden until startupSequence() has a connection to fill them from.
    setLoginControlsVisible(false);

    // Each start() gives one run of the sequence; it does not repeat by itself.
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &w_login::startupSequence);
    // activated() comes only from a choice by the user, not from setCurrentIndex(), so the list is
    // not loaded before there is a connection.
    connect(ddlb_2, &QComboBox::activated, this, [this] { fillUserList(); });
    connect(uo_1, &uo_picbutton::clicked, this, &w_login::enterClicked);
    connect(uo_2, &uo_picbutton::clicked, this, &w_login::settingsClicked);
    connect(uo_3, &uo_picbutton::clicked, this, &w_login::exitClicked);
    EnterAsTab::install(this, uo_1->pb_1());

    // The three steps that lead out of this window are replaceable functions; their callers test
    // for an empty one before the call.
    openFrame = [] { frame::openMainFrame(); };
    openPasswordChange = [] { WindowRegistry::instance().open(QStringLiteral("w_xgmm")); };
    openSettings = [](w_login &login) {
        settings::w_odbc dialog(&login);
        // exec() returns only when the dialog has closed, so settingsClicked() finds `lj` already
        // set if anything was saved.
        QObject::connect(&dialog, &settings::w_odbc::saved, &login, [&login] { login.lj = 1; });
        dialog.exec();
    };
}

void w_login::openWindow()
{
    setWindowTitle(app().sys_ts);
    {
        const QSignalBlocker block(ddlb_2);
        ddlb_2->setCurrentIndex(0);
    }
    platform::Settings::setValue(platform::setting::Version, app().ver.toString());
    // The timer fires from the event loop, so the window is on its way to the screen before the
    // connect holds up the thread.
    timer.start(100);
    show();
}

// uo_2 and uo_3 are left out on purpose: without a connection the user must still reach the
// database settings and the exit.
void w_login::setLoginControlsVisible(bool visible)
{
    for (QWidget *w : std::initializer_list<QWidget *>{ddlb_2, ddlb_3, st_2, st_3, st_5, sle_2, uo_1})
        w->setVisible(visible);
}

// Runs at the start and again after new settings are saved, so it first puts the window back into
// its connecting state. Each failed step leaves its notice up and returns, with the login controls
// still hidden.
void w_login::startupSequence()
{
    timer.stop();
    setLoginControlsVisible(false);
    st_1->setText(connectingText());
    st_1->setVisible(true);
    // Paints the notice at once; an ordinary update would wait for the event loop, which does not
    // run during the connect.
    st_1->repaint();

    const StartupSettings s = settingsSource();
    // Set before the checks, so the name is there even when no connection comes about.
    app().odbc_name = databaseInUse(s);
    auto &sqlca = db::Sqlca::instance();
    // Goes before the test of `configured`: an unreadable settings file also leaves that false,
    // and the general notice would hide the real reason.
    if (!s.problem.isEmpty()) {
        showNotice(s.problem);
        return;
    }
    if (!s.configured) {
        showNotice(notConnectedText());
        return;
    }
    if (!connectDatabase(sqlca, s.connection)) {
        showNotice(notConnectedText(sqlca));
        return;
    }
    loadAuthorityRecord(sqlca);
    // Taken away before the version question, which may stay open for some time after the
    // connecting is over.
    st_1->setVisible(false);
    if (runVersionCheck(sqlca, app().ver, app().sys_ts, updater, this) == UpdateOutcome::HandedOver) {
        // The updater is waiting for this process to end, so the login is not offered any more.
        close();
        return;
    }
    setLoginControlsVisible(true);
    st_1->setVisible(false);
    fillUserList();
}

void w_login::showNotice(const QString &text)
{
    st_1->setText(text);
    // The window grows with a long sentence: it stays on the screen.
    adjustSize();
    keepOnScreen(this);
}

// Loads the users of the selected type and drops the typed password, which belonged to the earlier
// choice. It needs an open connection; a failed read shows its reason and closes the window.
void w_login::fillUserList()
{
    sle_2->clear();
    ddlb_3->clear();
    m_users.clear();
    auto &sqlca = db::Sqlca::instance();
    const UserList list = loadUsers(sqlca, ddlb_2->currentData().toInt());
    if (!list.ok) {
        if (list.notSetUp)
            platform::messageBox(app().sys_ts, QString::fromUtf16(NotSetUpText), platform::Icon::StopSign,
                                 platform::Buttons::Ok, 1, this);
        else
            sqlca.showError(this);
        close();
        return;
    }
    m_users = list.entries;
    // Each item carries its index in m_users, by which enterClicked() finds the entry again. Both
    // must therefore be refilled together.
    for (qsizetype i = 0; i < m_users.size(); ++i)
        ddlb_3->addItem(m_users[i].text(), int(i));
    // Adding the first item selects it; this undoes that, so the user has to choose a name
    // himself.
    ddlb_3->setCurrentIndex(-1);
}

void w_login::enterClicked()
{
    std::optional<UserEntry> chosen;
    // Without a selection the index is -1 and `chosen` stays empty, which is how checkLogin()
    // learns that nobody was picked.
    const int index = ddlb_3->currentIndex() >= 0 ? ddlb_3->currentData().toInt() : -1;
    if (index >= 0 && index < m_users.size())
        chosen = m_users[index];
    const int type = ddlb_2->currentData().toInt();
    auto &sqlca = db::Sqlca::instance();
    switch (checkLogin(sqlca, type, chosen, sle_2->text())) {
    case LoginResult::NoUserChosen:
        platform::messageBox(app().sys_ts, QStringLiteral("请选择进入本系统的用户！"), platform::Icon::Information,
                             platform::Buttons::Ok, 1, this);
        ddlb_3->setFocus();
        return;
    case LoginResult::WrongPassword:
        platform::messageBox(app().sys_ts, QStringLiteral("密码错误！"), platform::Icon::StopSign,
                             platform::Buttons::Ok, 1, this);
        if (type == 2)
            sle_2->setFocus();
        return;
    case LoginResult::DbError:
        sqlca.showError(this);
        close();
        return;
    case LoginResult::Accepted:
        break;
    }
    // The frame opens while this window is still there: by default Qt quits the application once
    // its last visible window has closed.
    if (openFrame)
        openFrame();
    // The well-known default password is changed before anything else.
    if (sle_2->text() == passwords::defaultPassword()) {
        platform::messageBox(app().sys_ts, defaultPasswordNotice(), platform::Icon::Exclamation, platform::Buttons::Ok, 1,
                             this);
        if (openPasswordChange)
            openPasswordChange();
    }
    close();
}

QString w_login::defaultPasswordNotice()
{
    return QStringLiteral("您使用的是默认密码，为了数据安全，请立即修改密码！");
}

void w_login::settingsClicked()
{
    // Reset first, so that a save from an earlier visit to the settings does not count for this
    // one.
    lj = 0;
    if (openSettings)
        openSettings(*this);
    // Only a save starts the sequence again, half a second later; a cancelled dialog leaves the
    // present connection and controls alone. connectDatabase() ends the old connection before it
    // opens the new one.
    if (lj == 1)
        timer.start(500);
}

void w_login::exitClicked()
{
    // Ends the connection before the window goes, also when the user leaves without having logged
    // in.
    db::Sqlca::instance().disconnect();
    close();
}

} // namespace core::login
