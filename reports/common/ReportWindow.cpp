/*
 * Takes a report window from opening to a filled and narrowed set of rows. open fixes the
 * operator's scope and lists the exams; picking one runs chooseExam, which fills the second list
 * and has the descendant retrieve and narrow its grids. Later picks in the second list only narrow
 * the rows already read. A database error while a list is loaded shows the message and closes the
 * window.
 */
#include "reports/common/ReportWindow.h"

#include "core/base/Sheet.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace reports {

ReportWindow::ReportWindow(const Kind &kind, dw::GridDef definition, QWidget *parent)
    : w_base(parent), m_kind(kind), m_archived(kind.archived)
{
    setDataObject(std::move(definition));
    // The grid holds the rows; the window shows them through a report preview.
    dw_1->setObjectName(QStringLiteral("dw_1_grid"));
    dw_1->setVisible(false);

    const QString font = QStringLiteral("Arial");
    st_6 = core::makeLabel(this, QStringLiteral("st_6"), QStringLiteral("考试名称："), font, 12);
    ddlb_1 = core::uo_ddlb::make(this, QStringLiteral("ddlb_1"), QStringLiteral("选择考试项目"), 28);
    st_3 = core::makeLabel(this, QStringLiteral("st_3"), kind.listLabel, font, 12);
    ddlb_3 = core::uo_ddlb::make(this, QStringLiteral("ddlb_3"), QStringLiteral("选择工作单位"), 28);
    ddlb_3->setEnabled(false);
    pb_output = core::uo_picbutton::make(this, QStringLiteral("pb_output"), QStringLiteral("导出(&O)"), kind.exportTip,
                                         QStringLiteral("StepOut!"));
    for (QWidget *b : {cb_1, cb_2, cb_3, cb_4}) {
        buttonRow()->removeWidget(b);
        b->setVisible(false);
    }
    cb_5->setEnabled(false);

    auto *top = new QHBoxLayout;
    top->addWidget(st_6);
    top->addWidget(ddlb_1);
    top->addStretch(1);
    top->addWidget(st_3);
    top->addWidget(ddlb_3);
    windowLayout()->insertLayout(0, top);

    // activated fires on the user's choice, not on clear, addItems or setCurrentIndex, so filling
    // the lists in code starts no retrieval.
    connect(ddlb_1, &QComboBox::activated, this, &ReportWindow::chooseExam);
    connect(ddlb_3, &QComboBox::activated, this, [this] { narrow(codeOf(ddlb_3->currentText())); });
}

void ReportWindow::failAndClose()
{
    grid()->sqlca().showError(this);
    // The close waits for the event loop, so the open or chooseExam call still on the stack
    // returns first. With this as its context the timer is dropped if the window is destroyed
    // earlier.
    QTimer::singleShot(0, this, [this] { core::closeWindow(this); });
}

void ReportWindow::open()
{
    m_scope = reportScope(core::app());
    ddlb_1->clear();
    ddlb_3->clear();
    const auto exams = loadExamEntries(grid()->sqlca(), m_scope, m_archived, m_kind.unitExams);
    if (!exams) {
        failAndClose();
        return;
    }
    ddlb_1->addItems(*exams);
    // addItems on an empty combo box selects its first entry; -1 leaves no exam chosen until the
    // user picks one.
    ddlb_1->setCurrentIndex(-1);
}

void ReportWindow::chooseExam()
{
    ddlb_3->setEnabled(true);
    ddlb_3->clear();
    const int ksId = examIdOf(ddlb_1->currentText());
    db::Sqlca &sqlca = grid()->sqlca();
    QStringList items;
    if (m_scope.isAuthority()) {
        const auto found = examEntries(sqlca, ksId);
        // nullopt stands for a database error; an empty list is valid and leaves just the all
        // entry.
        if (!found) {
            failAndClose();
            return;
        }
        items << AllEntry << *found;
    } else {
        const auto own = loadUnitEntry(sqlca, m_scope.code);
        if (!own) {
            failAndClose();
            return;
        }
        items << *own;
    }
    ddlb_3->addItems(items);
    retrieve(ksId);
    ddlb_3->setCurrentIndex(0);
    // The rows agree with the entry now shown: every unit or site, or the own one.
    narrow(codeOf(ddlb_3->currentText()));
    cb_5->setEnabled(true);
    examChosen();
}

} // namespace reports
