/*
 * Runs the window that lists staff, imports and exports them, and shows three pictures of the
 * person chosen. The window handles buttons, dialogs and messages, while StaffRegister, built on
 * the window's grid, opens, filters, fills and saves the rows. The filter in app().sx_tj is shared
 * state: choosing a unit sets it, a search is applied from it, and marking retirements takes it
 * and writes it back. Imported rows wait in the grid until the save, whereas password resets and
 * picture uploads write to the database directly and so need a row that already has a stored
 * number.
 */
#include "registers/staff/w_gzry.h"

#include "core/base/Sheet.h"

#include "registers/common/Buttons.h"
#include "registers/common/References.h"
#include "registers/common/Rights.h"
#include "registers/staff/StaffActions.h"
#include "registers/staff/StaffGrid.h"
#include "registers/staff/StaffPicture.h"
#include "registers/staff/StaffRegister.h"

#include "core/base/Refusal.h"
#include "core/base/WriteOutcome.h"
#include "core/base/w_cz.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_picbutton.h"
#include "core/dialogs/w_px.h"
#include "core/login/Passwords.h"
#include "platform/AppClock.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "platform/db/Sqlca.h"
#include "platform/Progress.h"
#include "platform/grid/GridExport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace registers {

using core::app;

namespace {
// Shown when storedNumber() gives nothing for the row: a picture is stored for a saved person, and
// added or imported rows are in the grid only until the save.
const QString NotSavedForUpload = QStringLiteral("请先保存新添加或导入的人员，再上传照片!");
const QString NotSavedForReset = QStringLiteral("请先保存新添加或导入的人员，再初始化密码!");
const QString MarkingFilterUnusable =
    QStringLiteral("当前的筛选条件不适用于本窗口，没有标记任何人员！请重新选择工作单位或查找后再标记。");
} // namespace

