/*
 * Accounts for one tax month: the exams ticked in the upper list go through compute(), which fills
 * the month's records; clear() takes them away again, and exportFiling() and the roster put them
 * out. The base's m_loaded names the month on show: showMonth(), clear() and exportFiling() work
 * on it, while compute() takes the month typed and sets m_loaded only once that month has records.
 * Both writes treat their outcome in one order: a refusal is told, a database error goes to
 * failAndClose(), and only then are the lists read again.
 */
#include "fees/tax/w_kgs.h"

#include "fees/tax/InvoiceRoster.h"
#include "fees/tax/TaxLists.h"
#include "fees/tax/w_sl.h"

#include "core/base/w_base_logic.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "platform/Progress.h"
#include "platform/db/Sqlca.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace fees {

namespace {

const QString NoExam = QStringLiteral("请先选择需要核算的考试项目！");
const QString Done = QStringLiteral("核算完成!");
const QString Computing = QStringLiteral("正在核算税费……");

dw::GridView *listView(QWidget *parent, const char *name, dw::Grid *grid, bool titled)
{
    // The view gets a bare pointer; the window's unique_ptr keeps the ownership, which is why the
    // destructor detaches the grids.
    auto *v = new dw::GridView(parent);
    v->setObjectName(QString::fromLatin1(name));
    v->setGrid(grid);
    v->setTitle(grid->def().title);
    v->setTitleVisible(titled);
    return v;
}

// The header-click sort of a list.
void sortByHeader(dw::Grid &grid, const QString &object)
{
    // A null string means that the click asks for no sorting, and the present order stays.
    const QString criteria = core::toggledSort(object, grid.sortText());
    if (!criteria.isNull()) {
        grid.setSort(criteria);
        grid.sort();
    }
}

} // namespace

