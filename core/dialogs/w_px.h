#pragma once
// The sort dialog: up to two keys of a staff list, each ascending or
// descending. The caller names the grid definition in yl_data_name; after the
// dialog, sx_cg is 1 when it produced the sort criteria in px_tj.
#include "core/dialogs/SortExpression.h"

#include <QDialog>
#include <optional>

class QLabel;

namespace core {
class uo_ddlb;
class uo_picbutton;
} // namespace core

namespace core::dialogs {

class w_px : public QDialog {
    Q_OBJECT
public:
    // Builds the key lists from the definition named by yl_data_name and
    // resets sx_cg and px_tj.
    explicit w_px(QWidget *parent = nullptr);

    // The whole protocol: names `dataName`, runs the dialog, and returns the
    // sort criteria when the user confirmed a first key.
    static std::optional<QString> ask(const QString &dataName, QWidget *parent = nullptr);

    QLabel *st_1;
    uo_ddlb *ddlb_1; // first key
    uo_ddlb *ddlb_3; // its direction
    QLabel *st_2;
    uo_ddlb *ddlb_2; // second key
    uo_ddlb *ddlb_4; // its direction
    uo_picbutton *uo_1; // confirm
    uo_picbutton *uo_2; // close

private:
    void confirm();

    QList<SortColumn> m_columns;
};

} // namespace core::dialogs

using core::dialogs::w_px;
