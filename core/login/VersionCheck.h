#pragma once
// The check for a newer published program version at start-up, and the
// start of the updater.
#include "platform/db/Decimal.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace db {
class Sqlca;
}

namespace core::login {

// The highest non-NULL ver of t_file; nullopt when there is none or the query
// failed.
std::optional<db::Decimal> newestPublishedVersion(db::Sqlca &sqlca);

// True when `newest` is a higher version than `running`.
bool isNewer(const std::optional<db::Decimal> &newest, db::Decimal running);

// The question put to the user.
QString updateQuestion(db::Decimal running, db::Decimal newest);

// The updater's file name, and its full path in the client's folder.
QString updaterFileName();
QString updaterPath();

struct UpdaterStarter {
    // Starts `program` in `workingDirectory` without waiting, telling it this
    // client's process id; true when it started.
    std::function<bool(const QString &program, const QString &workingDirectory)> start;
    QString program = updaterPath();
    QString workingDirectory; // empty: the program's folder

    static UpdaterStarter system();
};

enum class UpdateOutcome {
    Continue,   // go on to the login
    HandedOver, // the updater runs: the client's run ends
};

// The whole check: query, question, updater start. Messages go through the
// message service.
UpdateOutcome runVersionCheck(db::Sqlca &sqlca, db::Decimal running, const QString &title,
                              const UpdaterStarter &starter, QWidget *parent = nullptr);

} // namespace core::login