w_kgs::w_kgs(QWidget *parent)
    : TaxMonthWindow(QStringLiteral("扣税年度"), QStringLiteral("扣税月份"), parent)
{
    setWindowTitle(QStringLiteral("核算税后劳务费"));
    setDataObject(d_ksjh_kgs());
    dw_1->setTitle(grid()->def().title);
    dw_1->setTitleVisible(true);
    // The lists are made before the views below, which are handed their pointers. The roster and
    // filing lists get no view.
    m_tax = makeList(d_kgs());
    m_fees = makeList(d_kp_lwf());
    m_fees->setReadOnly(true);
    m_roster = makeList(d_kp());
    m_filing = makeList(d_lwf_bs());

    uo_4 = core::uo_picbutton::make(this, QStringLiteral("uo_4"), QStringLiteral("设置税率"),
                                    QStringLiteral("设定需要代扣的税率"));
    uo_1 = core::uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("核算税费"),
                                    QStringLiteral("核算选定考试项目的劳务费总额和各项税费，作为指定年度和月份的报税数据"));
    uo_3 = core::uo_picbutton::make(this, QStringLiteral("uo_3"), QStringLiteral("清除记录"),
                                    QStringLiteral("清除指定年度和月份的税费记录,准备重新核算"));
    ddlb_2 = core::uo_ddlb::make(this, QStringLiteral("ddlb_2"), QString(), 24);
    // exportFiling() reads just the first character of the chosen text, so each entry must keep
    // its leading digit.
    ddlb_2->addItems({QStringLiteral("1-导出所有人员"), QStringLiteral("2-仅导出需要代扣的人员"),
                      QStringLiteral("3-仅导出不需要代扣的人员")});
    uo_5 = core::uo_picbutton::make(this, QStringLiteral("uo_5"), QStringLiteral("导出报税文件"),
                                    QStringLiteral("按税务系统的格式导出报税数据"));
    uo_6->tiptext = QStringLiteral("下方列表中的记录全部选中");
    uo_7->tiptext = QStringLiteral("下方列表中的记录全部取消选中，不勾选");
    uo_2 = core::uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("打印开票名册"),
                                    QStringLiteral("打印带身份证图片的名册，用于申请代开劳务费发票"));
    dw_2 = listView(this, "dw_2", m_tax.get(), true);
    dw_4 = listView(this, "dw_4", m_fees.get(), false);
    dw_4->setReadOnly(true);
    // No month is loaded yet, so what needs records starts disabled; monthButtons() switches it
    // on.
    for (QWidget *w : {static_cast<QWidget *>(uo_2), static_cast<QWidget *>(uo_3), static_cast<QWidget *>(uo_5)})
        w->setEnabled(false);

    // Rates, year and month at the left of the exam list; one row of buttons;
    // the records across; the person's lines at the bottom.
    auto *left = new QGridLayout;
    left->addWidget(uo_4, 0, 0, 1, 2);
    left->addWidget(st_1, 1, 0);
    left->addWidget(sle_nd, 1, 1);
    left->addWidget(st_2, 2, 0);
    left->addWidget(ddlb_1, 2, 1);
    left->setRowStretch(3, 1);
    auto *top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(dw_1, 1);
    auto *bar = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(uo_1), static_cast<QWidget *>(uo_3), static_cast<QWidget *>(ddlb_2),
                       static_cast<QWidget *>(uo_5), static_cast<QWidget *>(uo_6), static_cast<QWidget *>(uo_7),
                       static_cast<QWidget *>(uo_2)})
        bar->addWidget(w);
    bar->addStretch(1);
    bar->addWidget(cb_6);
    windowLayout()->addLayout(top, 2);
    windowLayout()->addLayout(bar);
    windowLayout()->addWidget(dw_2, 3);
    windowLayout()->addWidget(dw_4, 2);

    connect(uo_4, &core::uo_picbutton::clicked, this, [this] { w_sl::openModal(this); });
    connect(uo_1, &core::uo_picbutton::clicked, this, &w_kgs::compute);
    connect(uo_3, &core::uo_picbutton::clicked, this, &w_kgs::clear);
    connect(uo_5, &core::uo_picbutton::clicked, this, &w_kgs::exportFiling);
    connect(uo_2, &core::uo_picbutton::clicked, this, [this] { printRoster(*m_roster, {}); });
    // Rows count from 1, so a click with row 0 loads no fee lines. Sorting comes first, so the row
    // is looked up in the order then in force. The year and month are the record's own, not the
    // ones typed above.
    connect(dw_2, &dw::GridView::clicked, this, [this](int row, const QString &object) {
        sortByHeader(*m_tax, object);
        if (row > 0 && row <= m_tax->rowCount())
            retrievePersonFees(*m_fees, {m_tax->itemText(row, u"ksnd"), m_tax->itemText(row, u"ksyf")},
                               m_tax->itemInteger(row, u"xh"));
    });
    connect(dw_4, &dw::GridView::clicked, this, [this](int, const QString &object) { sortByHeader(*m_fees, object); });
}

w_kgs::~w_kgs()
{
    // The views are child widgets and outlive this class's members: they go in the base
    // destructor, after the unique_ptrs have freed the grids. Detached here, they hold no dangling
    // pointer.
    dw_2->setGrid(nullptr);
    dw_4->setGrid(nullptr);
}

QWidget *w_kgs::monthView() const
{
    return dw_2;
}

void w_kgs::open()
{
    if (!openMonthWindow())
        return;
    grid()->retrieve();
    // Index 1 is the entry starting with 2, the persons with tax withheld.
    ddlb_2->setCurrentIndex(1);
}

int w_kgs::dw_1_itemchanged(int, const QString &, const QString &)
{
    // Ticking an exam is no change to be saved.
    set_x_g(0);
    return 0;
}

void w_kgs::monthButtons(bool hasRecords)
{
    // Computing is the opposite of the other three: a month with records has to be cleared before
    // it can be computed again.
    uo_1->setEnabled(!hasRecords);
    uo_2->setEnabled(hasRecords);
    uo_3->setEnabled(hasRecords);
    uo_5->setEnabled(hasRecords);
}

void w_kgs::showMonth()
{
    retrieveMonth(*m_tax, *m_loaded);
    retrieveMonth(*m_filing, *m_loaded);
    genderWords(*m_filing);
    monthButtons(m_tax->rowCount() > 0);
}

