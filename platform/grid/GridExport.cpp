#include "platform/grid/GridExport.h"
#include "platform/grid/Grid.h"
#include "platform/grid/GridDbf.h"
#include "platform/grid/XlsxApi.h"

#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/Progress.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>
#include <cstdio>
#include <optional>
#include <unzip.h>

namespace dw {

namespace {

// A stored value as text: decimals with the column's places, ISO dates.
QString cellText(const Grid &grid, int row, int column)
{
    const Value v = grid.item(row, column);
    if (v.type() == Type::Decimal)
        return v.toDecimal().toString(grid.def().columns[size_t(column)].places);
    return v.toString();
}

// The grid columns a save writes, in their order.
std::vector<int> exportedColumns(const Grid &grid)
{
    std::vector<int> out;
    for (int c = 0; c < int(grid.def().columns.size()); ++c)
        if (exportsColumn(grid, c))
            out.push_back(c);
    return out;
}

QString heading(const ColumnDef &c)
{
    return c.headerText.isEmpty() ? c.name : QString(c.headerText).replace(u'\n', u' ').replace(u'\r', u' ').simplified();
}

// The headings of the columns a save writes.
QStringList headings(const Grid &grid)
{
    QStringList out;
    for (const int c : exportedColumns(grid))
        out << heading(grid.def().columns[size_t(c)]);
    return out;
}

// A field of a delimited file appended to `out`: quoted, its quotes
// doubled, when it holds what would end it (for CSV also a comma; for
// tab-separated text a field that begins with a quote).
void appendField(QString &out, QStringView s, QChar separator)
{
    const bool csv = separator == u',';
    bool quote = s.startsWith(u'"');
    for (qsizetype i = 0; i < s.size() && !quote; ++i) {
        const QChar c = s[i];
        quote = c == separator || c == u'\n' || c == u'\r' || (csv && c == u'"');
    }
    if (!quote) {
        out += s;
        return;
    }
    out += u'"';
    for (const QChar c : s) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

// How many rows ahead a writer asks for the texts it will read.
constexpr int ReadAhead = 8;

// A cell's text appended to `out`: stored texts read in place.
void appendCell(QString &out, const Grid &grid, int row, int column, QChar separator)
{
    if (const QString *text = grid.storedText(row, column))
        appendField(out, *text, separator);
    else
        appendField(out, cellText(grid, row, column), separator);
}

// An export holds ID numbers and bank accounts: its file is the owner's
// alone from its first byte, as the backups are.
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A file written in pieces: the text of each piece is encoded and written
// once it is full, so that the whole file is never held in memory. It is
// written beside the target and moved over it by commit(); a file never
// committed leaves nothing behind.
class PieceFile {
public:
    explicit PieceFile(const QString &path) : m_file(path), m_path(path)
    {
        // The target is made the owner's first: the file written beside it
        // then takes its permissions from its first byte. A target made for
        // this goes again when nothing is committed.
        m_created = !QFileInfo::exists(path);
        // Unbuffered: each piece goes straight to the file, and a write the
        // disk does not take whole is seen here (a failure of the device's
        // own buffer, flushed at commit(), would pass unseen).
        m_ok = platform::makePrivateFile(path) && m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
               m_file.setPermissions(OwnerOnly);
        m_text.reserve(Piece + Piece / 8);
    }
    ~PieceFile()
    {
        if (m_created && !m_committed)
            QFile::remove(m_path);
    }
    PieceFile(const PieceFile &) = delete;
    PieceFile &operator=(const PieceFile &) = delete;
    QString &text() { return m_text; }
    void writeBytes(const QByteArray &bytes) { m_ok = m_ok && flush() && m_file.write(bytes) == bytes.size(); }
    // Writes the piece when it is full.
    bool next() { return m_text.size() < Piece ? m_ok : flush(); }
    bool commit()
    {
        m_committed = flush() && m_file.commit();
        return m_committed;
    }

private:
    static constexpr qsizetype Piece = 1 << 19; // characters
    bool flush()
    {
        if (m_ok && !m_text.isEmpty()) {
            const QByteArray bytes = m_text.toUtf8();
            m_ok = m_file.write(bytes) == bytes.size();
        }
        m_text.resize(0);
        return m_ok;
    }
    QSaveFile m_file;
    QString m_path;
    QString m_text;
    bool m_ok = false;
    bool m_created = false;
    bool m_committed = false;
};

SaveResult writeDelimited(const Grid &grid, const QString &path, QChar separator, bool withHeadings, const SaveStep &step)
{
    PieceFile file(path);
    file.writeBytes(QByteArray("\xEF\xBB\xBF"));
    QString &out = file.text();
    const std::vector<int> columns = exportedColumns(grid);
    if (withHeadings) {
        const QStringList h = headings(grid);
        for (qsizetype c = 0; c < h.size(); ++c) {
            if (c > 0)
                out += separator;
            appendField(out, h[c], separator);
        }
        out += QStringLiteral("\r\n");
    }
    const int rows = grid.rowCount();
    SaveSteps steps(step, 0, 99, rows);
    for (int r = 1; r <= rows; ++r) {
        grid.prefetchRow(r + ReadAhead);
        for (size_t k = 0; k < columns.size(); ++k) {
            if (k > 0)
                out += separator;
            appendCell(out, grid, r, columns[k], separator);
        }
        out += QStringLiteral("\r\n");
        if (!file.next())
            return SaveResult::Failed;
        if (!steps.at(r))
            return SaveResult::Cancelled;
    }
    return file.commit() ? SaveResult::Written : SaveResult::Failed;
}

// Text for an HTML page: markup characters escaped, and none of the
// characters an HTML parser reports as errors (even as a character
// reference). Control characters other than tab and line breaks are shown
// as their control pictures (U+0001 as U+2401, DEL as U+2421); other
// controls (U+0080-U+009F), noncharacters and unpaired surrogates are left out.
QString htmlText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t u = QChar::surrogateToUcs4(c, text[i + 1].unicode());
            if ((u & 0xFFFE) != 0xFFFE) {
                out += text[i];
                out += text[i + 1];
            }
            ++i;
        } else if (QChar::isSurrogate(c) || (c >= 0x80 && c <= 0x9F) || (c >= 0xFDD0 && c <= 0xFDEF) ||
                   (c & 0xFFFE) == 0xFFFE) {
            continue;
        } else if (c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r') {
            out += QChar(c);
        } else if (c < 0x20) {
            out += QChar(char16_t(0x2400 + c));
        } else if (c == 0x7F) {
            out += QChar(char16_t(0x2421));
        } else if (c == u'<') {
            out += QLatin1String("&lt;");
        } else if (c == u'>') {
            out += QLatin1String("&gt;");
        } else if (c == u'&') {
            out += QLatin1String("&amp;");
        } else if (c == u'"') {
            out += QLatin1String("&quot;");
        } else {
            out += QChar(c);
        }
    }
    return out;
}