w_gzry::w_gzry(QWidget *parent) : w_base(parent)
{
    setWindowTitle(QStringLiteral("工作人员管理"));
    core::opensAtAreaSize(this);
    setDataObject(d_gzry_yh());
    dw_1->setTitle(grid()->def().title);
    dw_1->setTitleVisible(false);
    m_staff = std::make_unique<StaffRegister>(*grid(), staffScope(app()));

    st_1 = new QLabel(QStringLiteral("工作单位："), this);
    st_1->setObjectName(QStringLiteral("st_1"));
    ddlb_2 = new core::uo_ddlb(this);
    ddlb_2->setObjectName(QStringLiteral("ddlb_2"));
    ddlb_2->tag = QStringLiteral("选择工作单位");
    ddlb_2->setMinimumContentsLength(24);
    uo_7 = picButton(this, "uo_7", QStringLiteral("标记退休人员"), QStringLiteral("将年龄达到61岁的人员标记为不能聘用"));
    uo_3 = picButton(this, "uo_3", QStringLiteral("初始化密码"),
                     QStringLiteral("将选定人员的密码初始化为") + core::passwords::defaultPassword());
    uo_4 = picButton(this, "uo_4", QStringLiteral("上传登记照"), QStringLiteral("上传选定人员的登记照"));
    uo_5 = picButton(this, "uo_5", QStringLiteral("上传身份证正面照片"), QStringLiteral("上传选定人员的身份证正面"));
    uo_6 = picButton(this, "uo_6", QStringLiteral("上传身份证反面照片"), QStringLiteral("上传选定人员的身份证反面"));
    uo_2 = picButton(this, "uo_2", QStringLiteral("查找(&F)"), QStringLiteral("查找符合指定条件的人员"), QStringLiteral("Find!"));
    uo_1 = picButton(this, "uo_1", QStringLiteral("排序(&S)"), QStringLiteral("按指定规则排序"), QStringLiteral("Sort!"));
    pb_input = picButton(this, "pb_input", QStringLiteral("导入(&M)"), QStringLiteral("批量导入工作人员信息"),
                         QStringLiteral("StepIn!"));
    pb_output = picButton(this, "pb_output", QStringLiteral("导出(&O)"),
                          QStringLiteral("导出工作人员信息，或获取数据导入模板"), QStringLiteral("StepOut!"));
    cb_3->tiptext = QStringLiteral("删除选中的工作人员(同步删除黑名单中的记录)");

    p_zp = new StaffPicture(this);
    p_zp->setObjectName(QStringLiteral("p_zp"));
    p_zp->setToolTip(QStringLiteral("登记照"));
    p_sfz_z = new StaffPicture(this);
    p_sfz_z->setObjectName(QStringLiteral("p_sfz_z"));
    p_sfz_f = new StaffPicture(this);
    p_sfz_f->setObjectName(QStringLiteral("p_sfz_f"));

    // Top row: unit list and the person's actions; the grid with the three
    // pictures at its right; the record buttons below.
    // The buttons keep their captions whole; a unit list whose long names
    // ask for more room than the row has gives way.
    for (core::uo_picbutton *b : {uo_7, uo_3, uo_4, uo_5, uo_6})
        b->setSizePolicy(QSizePolicy::Minimum, b->sizePolicy().verticalPolicy());
    auto *top = new QHBoxLayout;
    top->addWidget(st_1);
    top->addWidget(ddlb_2);
    for (QWidget *w : {uo_7, uo_3, uo_4, uo_5, uo_6})
        top->addWidget(w);
    top->addStretch(1);
    // The stretches 2, 1, 1 and a closing 1 make five parts: as far as the size hints allow, the
    // photo gets two fifths of the height, each ID-card side one fifth, and one fifth stays empty
    // below.
    auto *pictures = new QVBoxLayout;
    pictures->addWidget(p_zp, 2);
    pictures->addWidget(p_sfz_z, 1);
    pictures->addWidget(p_sfz_f, 1);
    pictures->addStretch(1);
    auto *middle = new QHBoxLayout;
    // dw_1 leaves the window's own layout before the nested one takes it, as a widget belongs to
    // one layout at a time. The middle row then goes in at index 1 with the only stretch given
    // here, so the grid takes the spare height rather than the row above it.
    windowLayout()->removeWidget(dw_1);
    middle->addWidget(dw_1, 1);
    middle->addLayout(pictures);
    windowLayout()->insertLayout(0, top);
    windowLayout()->insertLayout(1, middle, 1);
    int at = 2; // after add and delete
    for (QWidget *w : {uo_2, uo_1, pb_input, pb_output})
        buttonRow()->insertWidget(at++, w);

    // The chain is built pair by pair from the front, since each setTabOrder() call places only
    // its second widget after its first: 17 widgets take 16 calls. A widget added to the window
    // needs its place in this array too.
    QWidget *order[] = {ddlb_2, uo_7, uo_3, uo_4, uo_5, uo_6, dw_1, cb_1, cb_3, uo_2,
                        uo_1,   pb_input, pb_output, cb_4, cb_5, cb_2, cb_6};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // activated comes only from the user's choice, not from setCurrentIndex(). So open() and
    // find() can put the list back on its first entry without chooseUnit() running and replacing
    // the filter.
    connect(ddlb_2, &QComboBox::activated, this, &w_gzry::chooseUnit);
    connect(uo_2, &core::uo_picbutton::clicked, this, &w_gzry::find);
    connect(uo_1, &core::uo_picbutton::clicked, this, &w_gzry::sortByDialog);
    connect(pb_input, &core::uo_picbutton::clicked, this, &w_gzry::importFile);
    connect(pb_output, &core::uo_picbutton::clicked, this, &w_gzry::exportList);
    connect(uo_3, &core::uo_picbutton::clicked, this, &w_gzry::resetPassword);
    connect(uo_7, &core::uo_picbutton::clicked, this, &w_gzry::markRetired);
    connect(uo_4, &core::uo_picbutton::clicked, this, [this] { upload(ImageKind::Photo); });
    connect(uo_5, &core::uo_picbutton::clicked, this, [this] { upload(ImageKind::IdFront); });
    connect(uo_6, &core::uo_picbutton::clicked, this, [this] { upload(ImageKind::IdBack); });
}

// Defined here, where StaffRegister is a complete type, because destroying m_staff has to delete
// one.
w_gzry::~w_gzry() = default;

// ---------------------------------------------------------------- open, unit list

void w_gzry::open()
{
    ddlb_2->clear();
    // When the register cannot be opened, the error is shown and the window is closed through
    // closeLater(); the unit list stays empty, as it was cleared just before.
    if (!m_staff->open()) {
        grid()->sqlca().showError(this);
        core::closeLater(this);
        return;
    }
    // The entries go in unchanged order because chooseUnit() hands the register the bare index of
    // the list, which must mean the same entry on both sides.
    for (const UnitEntry &e : m_staff->unitEntries())
        ddlb_2->addItem(e.text, e.code);
    ddlb_2->setCurrentIndex(0);
    // The pictures are those of the row the list opens on.
    showImages(grid()->currentRow());
}

void w_gzry::chooseUnit(int index)
{
    // The filter that belongs to the chosen unit is kept in sx_tj, where markRetired() later picks
    // it up. The pictures are loaded afterwards, since the current row may be another person by
    // then.
    app().sx_tj = m_staff->chooseUnit(index);
    showImages(grid()->currentRow());
}

// ---------------------------------------------------------------- record buttons

