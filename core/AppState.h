#pragma once
// The application object's globals: the operator's identity and role, the
// system title, the hand-over values of the find, sort and draw-display
// dialogs and the row colours. One object, reachable from everywhere;
// tests reset it.
#include "platform/db/Decimal.h"

#include <QColor>
#include <QString>

namespace core {

// User types (yh_lx), chosen on the login window.
inline constexpr int AuthorityUserType = 1; // a department or user of the exam authority (t_xskq_gly)
inline constexpr int UnitUserType = 2;      // a work unit or exam site (t_gzdw)
// Operator code of the built-in system administrator (t_xskq_gly.dm).
inline const QString AdministratorCode = QStringLiteral("00");

// A colour number of the stored form: 0x00BBGGRR.
QColor colorFromNumber(qint32 number);

struct AppState {
    QString sys_ts = QStringLiteral("星衡 V3.22"); // system title
    QString sys_path;                               // client's start-up folder
    QString sys_mm;                                 // key text of the settings cipher
    QString odbc_name;                              // server name of the connection settings
    QString my_xskqdm = QStringLiteral("000000");   // code of this installation's exam authority
    QString my_xskqmc;                              // its name
    QString cz_bh;                                  // operator code ("00": the system administrator)
    QString cz_xm;                                  // operator name
    int yh_lx = 0;                                  // AuthorityUserType or UnitUserType; 0 before login
    int yh_lx_cw = 0;                               // 1: authority user with the finance right
    db::Decimal ver = db::Decimal::fromRaw(32200);  // 3.220, this client's version number
    int cqfs = 0;                                   // draw method of the site being drawn
    QString sx_tj;                                  // filter text from the find dialog
    int sx_cg = 0;                                  // 1: the find or sort dialog produced a result
    QString px_tj;                                  // sort expression from the sort dialog
    QString yl_data_name;                           // grid whose columns the sort dialog offers
    QString url_head;                               // request head of the SMS gateway

    qint32 xz_qj_color = 16777215; // current row: text
    qint32 xz_bj_color = 16711680; // current row: background
    qint32 dh_qj_color = 0;        // odd rows: text
    qint32 dh_bj_color = 16777215; // odd rows: background
    qint32 sh_qj_color = 0;        // even rows: text
    qint32 sh_bj_color = 14474460; // even rows: background

    bool isAdministrator() const { return isAuthorityUser() && cz_bh == AdministratorCode; }
    bool isUnitUser() const { return yh_lx == UnitUserType; }
    bool isAuthorityUser() const { return yh_lx == AuthorityUserType; }
    bool hasFinanceRight() const { return yh_lx_cw == 1; }

    // Back to the start values (tests; logging in again).
    void reset();
};

// The one application state.
AppState &app();

} // namespace core
