/*
 * Connects to a database, lists the release files stored in t_file, and adds or deletes rows under
 * the operator's signature. connectWith() hands the shared connection to the grid m_list and
 * unlocks the buttons that need it; the view dw_1 displays that grid. chooseFile() remembers a
 * path and a name, which upload() later checks before it reads the file whole and passes it to
 * storeFile. Upload and delete both get the key through signingKey(), which keeps it once loaded,
 * and both reread the list after success.
 */
#include "update/w_zc.h"

#include "core/base/Sheet.h"
#include "core/base/w_base_logic.h"
#include "core/controls/uo_editmask.h"
#include "core/controls/Pictures.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "platform/grid/Grid.h"
#include "platform/grid/GridView.h"
#include "update/UpdateStore.h"
#include "platform/TextLimit.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace update {

namespace {

constexpr int MostNameChars = 20; // t_file.filename

QPushButton *button(QWidget *parent, const char *name, const QString &text, const QString &tip = {})
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    b->setAutoDefault(false);
    return b;
}

QLineEdit *edit(QWidget *parent, const char *name, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    platform::limitCharacters(e, maxLength);
    return e;
}

void tell(const QString &text, QWidget *parent)
{
    platform::messageBox(QStringLiteral("提示"), text, platform::Icon::Information, platform::Buttons::Ok, 1, parent);
}

} // namespace

dw::GridDef d_file()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_file");
    d.select = QStringLiteral("SELECT filename, ver FROM t_file ORDER BY ver DESC, filename");
    d.columns = {
        dw::text(QStringLiteral("filename"), 20).header(QStringLiteral("文件名")).readOnly(),
        dw::decimal(QStringLiteral("ver"), 3).header(QStringLiteral("版本号")).readOnly(),
    };
    // The current row white on blue, the others white and light grey in turn.
    d.textColor = QStringLiteral("if(currentrow()=getrow(),16777215,0)");
    // Blue sits in the highest byte: 255 * 65536 = 16711680 is blue, and 14474460 has 220 in each
    // of its three bytes, a light grey. The current row is tested first, so it wins over the
    // striping; otherwise rows 1, 3, 5 are white and 2, 4, 6 grey.
    d.background = QStringLiteral("if(currentrow()=getrow(),16711680,if(mod(getrow(),2)=1,16777215,14474460))");
    return d;
}

QString w_zc::title() { return QStringLiteral("朗途新版本上传工具V1.0"); }

