/*
 * Lets the user edit the connection settings and ties saving and exporting to a successful test.
 * The constructor builds the controls, fills them from the store through load() and then connects
 * the signals. Typing in a field or choosing an engine switches save and export off; testClicked
 * switches them on once a connection succeeds. Test and save run the field checks first and work
 * on the values returned by fields(), while export writes what is stored. The engine choice
 * decides which fields are enabled and how long the database text may be.
 */
#include "core/settings/w_odbc.h"

#include "core/AppState.h"
#include "core/controls/Pictures.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_dh_edit.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_picbutton.h"
#include "core/login/EnterAsTab.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "platform/TextLimit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace core::settings {

namespace {

uo_dh_edit *edit(const char *name, const QString &tag, int limit, QWidget *parent)
{
    auto *e = new uo_dh_edit(parent);
    e->setObjectName(QLatin1String(name));
    e->tag = tag;
    platform::limitCharacters(e, limit);
    e->setMinimumWidth(260);
    return e;
}

// Longest database file path the field takes.
constexpr int FileLimit = 255;
// Applies to a database name on a server; engineChanged swaps it with FileLimit, since the same
// field also takes a file path.
constexpr int DatabaseLimit = 16;

} // namespace

w_odbc::w_odbc(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("w_odbc"));
    setWindowTitle(QStringLiteral("数据库配置"));
    setWindowIcon(pictureIcon(QStringLiteral("tx\\ruvo.ico")));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    st_2 = makeLabel(this, QStringLiteral("st_2"), QStringLiteral("数据库类型:"), QStringLiteral("宋体"), 12);
    ddlb_1 = new uo_ddlb(this);
    ddlb_1->setObjectName(QStringLiteral("ddlb_1"));
    ddlb_1->tag = QStringLiteral("本机数据库文件，或共用的数据库服务器");
    // The engine name is kept as item data, which engine() reads back, so the captions can change
    // freely. The order cannot: load() selects index 0 for SQLite and 1 for PostgreSQL.
    ddlb_1->addItem(QStringLiteral("本机数据库(SQLite)"), db::engineName(db::Engine::Sqlite));
    ddlb_1->addItem(QStringLiteral("数据库服务器(PostgreSQL)"), db::engineName(db::Engine::Postgres));

    st_4 = makeLabel(this, QStringLiteral("st_4"), QStringLiteral("服务器名称/IP:"), QStringLiteral("宋体"), 12);
    sle_2 = edit("sle_2", QStringLiteral("数据库服务器的IP地址或计算机名(如:192.168.0.1、dbserver、dbserver:5432)"), 30, this);
    st_6 = makeLabel(this, QStringLiteral("st_6"), QStringLiteral("数据库名称:"), QStringLiteral("宋体"), 12);
    sle_1 = edit("sle_1", QStringLiteral("服务器上的数据库名称(如:ruvo,tovsa等)"), DatabaseLimit, this);
    st_1 = makeLabel(this, QStringLiteral("st_1"), QStringLiteral("登录账户:"), QStringLiteral("宋体"), 12);
    sle_4 = edit("sle_4", QStringLiteral("连接数据库服务器使用的账户名称(如：sa等)"), 16, this);
    st_7 = makeLabel(this, QStringLiteral("st_7"), QStringLiteral("账户密码:"), QStringLiteral("宋体"), 12);
    sle_5 = edit("sle_5", QStringLiteral("登录帐户的密码(不超过30位)"), 30, this);
    sle_5->setEchoMode(QLineEdit::Password);
    {
        QFont f = sle_5->font();
        f.setBold(true);
        sle_5->setFont(f);
    }

    cb_2 = uo_picbutton::make(this, QStringLiteral("cb_2"), QStringLiteral("测试(&T)"),
                              QStringLiteral("测试数据库配置是否能正常连接"), QStringLiteral("tx\\connect.jpg"));
    cb_1 = uo_picbutton::make(this, QStringLiteral("cb_1"), QStringLiteral("保存(&S)"), QStringLiteral("保存数据库服务器的配置信息"),
                              QStringLiteral("tx\\add.jpg"));
    uo_1 = uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("导出(&O)"),
                              QStringLiteral("导出数据库配置(其他客户端可以通过导入此文件完成数据库配置工作)"), QStringLiteral("StepOut!"));
    cb_6 = uo_picbutton::make(this, QStringLiteral("cb_6"), QStringLiteral("返回(&E)"), QStringLiteral("关闭本窗口，返回上一级"),
                              QStringLiteral("tx\\exit.jpg"));
    cb_6->cancel = true;

    auto *form = new QGridLayout;
    form->addWidget(st_2, 0, 0);
    form->addWidget(ddlb_1, 0, 1);
    form->addWidget(st_4, 1, 0);
    form->addWidget(sle_2, 1, 1);
    form->addWidget(st_6, 2, 0);
    form->addWidget(sle_1, 2, 1);
    form->addWidget(st_1, 3, 0);
    form->addWidget(sle_4, 3, 1);
    form->addWidget(st_7, 4, 0);
    form->addWidget(sle_5, 4, 1);
    form->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    for (auto *b : {cb_2, cb_1, uo_1, cb_6})
        buttons->addWidget(b);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addSpacing(10);
    outer->addLayout(buttons);
    // Ties the window to the size its layout asks for, so the user cannot resize it.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(ddlb_1, sle_2);
    setTabOrder(sle_2, sle_1);
    setTabOrder(sle_1, sle_4);
    setTabOrder(sle_4, sle_5);
    setTabOrder(sle_5, cb_2);
    setTabOrder(cb_2, cb_1);
    setTabOrder(cb_1, uo_1);
    setTabOrder(uo_1, cb_6);

    load();

    // textEdited comes only from the user's typing, not from setText, so filling the fields in
    // code does not reach fieldChanged.
    for (auto *e : {sle_2, sle_1, sle_4, sle_5})
        connect(e, &QLineEdit::textEdited, this, &w_odbc::fieldChanged);
    // activated likewise comes only from a user's choice; the setCurrentIndex call in load() does
    // not trigger engineChosen and so does not replace the stored database name.
    connect(ddlb_1, &QComboBox::activated, this, &w_odbc::engineChosen);
    connect(cb_2, &uo_picbutton::clicked, this, &w_odbc::testClicked);
    connect(cb_1, &uo_picbutton::clicked, this, &w_odbc::saveClicked);
    connect(uo_1, &uo_picbutton::clicked, this, &w_odbc::exportClicked);
    connect(cb_6, &uo_picbutton::clicked, this, &QDialog::reject);
    login::EnterAsTab::install(this);
}

