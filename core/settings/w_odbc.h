#pragma once
// The connection settings window: shows the stored settings, tests typed
// settings on a connection of its own, saves them and exports the stored ones
// as a registration file.
#include "core/settings/OdbcSettings.h"

#include <QDialog>

class QLabel;

namespace core {
class uo_ddlb;
class uo_dh_edit;
class uo_picbutton;
} // namespace core

namespace core::settings {

class w_odbc : public QDialog {
    Q_OBJECT
public:
    explicit w_odbc(QWidget *parent = nullptr);

    // The typed settings.
    OdbcFields fields() const;

    QLabel *st_2;
    uo_ddlb *ddlb_1; // engine
    QLabel *st_4;
    uo_dh_edit *sle_2; // server
    QLabel *st_6;
    uo_dh_edit *sle_1; // database
    QLabel *st_1;
    uo_dh_edit *sle_4; // account
    QLabel *st_7;
    uo_dh_edit *sle_5; // password
    uo_picbutton *cb_2; // test
    uo_picbutton *cb_1; // save
    uo_picbutton *uo_1; // export
    uo_picbutton *cb_6; // return

signals:
    // The settings were saved.
    void saved();

private:
    void load();
    void engineChanged();
    void engineChosen();
    void fieldChanged();
    bool checkFieldsShown();
    void testClicked();
    void saveClicked();
    void exportClicked();
    uo_dh_edit *editOf(OdbcField field) const;
    void setSaveEnabled(bool enabled);
    db::Engine engine() const;
};

} // namespace core::settings