w_zc::w_zc(db::Sqlca &sqlca, const QString &keyFolder, QWidget *parent)
    : QWidget(parent), m_sqlca(sqlca), m_keyFolder(keyFolder), m_list(std::make_unique<dw::Grid>(d_file()))
{
    setObjectName(QStringLiteral("w_zc"));
    setWindowTitle(title());
    setWindowIcon(core::pictureIcon(QStringLiteral("tx\\tnsoft.ico")));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("Tahoma"), 12);
    setFont(f);

    ddlb_engine = new QComboBox(this);
    ddlb_engine->setObjectName(QStringLiteral("ddlb_engine"));
    // The engine value travels as the item's data, so typedSettings() does not depend on the order
    // or wording of the entries.
    ddlb_engine->addItem(QStringLiteral("PostgreSQL服务器"), int(db::Engine::Postgres));
    ddlb_engine->addItem(QStringLiteral("SQLite数据库文件"), int(db::Engine::Sqlite));
    sle_ip = edit(this, "sle_ip", 30);
    sle_db = edit(this, "sle_db", 260);
    sle_db->setText(QStringLiteral("ruvo"));
    sle_2 = edit(this, "sle_2", 16);
    sle_3 = edit(this, "sle_3", 30);
    sle_3->setEchoMode(QLineEdit::Password);
    cb_1 = button(this, "cb_1", QStringLiteral("连接数据库"), QStringLiteral("连接数据库，用于存放供更新的文件"));
    em_1 = new core::uo_editmask(this);
    em_1->setObjectName(QStringLiteral("em_1"));
    em_1->setMask(QStringLiteral("###.##0"));
    em_1->setText(QStringLiteral("1.0"));
    sle_1 = edit(this, "sle_1", 32767);
    // For display: upload() opens ls_pathname and uses this field just to see whether a file was
    // chosen.
    sle_1->setReadOnly(true);
    pb_1 = new QToolButton(this);
    pb_1->setObjectName(QStringLiteral("pb_1"));
    pb_1->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    pb_1->setToolTip(QStringLiteral("选择需要上传的文件"));
    cb_8 = button(this, "cb_8", QStringLiteral("上传"), QStringLiteral("上传选中的文件到服务器，供所有客户端下载"));
    dw_1 = new dw::GridView(this);
    dw_1->setObjectName(QStringLiteral("dw_1"));
    dw_1->setGrid(m_list.get());
    dw_1->setTitle(QStringLiteral("供客户端更新的文件"));
    dw_1->setReadOnly(true);
    cb_7 = button(this, "cb_7", QStringLiteral("删除"), QStringLiteral("删除选中的文件"));
    cb_6 = button(this, "cb_6", QStringLiteral("刷新"), QStringLiteral("重新读入文件列表"));
    cb_2 = button(this, "cb_2", QStringLiteral("退出"));

    auto *left = new QVBoxLayout;
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("数据库类型："), ddlb_engine);
    form->addRow(QStringLiteral("服务器名称/IP："), sle_ip);
    form->addRow(QStringLiteral("数据库名称："), sle_db);
    form->addRow(QStringLiteral("登录账户："), sle_2);
    form->addRow(QStringLiteral("账户密码："), sle_3);
    left->addLayout(form);
    left->addWidget(cb_1);
    auto *form2 = new QFormLayout;
    form2->addRow(QStringLiteral("版本号："), em_1);
    form2->addRow(QStringLiteral("文件名："), sle_1);
    left->addLayout(form2);
    auto *fileRow = new QHBoxLayout;
    fileRow->addStretch();
    fileRow->addWidget(pb_1);
    fileRow->addWidget(cb_8);
    left->addLayout(fileRow);
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(cb_7);
    right->addStretch();
    right->addWidget(cb_6);
    right->addWidget(cb_2);
    auto *all = new QHBoxLayout(this);
    all->addLayout(left);
    all->addWidget(dw_1, 1);
    all->addLayout(right);
    resize(980, 420);
    // On a small screen or at a large scale the window takes the screen's
    // room and its page scrolls: no button lies beyond the screen's edge.
    core::fitToScreen(this);
    // Has to follow the creation of the buttons, since it dereferences them. Connecting and
    // choosing a file stay possible without a connection.
    setConnected(false);

    QObject::connect(cb_1, &QPushButton::clicked, this, &w_zc::connectClicked);
    QObject::connect(pb_1, &QToolButton::clicked, this, &w_zc::chooseFile);
    QObject::connect(cb_6, &QPushButton::clicked, this, &w_zc::refresh);
    QObject::connect(cb_8, &QPushButton::clicked, this, &w_zc::upload);
    QObject::connect(cb_7, &QPushButton::clicked, this, &w_zc::deleteCurrent);
    QObject::connect(cb_2, &QPushButton::clicked, this, &QWidget::close);
    QObject::connect(dw_1, &dw::GridView::clicked, this, &w_zc::listClicked);
    cb_2->setShortcut(QKeySequence(Qt::Key_Escape));
}

w_zc::~w_zc()
{
    // Members are destroyed before the QWidget base deletes its children, so dw_1 outlives m_list.
    // Detaching it here keeps the view from holding a pointer to a freed grid.
    dw_1->setGrid(nullptr);
}

db::ConnectionSettings w_zc::typedSettings() const
{
    db::ConnectionSettings s;
    s.engine = db::Engine(ddlb_engine->currentData().toInt());
    s.servername = sle_ip->text();
    s.database = sle_db->text();
    s.user = sle_2->text();
    s.password = sle_3->text();
    return s;
}

void w_zc::connectClicked() { connectWith(typedSettings()); }

bool w_zc::connectWith(const db::ConnectionSettings &settings)
{
    m_sqlca.disconnect(); // whatever it held was committed or rolled back already
    // The old connection is already closed at this point, so a failed attempt does not fall back
    // to the previous database: the tool ends up unconnected with refresh, delete and upload
    // locked.
    if (!m_sqlca.connect(settings)) {
        platform::messageBox(title(), QStringLiteral("无法连接数据库服务器！"), platform::Icon::Information,
                             platform::Buttons::Ok, 1, this);
        setConnected(false);
        return false;
    }
    setConnected(true);
    m_list->setTransObject(&m_sqlca);
    m_list->retrieve();
    return true;
}

void w_zc::setConnected(bool on)
{
    cb_6->setEnabled(on);
    cb_7->setEnabled(on);
    cb_8->setEnabled(on);
}

void w_zc::chooseFile()
{
    const platform::FileAnswer answer =
        platform::getOpenFileName(QStringLiteral("选择需要上传的文件 "), QString(), QString(), this);
    if (answer.path.isEmpty())
        return; // cancelled: the previous choice stays
    // Path and name change together, so that upload() stores the content under the name of the
    // file it reads. The text shown is a trimmed copy with native separators and may differ from
    // the path that is opened.
    ls_pathname = answer.path;
    ls_filename = QFileInfo(answer.path).fileName();
    sle_1->setText(QDir::toNativeSeparators(ls_pathname).trimmed());
}

