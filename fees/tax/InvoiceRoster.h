#pragma once
// The invoice-application roster of both after-tax windows: for each ticked
// person the staff number, name, ID-card number, the month's fee and both
// sides of the ID card. The images are copied from the register into a
// private folder under the client's data folder for the print run, with
// names checked, and the folder goes when the run is over.
#include "fees/tax/TaxMonth.h"

#include "platform/grid/GridDef.h"
#include "platform/report/ReportDef.h"

#include <QList>
#include <functional>
#include <optional>

class QWidget;

namespace dw {
class Grid;
}

namespace fees {

inline const QString NoTicks = QStringLiteral("请先勾选需要申请代开劳务费发票的人员！");
inline const QString ImageNotice = QStringLiteral("正在下载身份证正反面图片，请稍候......");
// The path of the register's name of a picture side.
inline const QString PictureFolderPrefix = QStringLiteral("tx\\");
// The size of one write of an image file.
inline constexpr int ImageChunk = 32765;

// Whose records the roster reads: the chosen month's (accounting window),
// or every record but those of the excluded unit's staff (payment window,
// limited to the month shown).
struct RosterScope {
    TaxMonth month;
    QString excludedUnit; // empty: nobody is left out
};

// xh, xm, sfzh, lwf (the month's fee), sfz_f_zp and sfz_z_zp (picture paths
// "tx\<name>").
dw::GridDef d_kp();
// The ticked staff numbers of a month's list, in its order.
QList<qint64> tickedPersons(const dw::Grid &list);
long retrieveRoster(dw::Grid &roster, const QList<qint64> &xhs, const RosterScope &scope);

// The printed roster: one block per person, front picture above the back.
rpt::ReportDef d_kp_report();

enum class SideOutcome { Skipped, Written, Placeholder };
// Copies one side's image (column `imageColumn` of the person's register
// row) into `folder` under the name that `path` ("tx\<name>") names: skipped
// for no path or "tx\无", the placeholder for a name that is not a plain file
// name, a failed read, no image or a failed write.
SideOutcome copySide(db::Sqlca &sqlca, const QString &folder, qint64 xh, const QString &path,
                     const QString &imageColumn, QString *file);

// The whole run: refuses without a tick (message), fills the roster, copies
// the images with `progress` told the notice text after each written file,
// prints the roster when it has rows and removes the copies. The count of
// written files.
int printInvoiceRoster(QWidget *window, const dw::Grid &ticked, dw::Grid &roster, const RosterScope &scope,
                       const std::function<void(bool running, const QString &notice)> &progress);

} // namespace fees
