/*
 * Compares a client's stored version with the newest one in the database and installs the newer
 * release on request. open() comes first: it connects, fills the two version labels and enables
 * the button when something newer exists. download() reads the target version back from the label,
 * waits for the client process to end, loads the public key and hands over to installRelease,
 * whose callbacks drive the progress bar. The highest verified version met so far is kept in a
 * setting through recordSeen, and download() passes it to the install.
 */
#include "update/w_update.h"

#include "core/base/Refusal.h"
#include "core/base/Sheet.h"
#include "core/controls/Pictures.h"
#include "platform/MessageService.h"
#include "platform/Settings.h"
#include "update/Install.h"
#include "update/Release.h"
#include "update/UpdateStore.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <cerrno>
#include <csignal>

namespace update {

namespace {

QLabel *label(QWidget *parent, const char *name, const QString &text, const QString &style = {})
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setStyleSheet(style);
    return l;
}

} // namespace

db::Decimal ownVersion(const QString &bz) { return db::Decimal::parse(bz).value_or(db::Decimal()); }

db::Decimal highestSeen(const QString &bz)
{
    const db::Decimal recorded =
        db::Decimal::parse(platform::Settings::text(QString::fromLatin1(SeenVersionSetting))).value_or(db::Decimal());
    return std::max(recorded, ownVersion(bz));
}

void recordSeen(db::Decimal version)
{
    // Strictly greater, so the stored value is never lowered here: with 1.5 recorded, neither 1.3
    // nor a repeated 1.5 is written.
    if (version > highestSeen({}))
        platform::Settings::setValue(QString::fromLatin1(SeenVersionSetting), versionText(version));
}

bool waitForExit(qint64 pid, int ms)
{
    // Such a value must not reach kill(), where zero and negative numbers address groups of
    // processes instead of a single one.
    if (pid <= 0)
        return true;
    QDeadlineTimer deadline(ms);
    // Signal 0 delivers nothing and just tests whether the process exists. EPERM means it exists
    // but belongs to another user, so the wait goes on. errno is read only after kill() has
    // failed.
    while (::kill(pid_t(pid), 0) == 0 || errno == EPERM) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    return true;
}

QString w_update::title() { return QStringLiteral("朗途升级工具V1.2"); }

w_update::w_update(db::Sqlca &sqlca, UpdaterSetup setup, QWidget *parent)
    : QWidget(parent), m_sqlca(sqlca), m_setup(std::move(setup))
{
    setObjectName(QStringLiteral("w_update"));
    setWindowTitle(title());
    setWindowIcon(core::pictureIcon(QStringLiteral("tx\\tnsoft.ico")));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Tahoma"), 12));
    st_6 = label(this, "st_6", QStringLiteral("1.0"), QStringLiteral("color: blue; font-weight: bold"));
    st_5 = label(this, "st_5", QStringLiteral("1.3"), QStringLiteral("color: red; font-weight: bold"));
    st_3 = label(this, "st_3", QStringLiteral("正在更新："));
    st_4 = label(this, "st_4", QStringLiteral("ruvo"), QStringLiteral("color: red"));
    cb_1 = new QPushButton(QStringLiteral("开始更新"), this);
    cb_1->setObjectName(QStringLiteral("cb_1"));
    jd_1 = new QProgressBar(this);
    jd_1->setObjectName(QStringLiteral("jd_1"));
    jd_1->setTextVisible(false);

    auto *grid = new QGridLayout(this);
    grid->addWidget(label(this, "st_1", QStringLiteral("我的版本：")), 0, 0);
    grid->addWidget(st_6, 0, 1);
    grid->addWidget(label(this, "st_2", QStringLiteral("最新的版本：")), 0, 2);
    grid->addWidget(st_5, 0, 3);
    grid->addWidget(st_3, 1, 0);
    grid->addWidget(st_4, 1, 1, 1, 3);
    grid->addWidget(cb_1, 2, 1, 1, 2, Qt::AlignHCenter);
    grid->addWidget(jd_1, 3, 0, 1, 4);
    resize(640, 200);
    core::fitToScreen(this);
    showDownloading(false);
    QObject::connect(cb_1, &QPushButton::clicked, this, &w_update::download);
}

