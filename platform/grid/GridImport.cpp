// Importing rows from tab-separated text and dBase tables: all rows or none.
#include "platform/grid/Grid.h"

#include "platform/formats/TableReaders.h"
#include "platform/formats/text/TextDecoding.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace dw {

namespace {
// A cell written between double quotes (as spreadsheets copy a cell holding
// a tab or a quote) loses its quotes; "" inside stands for one quote.
QString unquoted(const QString &cell)
{
    if (cell.size() >= 2 && cell.startsWith(u'"') && cell.endsWith(u'"')) {
        QString inner = cell.mid(1, cell.size() - 2);
        inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        return inner;
    }
    return cell;
}

// A dBase date field holds its day as yyyyMMdd; a date column takes it as
// yyyy-MM-dd.
void datesAsDays(std::vector<QString> &cells, const std::vector<ColumnDef> &columns)
{
    static const QRegularExpression day(QStringLiteral("^\\d{8}$"));
    for (size_t k = 0; k < cells.size() && k < columns.size(); ++k) {
        QString &cell = cells[k];
        if (columns[k].type == ColumnType::Date && day.match(cell).hasMatch())
            cell = cell.left(4) + u'-' + cell.mid(4, 2) + u'-' + cell.mid(6, 2);
    }
}
} // namespace

bool Grid::addRows(const std::vector<std::vector<QString>> &lines)
{
    const int n = int(m_def.columns.size());
    std::vector<std::vector<Value>> rows;
    rows.reserve(lines.size());
    for (const auto &cells : lines) {
        std::vector<Value> row;
        row.resize(size_t(n));
        for (size_t k = 0; k < cells.size(); ++k) {
            const QString &cell = cells[k];
            if (int(k) >= n) {
                if (!cell.trimmed().isEmpty())
                    return false; // more values than columns
                continue;
            }
            if (cell.isEmpty())
                continue; // NULL
            const ColumnDef &c = m_def.columns[k];
            if (c.type == ColumnType::String) {
                if (c.size > 0 && cell.size() > c.size)
                    return false;
                row[k] = Value::string(cell);
                continue;
            }
            auto v = coerce(int(k), Value::string(cell));
            if (!v || !sizeRefusal(0, Buffer::Primary, int(k), *v).isEmpty())
                return false; // not a plain number, or one its column cannot hold
            row[k] = *v;
        }
        rows.push_back(std::move(row));
    }
    const int first = appendRows(int(rows.size()), [&](int i, std::vector<Value> &values) { values = std::move(rows[size_t(i)]); });
    // A line of empty cells is still a new row to save.
    for (int r = first; first > 0 && r <= rowCount(); ++r)
        m_status[size_t(m_primary[size_t(r - 1)])] = RowStatus::NewModified;
    return true;
}

int Grid::importText(const QString &text, int startLine)
{
    std::vector<std::vector<QString>> lines;
    const QStringList all = text.split(u'\n');
    for (qsizetype i = std::max(startLine, 1) - 1; i < all.size(); ++i) {
        QString line = all[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        std::vector<QString> cells;
        for (const QString &cell : line.split(u'\t'))
            cells.push_back(unquoted(cell));
        lines.push_back(std::move(cells));
    }
    if (!addRows(lines))
        return -4;
    return int(lines.size());
}

int Grid::importFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("dbf")) {
        // Read as the staff import reads a table: strictly by its code page,
        // a character field with its leading blanks.
        std::vector<std::vector<QString>> lines;
        formats::RowSink sink;
        sink.row = [&](qint64, QStringList &cells) {
            lines.emplace_back(std::make_move_iterator(cells.begin()), std::make_move_iterator(cells.end()));
            datesAsDays(lines.back(), m_def.columns);
            return true;
        };
        if (formats::readDbf(path, sink).status != formats::ReadStatus::Done)
            return -5;
        if (!addRows(lines))
            return -4;
        return int(lines.size());
    }
    if (suffix == QLatin1String("txt")) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return -5;
        return importText(formats::decodeGuessed(f.readAll()), 1);
    }
    return -8;
}

} // namespace dw
