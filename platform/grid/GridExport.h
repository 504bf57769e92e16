#pragma once
// Saving a grid's rows in view, in their current order, to a file: every
// column of the definition in its order (only those shown, when the
// definition asks for it), stored values (codes, not the texts a drop-down
// shows).
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>

class QWidget;

namespace dw {

class Grid;

enum class SaveFormat {
    Excel,              // .xlsx with a heading row
    ExcelNoHeadings,    // .xlsx
    Csv,                // .csv, UTF-8 with byte-order mark, with a heading row
    CsvNoHeadings,
    Text,               // .txt, tab-separated, UTF-8 with byte-order mark
    TextWithHeadings,
    Dbf,                // dBase III table, code page 936
    Html,
};

// Whether a save writes the grid's column (index from 0): every column, or
// the shown ones when the definition asks for that.
bool exportsColumn(const Grid &grid, int column);

// Reports the share of a save done (0 to 100); false cancels the save.
using SaveStep = std::function<bool(int percent)>;
enum class SaveResult { Written, Cancelled, Failed };

// Writes the file; false when it cannot be written, or when a value cannot
// be written in the format (then `error` says which, and nothing is written).
bool saveGrid(const Grid &grid, const QString &path, SaveFormat format, QString *error = nullptr);
// The same, reporting how far it is to `step`. The file is written beside
// the target and put in its place when complete: a save that fails or is
// cancelled leaves no file of its own, and a file that was at `path` stays
// as it was.
SaveResult saveGrid(const Grid &grid, const QString &path, SaveFormat format, QString *error, const SaveStep &step);

// The steps of one stage of a save: `done` of `total` units of work mapped
// onto the percents `from` to `to`, passed on only when the percent moves.
class SaveSteps {
public:
    SaveSteps(const SaveStep &step, int from, int to, qint64 total)
        : m_step(step), m_from(from), m_to(to), m_total(total > 0 ? total : 1)
    {
    }
    // False once the save is cancelled.
    bool at(qint64 done)
    {
        if (!m_step || m_cancelled)
            return !m_cancelled;
        const int percent = m_from + int((m_to - m_from) * std::min(done, m_total) / m_total);
        if (percent != m_last) {
            m_last = percent;
            m_cancelled = !m_step(percent);
        }
        return !m_cancelled;
    }
    bool cancelled() const { return m_cancelled; }

private:
    const SaveStep &m_step;
    int m_from, m_to;
    qint64 m_total;
    int m_last = -1;
    bool m_cancelled = false;
};

// The formats the save dialog offers, as dialog filter texts, in SaveFormat order.
QStringList saveFilters();
// The format a dialog filter text or, failing that, a file name stands for.
SaveFormat saveFormatFor(const QString &filter, const QString &path);

// Asks for the file and its format (FileDialogService) and writes it under
// the progress dialog, which can cancel it: 1 written, 0 cancelled (in the
// file dialog or during the save, no file written), -1 failed (a message
// says so).
int saveGridAs(const Grid &grid, QWidget *parent = nullptr);

} // namespace dw
