/*
 * Asks the user for one or two sort columns and their directions. ask() stores the grid name in
 * the application state, the constructor reads it there to fill the key lists, and confirm()
 * writes the expression and a success mark back, from which ask() takes its answer. The key lists
 * carry indexes into m_columns, which sortExpression() turns back into column names.
 */
#include "core/dialogs/w_px.h"

#include "core/AppState.h"
#include "core/controls/Pictures.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/Labels.h"
#include "core/controls/uo_picbutton.h"
#include "core/dialogs/d_gzry_px.h"
#include "core/login/EnterAsTab.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace core::dialogs {

namespace {

uo_ddlb *list(const char *name, const QString &tag, QWidget *parent)
{
    auto *d = new uo_ddlb(parent);
    d->setObjectName(QLatin1String(name));
    d->tag = tag;
    return d;
}

} // namespace

w_px::w_px(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("w_px"));
    setWindowTitle(QStringLiteral("排序"));
    setWindowIcon(pictureIcon(QStringLiteral("tx\\ruvo.ico")));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    st_1 = makeLabel(this, QStringLiteral("st_1"), QStringLiteral("先按:"), QStringLiteral("Arial"), 12);
    ddlb_1 = list("ddlb_1", QStringLiteral("选择第一排序关键字段"), this);
    ddlb_3 = list("ddlb_3", QStringLiteral("选择升序/降序"), this);
    st_2 = makeLabel(this, QStringLiteral("st_2"), QStringLiteral("再按:"), QStringLiteral("Arial"), 12);
    ddlb_2 = list("ddlb_2", QStringLiteral("选择第二排序关键字段"), this);
    ddlb_4 = list("ddlb_4", QStringLiteral("选择升序/降序"), this);
    ddlb_1->setMinimumWidth(220);
    ddlb_2->setMinimumWidth(220);
    uo_1 = uo_picbutton::make(this, QStringLiteral("uo_1"), QStringLiteral("确定(&S)"), QStringLiteral("按设定的排序规则排序"),
                              QStringLiteral("tx\\ok.jpg"));
    // Set before the dialog is shown, because the button reads its settings just once, ahead of
    // its first showing; the same holds for `cancel` below.
    uo_1->default_ = true;
    uo_2 = uo_picbutton::make(this, QStringLiteral("uo_2"), QStringLiteral("关闭(&E)"), QStringLiteral("取消排序，关闭本窗口"),
                              QStringLiteral("tx\\exit.jpg"));
    uo_2->cancel = true;

    auto *form = new QGridLayout;
    form->addWidget(st_1, 0, 0);
    form->addWidget(ddlb_1, 0, 1);
    form->addWidget(ddlb_3, 0, 2);
    form->addWidget(st_2, 1, 0);
    form->addWidget(ddlb_2, 1, 1);
    form->addWidget(ddlb_4, 1, 2);
    form->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(uo_1);
    buttons->addStretch(2);
    buttons->addWidget(uo_2);
    buttons->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addSpacing(12);
    outer->addLayout(buttons);
    // The layout keeps the dialog at its size hint, so the user cannot resize it.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(ddlb_1, ddlb_3);
    setTabOrder(ddlb_3, ddlb_2);
    setTabOrder(ddlb_2, ddlb_4);
    setTabOrder(ddlb_4, uo_1);
    setTabOrder(uo_1, uo_2);

    // The offered columns, in column order, by their headings.
    if (const auto def = sortTemplate(app().yl_data_name)) {
        for (const dw::ColumnDef &c : def->columns)
            m_columns.push_back({c.name, c.headerText});
    }
    // Each entry carries its index in m_columns as item data, which confirm() reads back as the
    // key's column.
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        ddlb_1->addItem(m_columns[i].header, int(i));
        ddlb_2->addItem(m_columns[i].header, int(i));
    }
    // A combo box selects its first entry when it is filled, so the selection is cleared here;
    // otherwise a sort by the first column would seem chosen already.
    ddlb_1->setCurrentIndex(-1);
    ddlb_2->setCurrentIndex(-1);
    ddlb_2->setEnabled(false);
    for (auto *d : {ddlb_3, ddlb_4}) {
        d->addItem(QStringLiteral("升序"));
        d->addItem(QStringLiteral("降序"));
        d->setCurrentIndex(0);
    }
    // Cleared before the dialog runs, so that closing it by any way other than a successful
    // confirm() leaves no result from an earlier sort.
    app().sx_cg = 0;
    app().px_tj.clear();

    // Choosing a first key with a non-blank heading opens the second list, which then stays
    // enabled.
    connect(ddlb_1, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && !ddlb_1->currentText().trimmed().isEmpty())
            ddlb_2->setEnabled(true);
    });
    connect(uo_1, &uo_picbutton::clicked, this, &w_px::confirm);
    connect(uo_2, &uo_picbutton::clicked, this, &QDialog::reject);
    login::EnterAsTab::install(this, uo_1->pb_1());
}

void w_px::confirm()
{
    // Entry 0 of the direction list is 升序, so index 0 means ascending. With 姓名 and 升序 the key is
    // {1, true} and gives "xm a".
    const SortKey first{ddlb_1->currentIndex() >= 0 ? ddlb_1->currentData().toInt() : -1,
                        ddlb_3->currentIndex() == 0};
    // A second list that is still disabled, or has nothing selected, gives -1, and the expression
    // then has the first key alone.
    const SortKey second{ddlb_2->isEnabled() && ddlb_2->currentIndex() >= 0 ? ddlb_2->currentData().toInt() : -1,
                         ddlb_4->currentIndex() == 0};
    const QString expression = sortExpression(m_columns, first, second);
    // Without a usable first key, 确定 ends the dialog like a cancel, and ask() returns nullopt.
    if (expression.isEmpty()) {
        app().sx_cg = 0;
        reject();
        return;
    }
    app().px_tj = expression;
    app().sx_cg = 1;
    accept();
}

std::optional<QString> w_px::ask(const QString &dataName, QWidget *parent)
{
    // Must come before the dialog is constructed, since the constructor looks up the columns by
    // this name.
    app().yl_data_name = dataName;
    w_px dialog(parent);
    dialog.exec();
    // The answer is taken from the state that confirm() set, not from the result of exec(); 1
    // means that px_tj holds the new expression.
    if (app().sx_cg == 1)
        return app().px_tj;
    return std::nullopt;
}

} // namespace core::dialogs