SaveResult writeHtml(const Grid &grid, const QString &path, const SaveStep &step)
{
    PieceFile file(path);
    QString &out = file.text();
    const QString title = htmlText(grid.def().title.isEmpty() ? grid.def().name : grid.def().title);
    out += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>\n"
                          "<body>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<tr>")
               .arg(title);
    for (const QString &h : headings(grid))
        out += QStringLiteral("<th>") + htmlText(h) + QStringLiteral("</th>");
    out += QStringLiteral("</tr>\n");
    const std::vector<int> columns = exportedColumns(grid);
    const int rows = grid.rowCount();
    SaveSteps steps(step, 0, 99, rows);
    for (int r = 1; r <= rows; ++r) {
        grid.prefetchRow(r + ReadAhead);
        out += QStringLiteral("<tr>");
        for (const int c : columns) {
            const bool number = grid.def().columns[size_t(c)].isNumber();
            out += number ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>");
            const QString *text = grid.storedText(r, c);
            out += htmlText(text ? *text : cellText(grid, r, c));
            out += QStringLiteral("</td>");
        }
        out += QStringLiteral("</tr>\n");
        if (!file.next())
            return SaveResult::Failed;
        if (!steps.at(r))
            return SaveResult::Cancelled;
    }
    out += QStringLiteral("</table>\n</body></html>\n");
    return file.commit() ? SaveResult::Written : SaveResult::Failed;
}

// An Excel cell holds at most this many characters.
constexpr qsizetype MaxXlsxText = 32767;

// Whole numbers up to 2^53 are exact as floating point.
constexpr qint64 MaxExactWhole = qint64(1) << 53;

