#pragma once
// The frame of the fee audit and fee query windows: the exam list `ddlb_1`,
// the site list `ddlb_2` and the post filter `ddlb_3` with their labels, the
// fee list of the chosen site and its bank payment sheet (the audit window
// shows the fee list in `dw_2` and keeps the sheet in its hidden `dw_1`; the
// query window the other way round), and the database error that closes the
// window.
#include "core/base/w_base.h"

#include <QStringList>
#include <memory>
#include <optional>

class QLabel;

namespace core {
class uo_ddlb;
}

namespace fees {

class FeeSiteWindow : public core::w_base {
    Q_OBJECT
public:
    QLabel *st_6;
    core::uo_ddlb *ddlb_1; // exams
    QLabel *st_1;
    core::uo_ddlb *ddlb_2; // sites
    QLabel *st_3;
    core::uo_ddlb *ddlb_3; // post filter
    dw::GridView *dw_2;

    // The titles bt1_t and bt2_t of the bank payment sheet as the last site
    // choice or output set them.
    QString sheetTitle = QStringLiteral("考试监考巡视费");
    QString sheetSiteLine = QStringLiteral("(考点名称)");

    dw::Grid &feeList() const { return m_feeInBase ? *grid() : *m_second; }
    dw::Grid &bankSheet() const { return m_feeInBase ? *m_second : *grid(); }

    // The post filter of the chosen entry on the fee list.
    void choosePost();
    // Prints the bank payment sheet with its titles.
    void printBankSheet();

    // Wide enough for the fee list's columns, within a 1366-pixel screen.
    QSize sizeHint() const override;

protected:
    // feeInBase: the fee list is the inherited dw_1 (query window).
    FeeSiteWindow(bool feeInBase, QWidget *parent);
    ~FeeSiteWindow() override;

    // Fills the exam list and shows the first post entry; false after a
    // database error (shown, the window closes).
    bool fillExams(const std::optional<QStringList> &exams);
    // Replaces the site list; false after a database error.
    bool fillSites(const std::optional<QStringList> &sites);
    // The database error of sqlca in its box, then the window closes.
    void failAndClose();
    void note(const QString &text, bool stop = false);

    int examId() const;
    QString siteCode() const;

private:
    bool m_feeInBase;
    std::unique_ptr<dw::Grid> m_second;
};

} // namespace fees
