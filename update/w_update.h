#pragma once
// The updater's window: shows the client's version and the newest higher
// published version, and on "开始更新" installs that release, checked against
// its signed manifest, into the client's folder.
#include "platform/db/Decimal.h"
#include "platform/UnitWatch.h"
#include "platform/db/Sqlca.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace update {

struct UpdaterSetup {
    db::ConnectionSettings connection; // the client's stored settings
    QString ownVersionText;            // "bz" as stored
    QString folder;                    // the client's folder: files go here
    QString publicKeyPath;             // the operator's public key
    qint64 clientPid = 0;              // the client that started us; waited for before installing
    QString connectionProblem;         // why the stored settings cannot be used: said, nothing connected
};

class w_update : public QWidget {
    Q_OBJECT
public:
    w_update(db::Sqlca &sqlca, UpdaterSetup setup, QWidget *parent = nullptr);

    static QString title();

    // The version check; false when the window closed itself on a database error.
    bool open();
    // "开始更新".
    void download();

    QLabel *st_6; // own version
    QLabel *st_5; // newest version
    QLabel *st_3;
    QLabel *st_4; // the file being written
    QPushButton *cb_1;
    QProgressBar *jd_1;

private:
    void showDownloading(bool on);
    void failAndClose();

    db::Sqlca &m_sqlca;
    // No box opens while a unit holds the tool's connection.
    platform::UnitWatch m_units{[this] { return m_sqlca.inTransaction(); }};
    UpdaterSetup m_setup;
};

// The own version a "bz" text gives: a text that is not a number gives 0.
db::Decimal ownVersion(const QString &bz);
// The setting that keeps the highest signed release version this client has
// seen or installed.
inline constexpr const char *SeenVersionSetting = "update_seen";
// That version, or the own version when it is higher.
db::Decimal highestSeen(const QString &bz);
// Records `version` as seen when it is the highest yet.
void recordSeen(db::Decimal version);
// True once the process `pid` has ended (waits up to `ms` milliseconds).
bool waitForExit(qint64 pid, int ms);

} // namespace update