// The text the workbook library writes for a number (it prints "%.16G").
QByteArray xlsxNumberText(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.16G", value);
    return text;
}

// A whole number or decimal is written as a number when the number the
// workbook holds reads back as exactly this value; otherwise as its text.
std::optional<double> exactNumber(const Value &v)
{
    if (v.type() == Type::Integer) {
        const qint64 i = v.toInteger();
        if (i > MaxExactWhole || i < -MaxExactWhole)
            return std::nullopt;
        return double(i);
    }
    const db::Decimal d = v.toDecimal();
    const double r = v.toReal();
    const auto back = db::Decimal::parse(QString::fromLatin1(xlsxNumberText(r)));
    if (!back || *back != d)
        return std::nullopt;
    return r;
}

// A text as a workbook cell holds it, in UTF-8. XML cannot carry control
// characters other than tab and line feed, the noncharacters U+FFFE and
// U+FFFF or a surrogate without its pair: each is written as the format's
// escape "_xHHHH_" (its UTF-16 code unit), as spreadsheet programs write a
// carriage return ("_x000D_"). An underscore that would begin such an escape
// on reading (one before "xHHHH" and an underscore or an escape) is itself
// written escaped ("_x005F_"), so that the text reads back as written.
QByteArray xlsxText(const QString &text)
{
    const qsizetype n = text.size();
    // Whether the character at `i` is written as an escape.
    auto escaped = [&](qsizetype i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c))
            return !(i + 1 < n && text[i + 1].isLowSurrogate());
        if (QChar::isLowSurrogate(c))
            return !(i > 0 && text[i - 1].isHighSurrogate());
        return (c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE || c == 0xFFFF;
    };
    auto isHex = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
    };
    bool plain = true;
    for (qsizetype i = 0; i < n && plain; ++i)
        plain = text[i] != u'_' && !escaped(i);
    if (plain)
        return text.toUtf8();
    QString out;
    out.reserve(n + 16);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (escaped(i)) {
            out += QLatin1String("_x") + QStringLiteral("%1").arg(int(c), 4, 16, QLatin1Char('0')).toUpper() + u'_';
        } else if (c == u'_' && i + 6 < n && text[i + 1] == u'x' && isHex(text[i + 2]) && isHex(text[i + 3]) &&
                   isHex(text[i + 4]) && isHex(text[i + 5]) && (text[i + 6] == u'_' || escaped(i + 6))) {
            out += QLatin1String("_x005F_");
        } else {
            out += QChar(c);
        }
    }
    return out.toUtf8();
}

// The serial number of a date in the workbook's calendar (1900-01-01 is 1;
// the calendar counts a 29 February 1900, so that 1900-03-01 is 61); none
// before 1900-01-01, which the calendar does not reach.
std::optional<double> xlsxSerial(const QDateTime &when)
{
    const QDate first(1900, 1, 1);
    const QDate date = when.date();
    if (!date.isValid() || date < first)
        return std::nullopt;
    qint64 days = first.daysTo(date) + 1;
    if (date >= QDate(1900, 3, 1))
        ++days;
    const QTime t = when.time();
    const int seconds = t.hour() * 3600 + t.minute() * 60 + t.second();
    return double(days) + (seconds + t.msec() / 1000.0) / 86400.0;
}

QString columnTitle(const Grid &grid, int column)
{
    return heading(grid.def().columns[size_t(column)]);
}

// What a workbook cannot hold, named by row and column; empty when all fits.
QString xlsxRefusal(const Grid &grid)
{
    const auto &cols = grid.def().columns;
    for (int r = 1; r <= grid.rowCount(); ++r) {
        grid.prefetchRow(r + ReadAhead);
        for (size_t c = 0; c < cols.size(); ++c) {
            if (!exportsColumn(grid, int(c)))
                continue;
            if (cols[c].type == ColumnType::String) {
                const QString *text = grid.storedText(r, int(c));
                const qsizetype n = text ? text->size() : grid.item(r, int(c)).stringRef().size();
                if (n > MaxXlsxText)
                    return QStringLiteral("第 %1 行“%2”列的文本有 %3 个字符，超过 Excel 单元格最多 %4 个字符的限制，"
                                          "文件没有保存。\n请另存为 CSV 文件。")
                        .arg(r)
                        .arg(columnTitle(grid, int(c)))
                        .arg(n)
                        .arg(MaxXlsxText);
            } else if (cols[c].type == ColumnType::Real) {
                const Value v = grid.item(r, int(c));
                if (!v.isNull() && !std::isfinite(v.toReal()))
                    return QStringLiteral("第 %1 行“%2”列的数值“%3”不是有限的数，Excel 工作簿不能保存，文件没有保存。")
                        .arg(r)
                        .arg(columnTitle(grid, int(c)), v.toString());
            }
        }
    }
    return {};
}