void w_update::showDownloading(bool on)
{
    jd_1->setVisible(on);
    st_3->setVisible(on);
    st_4->setVisible(on);
    cb_1->setVisible(!on);
}

void w_update::failAndClose()
{
    core::closeLater(this);
}

bool w_update::open()
{
    m_sqlca.disconnect();
    if (!m_setup.connectionProblem.isEmpty()) {
        platform::messageBox(QStringLiteral("错误"), m_setup.connectionProblem, platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
        failAndClose();
        return false;
    }
    if (!m_sqlca.connect(m_setup.connection)) {
        m_sqlca.showError(this);
        failAndClose();
        return false;
    }
    st_6->setText(m_setup.ownVersionText);
    const auto newest = newestAbove(m_sqlca, ownVersion(m_setup.ownVersionText));
    // sqlcode tells a failed query from one that found nothing newer. In the second case the
    // window stays open with the button disabled.
    if (m_sqlca.sqlcode < 0) {
        m_sqlca.showError(this);
        failAndClose();
        return false;
    }
    st_5->setText(versionText(newest.value_or(db::Decimal())));
    cb_1->setEnabled(newest.has_value());
    // The newest signed release this client has seen: an older one put back
    // later is refused.
    if (const auto key = readPublicKeyFile(m_setup.publicKeyPath)) {
        // The manifest's length and content read in one unit.
        db::Transaction read(m_sqlca, db::Transaction::Mode::Read);
        // The length is checked first so that an oversized manifest is not fetched. A manifest
        // that is too long or fails verification leaves the recorded version alone, and open()
        // still returns true.
        if (storedLength(m_sqlca, manifestName()) <= ManifestLimit) {
            if (const auto manifest = verifyManifest(fileContent(m_sqlca, manifestName()), *key))
                recordSeen(manifest->version);
        }
    }
    return true;
}

void w_update::download()
{
    // The target version is carried by the label, so open() must have run before; until then the
    // label holds the constructor's "1.3".
    const db::Decimal version = db::Decimal::parse(st_5->text()).value_or(db::Decimal());
    if (!waitForExit(m_setup.clientPid, 30000)) {
        platform::messageBox(QStringLiteral("注意"), QStringLiteral("客户端仍在运行，请退出客户端后再更新！"),
                             platform::Icon::Exclamation, platform::Buttons::Ok, 1, this);
        // Unlike the later failures this leaves the window open, so the user can quit the client
        // and press the button again.
        return;
    }
    QString why;
    const auto publicKey = readPublicKeyFile(m_setup.publicKeyPath, &why);
    if (!publicKey) {
        platform::messageBox(QStringLiteral("错误"), why + QStringLiteral("，无法验证更新包，更新失败！"),
                             platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
        failAndClose();
        return;
    }
    showDownloading(true);
    InstallProgress progress;
    progress.fileStarted = [this](const QString &name, qint64 chunks) {
        st_4->setText(name);
        // The bar takes an int, so larger counts are capped: 3000000000 chunks become 2147483647.
        jd_1->setMaximum(int(std::min<qint64>(chunks, INT_MAX)));
        jd_1->setValue(0);
        // Lets the new name and the emptied bar be painted during the install, while clicks and
        // keys are held back so that none re-enters the window.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    progress.chunkWritten = [this](qint64 chunk) { jd_1->setValue(int(std::min<qint64>(chunk, INT_MAX))); };
    // Read before the install starts, because recordSeen may raise the setting during it and the
    // install needs the earlier value.
    const db::Decimal seen = highestSeen(m_setup.ownVersionText);
    progress.manifestVerified = recordSeen;
    const auto failure = installRelease(m_sqlca, ownVersion(m_setup.ownVersionText), version, m_setup.folder,
                                        *publicKey, progress, seen);
    if (failure) {
        if (failure->kind == InstallFailure::Database)
            m_sqlca.showError(this);
        else
            platform::messageBox(QStringLiteral("错误"), failureText(*failure), platform::Icon::StopSign,
                                 platform::Buttons::Ok, 1, this);
        failAndClose();
        return;
    }
    platform::messageBox(QStringLiteral("提示"), QStringLiteral("更新成功！"), platform::Icon::Information,
                         platform::Buttons::Ok, 1, this);
    st_6->setText(st_5->text());
    showDownloading(false);
}

} // namespace update