db::Engine w_odbc::engine() const
{
    // With no usable item data the embedded engine is assumed, the same fallback as when loading.
    return db::engineFromName(ddlb_1->currentData().toString()).value_or(db::Engine::Sqlite);
}

void w_odbc::load()
{
    const OdbcFields f = loadStoredFields(app().sys_mm);
    ddlb_1->setCurrentIndex(f.engine == db::Engine::Postgres ? 1 : 0);
    // Must run before the database text is set: it reads the engine just selected and sets the
    // matching length limit. A stored file path can be longer than the 16 characters allowed for a
    // server database name.
    engineChanged();
    sle_2->setText(f.server);
    sle_4->setText(f.account);
    sle_5->setText(f.password);
    sle_1->setText(f.database);
    // Stored settings count as untested too, so a test is needed before the first save or export.
    setSaveEnabled(false);
}

// Adapts the controls to the selected engine without touching any text. Account, password and
// server are disabled for the embedded engine but keep what was typed, so it is there again when
// the user switches back.
void w_odbc::engineChanged()
{
    const bool server = engine() == db::Engine::Postgres;
    for (QWidget *w : std::initializer_list<QWidget *>{st_4, sle_2, st_1, sle_4, st_7, sle_5})
        w->setEnabled(server);
    st_6->setText(server ? QStringLiteral("数据库名称:") : QStringLiteral("数据库文件:"));
    sle_1->tag = server ? QStringLiteral("服务器上的数据库名称(如:ruvo,tovsa等)")
                        : QStringLiteral("本机数据库文件的路径(空白：默认文件)");
    platform::limitCharacters(sle_1, server ? DatabaseLimit : FileLimit);
}