// Whether the workbook at `file` came out whole: every part of its package
// reads back with its checksum, and the sheet ends as a sheet does, its last
// row the one written last (`lastRow`, counted from 1; 0 for none). The
// library does not report every write that failed, of its working files and
// of the package: a disk that filled up would leave a workbook with rows
// missing, or one that no program opens.
bool workbookWhole(const QString &file, unsigned lastRow)
{
    unzFile zip = unzOpen64(QFile::encodeName(file).constData());
    if (!zip)
        return false;
    static const QByteArray rowTag = QByteArrayLiteral("<row r=\"");
    bool ok = unzGoToFirstFile(zip) == UNZ_OK, sheetSeen = false;
    unsigned lastSeen = 0;
    std::vector<char> buffer(1 << 16);
    while (ok) {
        char name[64] = {};
        unz_file_info64 info{};
        ok = unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) == UNZ_OK &&
             unzOpenCurrentFile(zip) == UNZ_OK;
        const bool sheet = ok && qstrcmp(name, "xl/worksheets/sheet1.xml") == 0;
        sheetSeen = sheetSeen || sheet;
        // The end of what was read so far, kept across reads so that a tag
        // split between two of them is still found.
        QByteArray tail;
        int n = 0;
        while (ok && (n = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()))) > 0) {
            if (!sheet)
                continue;
            tail.append(buffer.data(), n);
            for (qsizetype at = tail.indexOf(rowTag); at >= 0; at = tail.indexOf(rowTag, at + 1)) {
                const qsizetype from = at + rowTag.size(), quote = tail.indexOf('"', from);
                if (quote > from)
                    lastSeen = tail.mid(from, quote - from).toUInt();
            }
            tail = tail.right(32);
        }
        ok = ok && n == 0 && unzCloseCurrentFile(zip) == UNZ_OK && (!sheet || tail.trimmed().endsWith("</worksheet>"));
        if (ok) {
            const int next = unzGoToNextFile(zip);
            if (next == UNZ_END_OF_LIST_OF_FILE)
                break;
            ok = next == UNZ_OK;
        }
    }
    unzClose(zip);
    return ok && sheetSeen && lastSeen == lastRow;
}