void w_zc::refresh() { m_list->retrieve(); }

const SigningKey *w_zc::signingKey()
{
    // Later calls return the same address inside m_key, so key files changed on disk while the
    // window is open are not picked up.
    if (m_key)
        return &*m_key;
    bool created = false;
    QString why;
    m_key = loadOrCreateOperatorKey(m_keyFolder, &created, &why);
    // A failed load leaves m_key empty, so the next upload or delete tries again. The message is
    // shown here, which is why callers just return on null.
    if (!m_key) {
        platform::messageBox(title(), why + QStringLiteral("，无法签名发布！"), platform::Icon::StopSign,
                             platform::Buttons::Ok, 1, this);
        return nullptr;
    }
    if (created)
        platform::messageBox(
            title(),
            QStringLiteral("已生成发布密钥。\r公钥文件：%1\r请把它复制到每个客户端的程序文件夹中，客户端只安装用这把密钥签名的文件。")
                .arg(QDir::toNativeSeparators(QDir(m_keyFolder).filePath(publicKeyFileName()))),
            platform::Icon::Information, platform::Buttons::Ok, 1, this);
    return &*m_key;
}

void w_zc::upload()
{
    const auto refuse = [this](const QString &text, QWidget *focus) {
        tell(text, this);
        focus->setFocus();
    };
    if (sle_1->text().trimmed().isEmpty())
        return refuse(QStringLiteral("请先选择需要上传的文件！"), sle_1);
    const db::Decimal version = db::Decimal::parse(em_1->text()).value_or(db::Decimal());
    // Text that does not parse has become zero by now, so this one test refuses it together with
    // zero and negative versions.
    if (version <= db::Decimal())
        return refuse(QStringLiteral("请输入大于0的版本号！"), em_1);
    // size() counts UTF-16 units: a name of 20 passes and one of 21 is refused, and a character
    // outside the basic plane counts as two.
    if (ls_filename.size() > MostNameChars || reservedName(ls_filename))
        return refuse(QStringLiteral("文件名“%1”不能用作升级文件的名称（最多20个字符），无法上传！").arg(ls_filename), sle_1);

    QFile file(ls_pathname);
    // Taken before reading so that the two can be compared: if the size says 5000 and 4096 bytes
    // arrive, the upload is refused and no cut-off file gets signed.
    const qint64 length = QFileInfo(ls_pathname).size();
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("文件无法打开，无法上传！"), sle_1);
    const QByteArray content = file.readAll();
    file.close();
    if (content.size() != length || file.error() != QFileDevice::NoError)
        return refuse(QStringLiteral("文件没有完整读出，无法上传！"), sle_1);
    // An empty file passes the length comparison, 0 against 0, and so needs its own test.
    if (content.isEmpty())
        return refuse(QStringLiteral("文件是空的，无法上传！"), sle_1);

    // Asked for after the local checks, so that an upload refused by them does not create a key
    // pair on first use.
    const SigningKey *key = signingKey();
    if (!key)
        return;
    QString refusal;
    if (!storeFile(m_sqlca, ls_filename, version, content, *key, &refusal)) {
        if (!refusal.isEmpty())
            platform::messageBox(title(), refusal, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
        else
            m_sqlca.showError(this);
        return;
    }
    tell(QStringLiteral("上传成功！"), this);
    m_list->retrieve();
}

void w_zc::deleteCurrent()
{
    const int row = m_list->currentRow();
    // Rows count from 1, so the last valid row equals rowCount(), and an empty list always ends
    // here.
    if (row <= 0 || row > m_list->rowCount())
        return;
    // Read before the question opens, so that the question and the delete name the same file even
    // if the current row changes meanwhile.
    const QString name = m_list->item(row, u"filename").toString();
    if (!platform::askYesNo(title(), QStringLiteral("确实要删除文件“%1”吗？").arg(name), 2, this))
        return;
    // Comes after the confirmation, so that declining neither loads nor creates a key.
    const SigningKey *key = signingKey();
    if (!key)
        return;
    QString refusal;
    if (!deleteFile(m_sqlca, name, *key, &refusal)) {
        if (!refusal.isEmpty())
            platform::messageBox(title(), refusal, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
        else
            m_sqlca.showError(this);
        return;
    }
    m_list->retrieve();
}

void w_zc::listClicked(int, const QString &object)
{
    const QString criteria = core::toggledSort(object, m_list->sortText());
    // Null means that the click asks for no new order; an empty string that is not null would
    // still be applied. toggledSort is given the current sort text, so its answer can depend on
    // the order in force.
    if (criteria.isNull())
        return;
    m_list->setSort(criteria);
    m_list->sort();
}

} // namespace update
