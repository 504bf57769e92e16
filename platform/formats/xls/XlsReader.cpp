// Excel 97-2003 workbooks through FreeXL: the sheet that is active when the
// workbook opens, every row of its used range. FreeXL passes over formulas
// and reads error values as numbers: those cells come from the workbook's
// own records (XlsGlobals), a formula as its cached result; an error value,
// or a formula whose result the file does not hold, refuses the file.
#include "platform/formats/TableReaders.h"
#include "platform/formats/xls/XlsGlobals.h"

#include <QFile>
#include <freexl.h>

namespace formats {

namespace {

struct Handle {
    const void *h = nullptr;
    ~Handle()
    {
        if (h)
            freexl_close(h);
    }
};

// FreeXL's index of the active sheet: matched by name, else by its place
// among the worksheets.
unsigned int activeSheetIndex(const void *h, const XlsGlobals &g)
{
    unsigned int count = 0;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0)
        return 0;
    if (g.activeTab >= 0 && g.activeTab < g.sheetNames.size()) {
        const QString wanted = g.sheetNames.at(g.activeTab);
        for (unsigned int i = 0; i < count; ++i) {
            const char *name = nullptr;
            if (freexl_get_worksheet_name(h, i, &name) == FREEXL_OK && name && QString::fromUtf8(name) == wanted)
                return i;
        }
        int ordinal = 0;
        for (int i = 0; i < g.activeTab && i < g.sheetTypes.size(); ++i)
            ordinal += g.sheetTypes.at(i) == 0 ? 1 : 0;
        if (unsigned(ordinal) < count)
            return ordinal;
    }
    return 0;
}

QString unshown(const QString &format)
{
    return QStringLiteral("的数字格式“%1”无法按表格显示的样子读出；请将这一列设为文本格式、填入要导入的内容后再导入").arg(format);
}

QString cellText(const FreeXL_CellValue &v)
{
    switch (v.type) {
    case FREEXL_CELL_INT:
        return QString::number(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return numberText(v.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
    default:
        return {};
    }
}

const QString TooLarge = QStringLiteral("工作簿已损坏：工作表声称有%1行%2列，超出了Excel 97-2003工作表的范围");

// Opens the workbook with the cell reader at its active sheet, with the
// sheet's rows and columns.
ReadOutcome openSheet(const QString &path, const XlsGlobals &globals, Handle &h, unsigned int *rows,
                      unsigned short *columns)
{
    const int rc = freexl_open(QFile::encodeName(path).constData(), &h.h);
    if (rc == FREEXL_INSUFFICIENT_MEMORY)
        return {ReadStatus::Failed, QStringLiteral("内存不足，无法读取工作簿")};
    if (rc != FREEXL_OK)
        return {ReadStatus::Failed, QStringLiteral("工作簿已损坏或无法读取（错误%1）").arg(rc)};
    // The cell reader opens without a workbook what it cannot take, files
    // other spreadsheet programs read among them (SheetJS's).
    if (!h.h)
        return {ReadStatus::Failed, QStringLiteral("工作簿的结构与Excel写出的不同，无法逐个读出它的单元格；") + XlsSaveAsXlsx};
    unsigned int password = 0;
    if (freexl_get_info(h.h, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED)
        return {ReadStatus::Failed, QStringLiteral("工作簿设置了密码，请取消密码后再导入")};
    if (const int sel = freexl_select_active_worksheet(h.h, activeSheetIndex(h.h, globals)); sel != FREEXL_OK)
        return {ReadStatus::Failed, sel == FREEXL_INSUFFICIENT_MEMORY ? QStringLiteral("内存不足，无法读取工作簿")
                                                                       : QStringLiteral("工作簿中没有工作表")};
    if (freexl_worksheet_dimensions(h.h, rows, columns) != FREEXL_OK)
        return {ReadStatus::Failed, QStringLiteral("工作表已损坏")};
    if (*rows > XlsMaxRows || *columns > XlsMaxColumns)
        return {ReadStatus::Failed, TooLarge.arg(*rows).arg(*columns)};
    if (*columns == 0)
        *rows = 0; // no cell in any row
    return {};
}

// The text of a cell the cell reader passes over: a formula's result; a
// refusal for an error value, a NUL, a formula without its result or a
// format that cannot be shown.
ReadOutcome specialText(const XlsSpecialCell &special, const QString &sheet, unsigned int r, unsigned short c,
                        QString *text)
{
    switch (special.kind) {
    case XlsSpecialCell::Error:
        return cellRefusal(sheet, r + 1, c, QStringLiteral("是错误值“%1”，请改正后再导入").arg(special.text));
    case XlsSpecialCell::Nul:
        return cellRefusal(sheet, r + 1, c, QStringLiteral("含有控制字符（U+0000），请删除后再导入"));
    case XlsSpecialCell::NoResult:
        return cellRefusal(sheet, r + 1, c, QStringLiteral("是没有计算结果的公式；请先用电子表格程序打开这个文件、保存后再导入"));
    case XlsSpecialCell::Unshown:
        return cellRefusal(sheet, r + 1, c, unshown(special.text));
    case XlsSpecialCell::Result:
        break;
    }
    *text = special.text;
    return {};
}

// The text of the cell at row r and column c (from 0), or its refusal.
ReadOutcome cellAt(const void *h, const XlsGlobals &globals, const QString &sheet, unsigned int r, unsigned short c,
                   QString *text)
{
    FreeXL_CellValue v;
    if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK)
        return cellRefusal(sheet, r + 1, c, QStringLiteral("无法读取"));
    // A number cell shows what its own style's format shows: the cell
    // reader's guess at a date (from the format's number, or from other
    // formats than the cell's) does not decide.
    const XlsNumberCell *own = nullptr;
    if (v.type == FREEXL_CELL_INT || v.type == FREEXL_CELL_DOUBLE || v.type == FREEXL_CELL_DATE ||
        v.type == FREEXL_CELL_DATETIME || v.type == FREEXL_CELL_TIME) {
        if (const auto number = globals.numberCells.constFind(xlsCellKey(r, c)); number != globals.numberCells.constEnd()) {
            own = &*number;
            v.type = FREEXL_CELL_DOUBLE;
            v.value.double_value = number->value;
        }
    }
    if (v.type == FREEXL_CELL_DOUBLE && !numberInRange(v.value.double_value))
        return cellRefusal(sheet, r + 1, c, QStringLiteral("的数字超出了可导入的范围"));
    // The workbook holds the number in binary: beyond 2^53 its last digits
    // are lost (a 19-digit account), and taking it would store other digits.
    const bool day = own && own->format.kind() != NumberFormat::General && own->format.kind() != NumberFormat::Pattern;
    if (v.type == FREEXL_CELL_DOUBLE && !day && numberBeyondDigits(v.value.double_value))
        return cellRefusal(sheet, r + 1, c,
                           QStringLiteral("的数字“%1”超过了工作簿能准确保存的位数，无法知道它的每一位；"
                                          "请将这一列设为文本格式、填入完整的数字后再导入")
                               .arg(fifteenDigits(v.value.double_value)));
    const auto special = (v.type == FREEXL_CELL_NULL || v.type == FREEXL_CELL_INT || v.type == FREEXL_CELL_TEXT ||
                          v.type == FREEXL_CELL_SST_TEXT)
                             ? globals.specialCells.constFind(xlsCellKey(r, c))
                             : globals.specialCells.constEnd();
    if (special != globals.specialCells.constEnd())
        return specialText(*special, sheet, r, c, text);
    if (!own) {
        *text = cellText(v);
        return {};
    }
    // A number as its style shows it ("00": 01; a date).
    const auto shown = xlsShown(own->value, own->format, globals.date1904);
    if (!shown)
        return cellRefusal(sheet, r + 1, c, unshown(own->format.code()));
    *text = *shown;
    return {};
}

} // namespace

ReadOutcome readXls(const QString &path, const RowSink &sink)
{
    const XlsGlobals globals = readXlsGlobals(path);
    if (!globals.ok)
        return {ReadStatus::Failed, globals.error};
    if (globals.encrypted)
        return {ReadStatus::Failed, QStringLiteral("工作簿设置了密码，请取消密码后再导入")};
    if (globals.activeTab < globals.sheetTypes.size() && globals.sheetTypes.at(globals.activeTab) != 0)
        return {ReadStatus::Failed, QStringLiteral("活动工作表不是数据表")};
    if (globals.rows > XlsMaxRows || globals.columns > XlsMaxColumns)
        return {ReadStatus::Failed, TooLarge.arg(globals.rows).arg(globals.columns)};
    Handle h;
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (ReadOutcome opened = openSheet(path, globals, h, &rows, &columns); opened.status != ReadStatus::Done)
        return opened;
    const QString sheet = globals.activeTab >= 0 && globals.activeTab < globals.sheetNames.size()
                              ? globals.sheetNames.at(globals.activeTab)
                              : QString();
    QStringList cells;
    for (unsigned int r = 0; r < rows; ++r) {
        cells.clear();
        for (unsigned short c = 0; c < columns; ++c) {
            QString text;
            if (ReadOutcome cell = cellAt(h.h, globals, sheet, r, c, &text); cell.status != ReadStatus::Done)
                return cell;
            if (!text.isEmpty()) {
                while (cells.size() < c)
                    cells.append(QString());
                cells.append(text);
            }
        }
        if (!sink.row(r + 1, cells))
            return {ReadStatus::Stopped, {}};
        if (sink.progress && (r + 1) % 2048 == 0 && !sink.progress(r + 1, rows))
            return {ReadStatus::Stopped, {}};
    }
    return {};
}

} // namespace formats