SaveResult writeXlsx(const Grid &grid, const QString &path, bool withHeadings, QString *error, const SaveStep &step)
{
    const XlsxApi *x = XlsxApi::get();
    if (!x)
        return SaveResult::Failed;
    // Everything is checked before the file is begun.
    if (const QString refusal = xlsxRefusal(grid); !refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return SaveResult::Failed;
    }
    // libxlsxwriter writes its own file: write next to the target, then move.
    // The rows go out in order, each written to the sheet's file once the
    // next one begins, so that the workbook never holds the whole sheet in
    // memory; its working files go beside the target too.
    const QString temp = path + QStringLiteral(".part");
    QFile::remove(temp);
    if (!platform::createPrivateFile(temp)) // the library writes into it, keeping its permissions
        return SaveResult::Failed;
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char *>(folder.constData());
    options.use_zip64 = LXW_TRUE;
    lxw_workbook *book = x->workbook_new_opt(QFile::encodeName(temp).constData(), &options);
    if (!book)
        return SaveResult::Failed;
    lxw_worksheet *sheet = x->workbook_add_worksheet(book, nullptr);
    lxw_format *bold = x->workbook_add_format(book);
    x->format_set_bold(bold);
    lxw_format *dateFormat = x->workbook_add_format(book);
    x->format_set_num_format(dateFormat, "yyyy-mm-dd");
    lxw_format *dateTimeFormat = x->workbook_add_format(book);
    x->format_set_num_format(dateTimeFormat, "yyyy-mm-dd hh:mm:ss");
    const auto &cols = grid.def().columns;
    std::vector<lxw_format *> decimalFormats(cols.size(), nullptr);
    for (size_t c = 0; c < cols.size(); ++c) {
        if (cols[c].type == ColumnType::Decimal && cols[c].places > 0) {
            decimalFormats[c] = x->workbook_add_format(book);
            const QByteArray f = "0." + QByteArray(cols[c].places, '0');
            x->format_set_num_format(decimalFormats[c], f.constData());
        }
    }
    const std::vector<int> columns = exportedColumns(grid);
    lxw_row_t row = 0;
    bool ok = true;
    unsigned lastRow = 0; // the last row with a cell, counted from 1
    if (withHeadings) {
        const QStringList h = headings(grid);
        for (qsizetype c = 0; c < h.size(); ++c) {
            ok = ok && x->worksheet_write_string(sheet, row, lxw_col_t(c), xlsxText(h[c]).constData(), bold) == LXW_NO_ERROR;
            x->worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::max<double>(8, h[c].size() * 2.2), nullptr);
            lastRow = 1; // with its format, even an empty heading makes a cell
        }
        ++row;
    }
    // The rows go into the sheet's own file as they are written; closing the
    // workbook packs it, the last tenth of the work.
    const int rows = grid.rowCount();
    SaveSteps steps(step, 0, 90, rows);
    for (int r = 1; r <= rows && ok && steps.at(r - 1); ++r, ++row) {
        grid.prefetchRow(r + ReadAhead);
        for (size_t k = 0; k < columns.size() && ok; ++k) {
            const size_t c = size_t(columns[k]);
            const auto col = lxw_col_t(k); // the sheet's column
            // Texts are read in place, NULL writing no cell.
            if (const QString *text = grid.storedText(r, int(c))) {
                if (!text->isNull()) {
                    const QByteArray bytes = xlsxText(*text);
                    ok = x->worksheet_write_string(sheet, row, col, bytes.constData(), nullptr) == LXW_NO_ERROR;
                    if (!bytes.isEmpty()) // an empty text makes no cell
                        lastRow = row + 1;
                }
                continue;
            }
            const Value v = grid.item(r, int(c));
            if (v.isNull())
                continue;
            lastRow = row + 1;
            lxw_error e = LXW_NO_ERROR;
            switch (cols[c].type) {
            case ColumnType::Long:
            case ColumnType::Decimal:
                if (const auto number = exactNumber(v))
                    e = x->worksheet_write_number(sheet, row, col, *number, decimalFormats[c]);
                else // beyond what a floating-point number holds exactly: the digits as text
                    e = x->worksheet_write_string(sheet, row, col, cellText(grid, r, int(c)).toLatin1().constData(),
                                                  nullptr);
                break;
            case ColumnType::Real:
                e = x->worksheet_write_number(sheet, row, col, v.toReal(), decimalFormats[c]);
                break;
            case ColumnType::Date:
            case ColumnType::DateTime:
                // A date before the calendar's first day is written as its text.
                if (const auto serial = xlsxSerial(v.toDateTime()))
                    e = x->worksheet_write_number(sheet, row, col, *serial,
                                                  cols[c].type == ColumnType::Date ? dateFormat : dateTimeFormat);
                else
                    e = x->worksheet_write_string(sheet, row, col, cellText(grid, r, int(c)).toUtf8().constData(),
                                                  nullptr);
                break;
            case ColumnType::String:
                e = x->worksheet_write_string(sheet, row, col, xlsxText(v.stringRef()).constData(), nullptr);
                break;
            }
            ok = e == LXW_NO_ERROR;
        }
    }
    const bool cancelled = steps.cancelled();
    ok = x->workbook_close(book) == LXW_NO_ERROR && ok && !cancelled && workbookWhole(temp, lastRow);
    if (ok) {
        QFile::remove(path);
        ok = QFile::rename(temp, path);
    }
    if (!ok)
        QFile::remove(temp);
    return cancelled ? SaveResult::Cancelled : ok ? SaveResult::Written : SaveResult::Failed;
}

struct FormatInfo {
    SaveFormat format;
    const char *filter;
};