void w_kgs::compute()
{
    // This looks only at the month on show; the typed month may be another one, and computeMonth
    // can still refuse it with TaxRecordsExist.
    if (m_tax->rowCount() > 0) {
        note(RecordsExistText);
        return;
    }
    const auto month = checkedMonth();
    if (!month)
        return;
    // Takes over a tick still in the edit field, so that the loop reads it too.
    grid()->acceptText();
    QList<qint64> exams;
    for (int r = 1; r <= grid()->rowCount(); ++r)
        if (grid()->itemText(r, u"hs") == QLatin1String("1"))
            exams << grid()->itemInteger(r, u"ks_id");
    if (exams.isEmpty()) {
        note(NoExam);
        dw_1->setFocus();
        return;
    }
    // The right is asked after the input checks, directly before the write.
    if (!allowed())
        return;
    // The month is computed while the user waits: the pointer shows it from
    // the press, and a longer wait its steps, until the outcome is told.
    db::WriteOutcome computed;
    {
        // The inner block ends the progress display before any message box opens. Steps count from
        // 0 and are shown as finished: if there were 4, the second would give (1 + 1) * 100 / 4 =
        // 50. What step() returns is passed back to computeMonth.
        platform::Progress progress(windowTitle(), Computing, this);
        computed = computeMonth(grid()->sqlca(), *month, exams, {}, [&progress](MonthStep step) {
            return progress.step((int(step) + 1) * 100 / MonthSteps);
        });
    }
    // Tested ahead of the general refusal below, which would show a message.
    if (computed.refused(TaxStopped))
        return; // stopped by the user: nothing stored, nothing to tell
    if (computed.result == db::WriteResult::Refused) {
        note(computed.refusal);
        // Existing records are shown at once, which also switches the buttons to clearing; if the
        // exams have changed, the ticked list is out of date and is read again.
        if (computed.refused(TaxRecordsExist)) {
            m_loaded = month;
            showMonth();
        } else if (computed.refused(TaxExamsChanged)) {
            grid()->retrieve();
        }
        return;
    }
    // Neither refused nor done leaves the database error. failAndClose() may close the window, so
    // nothing follows it.
    if (!computed.done()) {
        failAndClose();
        return;
    }
    // The exams just taxed no longer belong in the list of untaxed ones.
    grid()->retrieve();
    m_loaded = month;
    retrieveMonth(*m_tax, *month);
    note(Done);
    monthButtons(true);
}

void w_kgs::clear()
{
    // The right is tested last, so the operator gets its message only when there is something to
    // clear.
    if (m_tax->rowCount() == 0 || !m_loaded || !allowed())
        return;
    platform::BusyCursor busy;
    const db::WriteOutcome cleared = clearMonth(grid()->sqlca(), *m_loaded);
    // The busy pointer ends before a message box can wait for the user.
    busy.release();
    if (cleared.result == db::WriteResult::Refused) {
        note(cleared.refusal);
        return;
    }
    if (!cleared.done()) {
        failAndClose();
        return;
    }
    // The month's exams can be due for taxing again, so their list is reread along with the
    // records.
    grid()->retrieve();
    retrieveMonth(*m_tax, *m_loaded);
    // These lines belonged to a person of the cleared records.
    m_fees->reset();
    uo_1->setEnabled(true);
    uo_3->setEnabled(false);
    uo_5->setEnabled(false);
    uo_2->setEnabled(false);
}

void w_kgs::exportFiling()
{
    if (!m_loaded || !allowed())
        return;
    // Read afresh because compute() and clear() do not refill this list.
    retrieveMonth(*m_filing, *m_loaded);
    genderWords(*m_filing);
    // The entry starting with 2 gives '2'; with no choice made, '1' exports everybody.
    const QChar option = ddlb_2->currentText().isEmpty() ? QChar(u'1') : ddlb_2->currentText().at(0);
    m_filing->setFilter(filingFilter(option));
    m_filing->filter();
    m_filing->setSort(QStringLiteral("xh A"));
    m_filing->sort();
    m_filing->saveAs(this);
}

} // namespace fees