void w_odbc::engineChosen()
{
    // Comes before the new text so that the limit already fits it: the default file path may need
    // more than 16 characters.
    engineChanged();
    // A database name of one engine means nothing to the other.
    sle_1->setText(engine() == db::Engine::Postgres ? QStringLiteral("ruvo")
                                                    : db::ConnectionSettings::defaultSqliteFile());
    // setText sends no textEdited, so the earlier test result has to be dropped explicitly.
    fieldChanged();
}

// A test speaks only for the values it was run with; after an edit it must be repeated.
void w_odbc::fieldChanged()
{
    setSaveEnabled(false);
}

void w_odbc::setSaveEnabled(bool enabled)
{
    cb_1->setEnabled(enabled);
    uo_1->setEnabled(enabled);
}

OdbcFields w_odbc::fields() const
{
    // Texts are taken exactly as typed; trimming is left to the functions that check, test and
    // save them.
    OdbcFields f;
    f.engine = engine();
    f.server = sle_2->text();
    f.database = sle_1->text();
    f.account = sle_4->text();
    f.password = sle_5->text();
    return f;
}

uo_dh_edit *w_odbc::editOf(OdbcField field) const
{
    switch (field) {
    case OdbcField::Server:
        return sle_2;
    case OdbcField::Database:
        return sle_1;
    case OdbcField::Account:
        return sle_4;
    case OdbcField::Password:
        // Password leaves the switch for the return below, which also gives the compiler a result
        // for every path.
        break;
    }
    return sle_5;
}

// Shows only the first problem and moves the focus to its field, so several empty fields are
// reported one click at a time. True means that no message was shown and the caller may go on.
bool w_odbc::checkFieldsShown()
{
    const auto problem = checkFields(fields());
    if (!problem)
        return true;
    platform::messageBox(app().sys_ts, problem->message, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
    editOf(problem->field)->setFocus();
    return false;
}

void w_odbc::testClicked()
{
    // An incomplete entry ends here, before any connection is tried.
    if (!checkFieldsShown())
        return;
    if (!testConnection(fields())) {
        platform::messageBox(app().sys_ts, QStringLiteral("连接失败！"), platform::Icon::StopSign,
                             platform::Buttons::Ok, 1, this);
        return;
    }
    platform::messageBox(app().sys_ts, QStringLiteral("连接成功！"), platform::Icon::Information,
                         platform::Buttons::Ok, 1, this);
    // The only place that enables save and export; it is reached only after a successful
    // connection.
    setSaveEnabled(true);
}

void w_odbc::saveClicked()
{
    if (!checkFieldsShown())
        return;
    // False can also mean that some values were written and others not, since saveFields goes on
    // after a failed write.
    if (!saveFields(fields(), app().sys_mm, app().ver)) {
        platform::messageBox(app().sys_ts, QStringLiteral("数据库配置保存失败！"), platform::Icon::StopSign,
                             platform::Buttons::Ok, 1, this);
        return;
    }
    platform::messageBox(app().sys_ts, QStringLiteral("数据库配置保存成功！"), platform::Icon::Information,
                         platform::Buttons::Ok, 1, this);
    // Sent only when every value was written. The window does not close itself here.
    emit saved();
}

// Writes the stored values, not the typed ones: a change that was tested but not yet saved is not
// in the file.
void w_odbc::exportClicked()
{
    const auto answer = platform::getSaveFileName(QStringLiteral("选择文件存放位置，输入文件名 "), QString(), QString(), this);
    // An empty path means that no file was chosen; the export ends without a message.
    if (answer.path.isEmpty())
        return;
    // exportPath completes the name, so "office" is written as "office.REG".
    if (!writeExport(exportPath(answer.path)))
        platform::messageBox(app().sys_ts, QStringLiteral("不能打开或创建文件！"), platform::Icon::StopSign,
                             platform::Buttons::Ok, 1, this);
}

} // namespace core::settings