void w_gzry::cb_1_clicked()
{
    // Rows count from 1, so the row count is also the number of the last row, the one that gets
    // the presets. Without rows there is nothing to preset.
    if (grid()->rowCount() > 0)
        m_staff->presetNewRow(grid()->rowCount());
}

core::WriteOutcome w_gzry::writeChanges()
{
    return m_staff->save();
}

void w_gzry::cb_2_clicked()
{
    // After every press: an emptied register numbers its next person 1.
    if (const db::WriteOutcome reseeded = m_staff->reseedIfEmpty(); reseeded.result == db::WriteResult::Busy) {
        // Busy is reported and the window stays open, so the button can be pressed again; a
        // failure shows the database error and closes the window.
        core::showWriteFailure(this, grid()->sqlca(), reseeded);
    } else if (reseeded.result == db::WriteResult::Failed) {
        grid()->sqlca().showError(this);
        core::closeLater(this);
    }
}

// ---------------------------------------------------------------- find, sort, export

void w_gzry::find()
{
    core::w_cz::openModal(this);
    // Any value but 1 leaves the list and its filter as they are.
    if (app().sx_cg != 1)
        return;
    // The search replaces the unit filter, so the list goes back to its first entry and no longer
    // names a unit the rows were not chosen by.
    if (ddlb_2->count() > 0)
        ddlb_2->setCurrentIndex(0);
    m_staff->applyFind(app().sx_tj);
}

void w_gzry::sortByDialog()
{
    // Without criteria from the dialog the order stays as it is. Otherwise setSort() comes first,
    // so that sort() works by the new criteria.
    if (const auto criteria = core::dialogs::w_px::ask(QStringLiteral("d_gzry_px"), this)) {
        grid()->setSort(*criteria);
        grid()->sort();
    }
}

void w_gzry::exportList()
{
    dw::saveGridAs(*grid(), this);
}

// ---------------------------------------------------------------- import

void w_gzry::importFile()
{
    const platform::FileAnswer answer = platform::getOpenFileName(
        QStringLiteral("选择文件"),
        QStringLiteral("Excel 2003(*.xls);;Excel2007 (*.xlsx);;文本文件 (*.txt);;数据库文件(*.dbf)"), {}, this);
    const QString path = answer.path;
    // Checking the ending here means importStaffFile() cannot return Unsupported below.
    if (path.isEmpty() || importFormatOf(path) == ImportFormat::None)
        return;
    const StaffScope &scope = m_staff->scope();
    // The unit codes are read before the file. If they cannot be had, the import ends here:
    // passing an unset value on would switch off the check that each row's unit exists.
    const auto units = m_staff->unitCodes();
    if (!units) {
        grid()->sqlca().showError(this);
        return;
    }
    StaffImportResult result;
    {
        // The inner block ends the progress display before any message box opens, which is why
        // result is declared outside it. A false from step() makes the reader stop and the result
        // Cancelled.
        platform::Progress progress(app().sys_ts, QStringLiteral("正在导入工作人员信息……"), this);
        result = importStaffFile(path, {scope.ownUnitOnly, scope.unitCode, *units},
                                 [&progress](int percent) { return progress.step(percent); });
    }
    // A refused file brings no rows, so the summary added to the reason reports 0 people.
    if (result.status == StaffImportResult::Refused) {
        platform::messageBox(app().sys_ts, result.message + importSummary(path, result), platform::Icon::StopSign,
                             platform::Buttons::Ok, 1, this);
        return;
    }
    // Only a cancelled import is left to return here, and it does so without a message.
    if (result.status != StaffImportResult::Imported)
        return;
    // The summary counts result.rows, so it is made before append() takes them. For 123 rows read
    // with one heading row and two empty ones it names 120 people; made afterwards, it could name
    // 0.
    const QString summary = importSummary(path, result);
    const int count = m_staff->append(std::move(result.rows));
    // A file holding only a heading row counts as imported with no people; set_x_g(1) is then left
    // out, but the summary is still shown.
    if (count >= 1)
        set_x_g(1);
    platform::messageBox(app().sys_ts, summary, platform::Icon::Information, platform::Buttons::Ok, 1, this);
}

// ---------------------------------------------------------------- password, retirement