const FormatInfo formats[] = {
    {SaveFormat::Excel, "Excel 工作簿 (*.xlsx)"},
    {SaveFormat::ExcelNoHeadings, "Excel 工作簿，不含标题行 (*.xlsx)"},
    {SaveFormat::Csv, "CSV 逗号分隔文件 (*.csv)"},
    {SaveFormat::CsvNoHeadings, "CSV 逗号分隔文件，不含标题行 (*.csv)"},
    {SaveFormat::Text, "文本文件，制表符分隔 (*.txt)"},
    {SaveFormat::TextWithHeadings, "文本文件，制表符分隔，含标题行 (*.txt)"},
    {SaveFormat::Dbf, "dBase 数据库文件 (*.dbf)"},
    {SaveFormat::Html, "网页文件 (*.html)"},
};

QString suffixOf(SaveFormat f)
{
    switch (f) {
    case SaveFormat::Excel:
    case SaveFormat::ExcelNoHeadings:
        return QStringLiteral("xlsx");
    case SaveFormat::Csv:
    case SaveFormat::CsvNoHeadings:
        return QStringLiteral("csv");
    case SaveFormat::Text:
    case SaveFormat::TextWithHeadings:
        return QStringLiteral("txt");
    case SaveFormat::Dbf:
        return QStringLiteral("dbf");
    case SaveFormat::Html:
        return QStringLiteral("html");
    }
    return {};
}

} // namespace

bool exportsColumn(const Grid &grid, int column)
{
    return !grid.def().exportsShownColumns || grid.def().columns[size_t(column)].isVisible;
}

SaveResult saveGrid(const Grid &grid, const QString &path, SaveFormat format, QString *error, const SaveStep &step)
{
    switch (format) {
    case SaveFormat::Excel:
        return writeXlsx(grid, path, true, error, step);
    case SaveFormat::ExcelNoHeadings:
        return writeXlsx(grid, path, false, error, step);
    case SaveFormat::Csv:
        return writeDelimited(grid, path, u',', true, step);
    case SaveFormat::CsvNoHeadings:
        return writeDelimited(grid, path, u',', false, step);
    case SaveFormat::Text:
        return writeDelimited(grid, path, u'\t', false, step);
    case SaveFormat::TextWithHeadings:
        return writeDelimited(grid, path, u'\t', true, step);
    case SaveFormat::Dbf:
        return writeDbf(grid, path, error, step);
    case SaveFormat::Html:
        return writeHtml(grid, path, step);
    }
    return SaveResult::Failed;
}

bool saveGrid(const Grid &grid, const QString &path, SaveFormat format, QString *error)
{
    return saveGrid(grid, path, format, error, {}) == SaveResult::Written;
}

QStringList saveFilters()
{
    QStringList out;
    for (const auto &f : formats)
        out << QString::fromUtf8(f.filter);
    return out;
}

SaveFormat saveFormatFor(const QString &filter, const QString &path)
{
    for (const auto &f : formats)
        if (filter == QString::fromUtf8(f.filter))
            return f.format;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv"))
        return SaveFormat::Csv;
    if (suffix == QLatin1String("txt"))
        return SaveFormat::Text;
    if (suffix == QLatin1String("dbf"))
        return SaveFormat::Dbf;
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return SaveFormat::Html;
    return SaveFormat::Excel;
}

int saveGridAs(const Grid &grid, QWidget *parent)
{
    const platform::FileAnswer answer =
        platform::getSaveFileName(QStringLiteral("另存为"), saveFilters().join(QStringLiteral(";;")), {}, parent);
    if (answer.path.isEmpty())
        return 0;
    const SaveFormat format = saveFormatFor(answer.selectedFilter, answer.path);
    QString path = answer.path;
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + suffixOf(format);
    QString error;
    platform::Progress progress(messageTitle(),
                                QStringLiteral("正在把 %1 行保存到文件“%2”……").arg(grid.rowCount()).arg(QFileInfo(path).fileName()),
                                parent);
    const SaveResult saved = saveGrid(grid, path, format, &error, [&progress](int percent) { return progress.step(percent); });
    progress.finish();
    if (saved == SaveResult::Cancelled)
        return 0;
    if (saved != SaveResult::Written) {
        platform::messageBox(messageTitle(), error.isEmpty() ? QStringLiteral("文件保存失败：%1").arg(path) : error,
                             platform::Icon::StopSign, platform::Buttons::Ok, 1, parent);
        return -1;
    }
    return 1;
}

} // namespace dw