void w_gzry::resetPassword()
{
    const int row = grid()->currentRow();
    if (row < 1) {
        platform::messageBox(app().sys_ts, QStringLiteral("请先选择需要初始化密码的人员!"), platform::Icon::Information,
                             platform::Buttons::Ok, 1, this);
        return;
    }
    const auto xh = m_staff->storedNumber(row);
    if (!xh) {
        platform::messageBox(app().sys_ts, NotSavedForReset, platform::Icon::Information, platform::Buttons::Ok, 1, this);
        return;
    }
    // Fetched once, so the password stored and the one named in the closing message are the same.
    const QString password = core::passwords::defaultPassword();
    const ShownPerson person = m_staff->shownPerson(row);
    const db::WriteOutcome reset = resetStaffPassword(grid()->sqlca(), app(), person, password);
    if (!reset.done()) {
        // A failure without a refusal text is a database error and closes the window. Every other
        // outcome that is not done is explained by showWriteFailure(), and the window stays open.
        if (reset.result == db::WriteResult::Failed && reset.refusal.isEmpty()) {
            grid()->sqlca().showError(this);
            core::closeLater(this);
            return;
        }
        core::showWriteFailure(this, grid()->sqlca(), reset);
        return;
    }
    platform::messageBox(app().sys_ts, passwordResetDone(person.xh, person.xm, password), platform::Icon::Information,
                         platform::Buttons::Ok, 1, this);
}

void w_gzry::markRetired()
{
    // No filter comes back when the current one cannot be used here; sx_tj then keeps its value
    // and set_x_g(1) is not reached. Otherwise the returned filter becomes the shared one.
    const auto filter = m_staff->markRetired(app().sx_tj, platform::AppClock::today().year());
    if (!filter) {
        platform::messageBox(app().sys_ts, MarkingFilterUnusable, platform::Icon::Information, platform::Buttons::Ok, 1,
                             this);
        return;
    }
    app().sx_tj = *filter;
    set_x_g(1);
}

// ---------------------------------------------------------------- images

StaffPicture *w_gzry::picture(ImageKind kind) const
{
    switch (kind) {
    case ImageKind::Photo:
        return p_zp;
    case ImageKind::IdFront:
        return p_sfz_z;
    case ImageKind::IdBack:
        return p_sfz_f;
    }
    return p_zp;
}

void w_gzry::dw_1_clicked(int row, const QString &object)
{
    // Clicks outside the rows, or on an object whose name ends in _t, leave the pictures as they
    // are.
    if (row >= 1 && !object.endsWith(QLatin1String("_t")))
        showImages(row);
}

void w_gzry::showImages(int row)
{
    // A row not yet saved is no stored person, whatever its number cell holds.
    const auto xh = m_staff->storedNumber(row);
    // The number is looked up once and serves all three pictures, so they belong to the same
    // person; without one, all three show the placeholder.
    for (ImageKind kind : {ImageKind::Photo, ImageKind::IdFront, ImageKind::IdBack}) {
        if (xh)
            picture(kind)->showBytes(loadImage(grid()->sqlca(), *xh, kind));
        else
            picture(kind)->showPlaceholder();
    }
}

void w_gzry::upload(ImageKind kind)
{
    const int row = grid()->currentRow();
    if (row < 1) {
        platform::messageBox(app().sys_ts, ChoosePersonFirst, platform::Icon::Information, platform::Buttons::Ok, 1, this);
        return;
    }
    const auto xh = m_staff->storedNumber(row);
    if (!xh) {
        platform::messageBox(app().sys_ts, NotSavedForUpload, platform::Icon::Information, platform::Buttons::Ok, 1,
                             this);
        return;
    }
    const platform::FileAnswer answer = platform::getOpenFileName(
        QStringLiteral("选择照片"),
        QStringLiteral("jpg File (*.jpg);;bmp file(*.bmp);;gif file(*.gif);;png file(*.png)"), {}, this);
    if (answer.path.isEmpty())
        return;
    const ImageFile file = readImageFile(answer.path);
    // A file that is too large ends the upload before showFile(), so the picture shown stays and
    // nothing is stored.
    if (file.status == ImageFile::TooLarge) {
        platform::messageBox(app().sys_ts, ImageTooLarge, platform::Icon::Information, platform::Buttons::Ok, 1, this);
        return;
    }
    picture(kind)->showFile(answer.path);
    if (file.status != ImageFile::Ok) {
        platform::messageBox(app().sys_ts, file.status == ImageFile::OpenFailed ? OpenFileError : ReadFileError,
                             platform::Icon::StopSign, platform::Buttons::Ok, 1, this);
        return;
    }
    const db::WriteOutcome stored = storeImage(grid()->sqlca(), app(), m_staff->shownPerson(row), kind, file.bytes);
    // As with the password, a failure without a refusal text shows the database error, but here
    // the window stays open. A finished upload gives no message.
    if (stored.result == db::WriteResult::Failed && stored.refusal.isEmpty())
        grid()->sqlca().showError(this);
    else if (!stored.done())
        core::showWriteFailure(this, grid()->sqlca(), stored);
}

} // namespace registers
