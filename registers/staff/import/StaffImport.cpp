#include "registers/staff/import/StaffImport.h"

#include "platform/formats/TableReaders.h"

#include "core/text/AccountPhone.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <new>

namespace registers {

namespace {

using formats::ReadOutcome;
using formats::ReadStatus;
using formats::RowSink;

// The text without the blanks (U+0020) it ends in: trailing blanks carry no
// meaning in a register whose texts compare without them, and fixed-width
// fields pad with them. Other white space (tabs, line breaks, ideographic
// spaces) is text as written.
QString trimmedEnd(QString &&s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == u' ')
        --n;
    if (n < s.size())
        s.truncate(n);
    return std::move(s);
}

// Nothing but white space (what trimmed() would leave empty), without a copy.
bool isBlank(const QString &s)
{
    for (const QChar c : s)
        if (!c.isSpace())
            return false;
    return true;
}

// The most rows room is made for ahead (beyond it the rows grow as they come).
constexpr size_t MaxRowsGuess = 4'000'000;

// A character of a text that no staff data holds: a control character
// other than tab and line breaks (NUL among them, which would cut the text
// short in storage), a decoder's replacement character, a noncharacter
// (U+FDD0-U+FDEF and the last two of every plane: one database keeps them,
// the other gives back U+FFFD) or half of a surrogate pair.
struct Forbidden {
    enum Kind { None, Control, Replacement, Noncharacter, Surrogate } kind = None;
    qsizetype position = 0; // in characters, from 1
    char32_t code = 0;
};

Forbidden forbiddenCharacter(const QString &s)
{
    const char16_t *d = reinterpret_cast<const char16_t *>(s.constData());
    const qsizetype n = s.size();
    qsizetype position = 0;
    for (qsizetype i = 0; i < n; ++i) {
        ++position;
        char32_t c = d[i];
        // Printable ASCII and the basic plane up to the surrogates (Chinese
        // among them) hold none of them.
        if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0xD800))
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(d[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), d[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            return {Forbidden::Surrogate, position, c};
        }
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7F && c <= 0x9F))
            return {Forbidden::Control, position, c};
        if (c == 0xFFFD)
            return {Forbidden::Replacement, position, c};
        if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
            return {Forbidden::Noncharacter, position, c};
    }
    return {};
}

QString forbiddenText(const Forbidden &f)
{
    const QString code = QStringLiteral("U+") + QStringLiteral("%1").arg(uint(f.code), 4, 16, QLatin1Char('0')).toUpper();
    switch (f.kind) {
    case Forbidden::Replacement:
        return QStringLiteral("含有替换字符（U+FFFD），文件的内容在转换编码时已经损坏");
    case Forbidden::Control:
        return QStringLiteral("第%1个字符是控制字符（%2），请删除后再导入").arg(f.position).arg(code);
    case Forbidden::Noncharacter:
        return QStringLiteral("第%1个字符是Unicode非字符（%2），不能保存，请删除后再导入").arg(f.position).arg(code);
    case Forbidden::Surrogate:
        return QStringLiteral("第%1个字符是不成对的代理项（%2），不是完整的字符，请删除后再导入").arg(f.position).arg(code);
    case Forbidden::None:
        break;
    }
    return {};
}

// The characters of a text: a character beyond the basic plane (𠮷) is one,
// as the column's width counts it.
qsizetype characters(const QString &s)
{
    qsizetype n = s.size();
    for (const QChar c : s)
        if (c.isLowSurrogate())
            --n;
    return n;
}

bool isWholeNumber(const QString &s)
{
    bool ok = false;
    const qint64 v = s.toLongLong(&ok);
    return ok && v >= 0 && v <= 2147483647 && !s.startsWith(u'+');
}

// The rule typing applies to a column as well (accounts, phones), or none.
using TypedRule = std::optional<QString> (*)(const QString &, QString *);
TypedRule typedRule(int column)
{
    const QLatin1StringView name(staffColumns()[size_t(column)].name);
    if (name == QLatin1StringView("yhzh"))
        return core::takeAccount;
    if (name == QLatin1StringView("jtdh"))
        return core::takePhone;
    return nullptr;
}

// A heading as the register's headings are compared: without white space
// (the grid's two-line headings are written with a blank or a line break
// where the line ends), full-width brackets as ASCII ones.
QString headingKey(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        if (c.isSpace())
            continue;
        out += c == u'（' ? QChar(u'(') : c == u'）' ? QChar(u')') : c;
    }
    return out;
}

// Words clerks head a column with besides the register's own, each of one
// meaning only (a word that could name two columns, such as 开户银行 or
// 岗位, is not among them): the column is taken by what the word means, wherever it
// stands.
struct OwnWord {
    const char *word;
    int column;
};
constexpr OwnWord OwnWords[] = {
    {"序号", 0},         {"人员编号", 0},     {"名字", 1},           {"人员姓名", 1},
    {"性别代码", 2},     {"身份证", 3},       {"身份证号码", 3},     {"公民身份号码", 3},
    {"身份证件号码", 3}, {"开户支行", 5},     {"银行卡号", 6},       {"银行帐号", 6},
    {"工作单位代码", 7}, {"单位代码", 7},     {"学校(单位)代码", 7}, {"手机", 8},
    {"手机号", 8},       {"联系电话", 8},     {"电话", 8},           {"电话号码", 8},
    {"可聘岗位一", 10},  {"可聘岗位二", 11},
    // The short headings of the usual staff templates.
    {"开户行", 4},       {"支行", 5},         {"聘为", 9},           {"岗位1", 10},
    {"岗位2", 11},       {"面试", 12},         {"单位", 7},
};

// The register's column a heading names, by the register's own words or a
// word of the same meaning, or -1.
int headingColumn(const QString &cell)
{
    const QString key = headingKey(cell);
    const auto &columns = staffColumns();
    for (int c = 0; c < StaffColumnCount; ++c)
        if (key == QString::fromUtf8(columns[size_t(c)].header))
            return c;
    for (const OwnWord &w : OwnWords)
        if (key == QString::fromUtf8(w.word))
            return w.column;
    return -1;
}

// A cell no heading holds: digits (a staff number, an ID-card number with
// its final X, an account or phone with separators, a date or time).
bool looksLikeData(const QString &cell)
{
    const QString t = cell.trimmed();
    if (t.isEmpty() || !t.at(0).isDigit())
        return false;
    for (const QChar c : t)
        if (!(c.isDigit() || c == u'X' || c == u'x' || c == u'-' || c == u'/' || c == u'.' || c == u':' || c == u' '))
            return false;
    return true;
}

// The register's headings in its column order, for messages.
QString headingList()
{
    QStringList out;
    for (const StaffColumn &c : staffColumns())
        out << QString::fromUtf8(c.header);
    return out.join(QStringLiteral("、"));
}

// The fields of a line as a message quotes them (long ones cut short).
QString fieldsQuoted(const QStringList &cells)
{
    constexpr qsizetype MaxShown = 20;
    constexpr qsizetype MaxChars = 12;
    QStringList out;
    for (qsizetype i = 0; i < cells.size() && i < MaxShown; ++i) {
        QString cell = cells.at(i);
        cell.replace(u'\r', u' ').replace(u'\n', u' ');
        if (cell.size() > MaxChars)
            cell = cell.left(MaxChars) + QStringLiteral("…");
        out << QStringLiteral("“%1”").arg(cell);
    }
    if (cells.size() > MaxShown)
        out << QStringLiteral("……");
    return out.join(QStringLiteral("、"));
}

// What the first row of a sheet or text holds.
struct FirstRow {
    enum Kind { Data, Headings, Refused } kind = Data;
    // With headings in another order than the register's: the register's
    // column each column of the file fills (-1: none, the heading is empty).
    std::vector<int> columns;
    QString problem; // Refused: why, naming the column
};

FirstRow firstRow(const QStringList &cells)
{
    FirstRow out;
    std::vector<int> found(size_t(cells.size()), -1);
    std::array<int, StaffColumnCount> seenAt;
    seenAt.fill(-1);
    int known = 0;
    int unknown = -1; // the first cell that is no heading
    bool data = false; // a cell that only data holds
    bool inPlace = true;
    int twiceAt = -1, twiceFirst = -1;
    for (int i = 0; i < int(cells.size()); ++i) {
        if (isBlank(cells.at(i)))
            continue;
        const int c = headingColumn(cells.at(i));
        if (c < 0) {
            if (unknown < 0)
                unknown = i;
            data = data || looksLikeData(cells.at(i));
            continue;
        }
        if (seenAt[size_t(c)] >= 0) {
            if (twiceAt < 0) {
                twiceAt = i;
                twiceFirst = seenAt[size_t(c)];
            }
            continue;
        }
        seenAt[size_t(c)] = i;
        found[size_t(i)] = c;
        inPlace = inPlace && c == i;
        ++known;
    }
    // A row is headings only when each of its cells is one: a person may be
    // named 姓名 or keep 备注 as a remark, but no heading row holds a
    // staff number, an ID-card number or a date.
    if (known == 0 || data)
        return out; // a person, in the register's column order
    if (unknown >= 0) {
        out.kind = FirstRow::Refused;
        out.problem = QStringLiteral("第1行第%1列的标题“%2”不是人员名册的列标题；"
                                     "第1行应是人员名册的列标题（%3），或是一个人员")
                          .arg(unknown + 1)
                          .arg(cells.at(unknown).trimmed(), headingList());
        return out;
    }
    if (twiceAt >= 0) {
        out.kind = FirstRow::Refused;
        out.problem = QStringLiteral("第1行第%1列和第%2列的标题都是“%3”，每个标题只能有一列")
                          .arg(twiceFirst + 1)
                          .arg(twiceAt + 1)
                          .arg(QString::fromUtf8(staffColumns()[size_t(headingColumn(cells.at(twiceAt)))].header));
        return out;
    }
    out.kind = FirstRow::Headings;
    if (!inPlace)
        out.columns = std::move(found);
    return out;
}

// One import of a staff file: the rows read, checked one by one as the
// reader hands them on, and what the import tells at its end.
class StaffFileImport {
public:
    StaffFileImport(ImportFormat format, const ImportScope &scope, const std::function<bool(int percent)> &progress)
        : m_format(format), m_excel(format == ImportFormat::Xls || format == ImportFormat::Xlsx), m_scope(scope),
          m_progress(progress)
    {
        for (int c = 0; c < StaffColumnCount; ++c) {
            m_fileColumn[size_t(c)] = c;
            m_rules[size_t(c)] = typedRule(c); // looked up once for the rows
        }
    }

    StaffImportResult run(const QString &path)
    {
        RowSink sink;
        sink.row = [this](qint64 line, QStringList &cells) { return row(line, cells); };
        sink.progress = [this](qint64 done, qint64 total) { return progressed(done, total); };
        ReadOutcome outcome;
        try {
            outcome = read(path, sink);
        } catch (const std::bad_alloc &) {
            m_rows = {};
            outcome = {ReadStatus::Failed, QStringLiteral("内存不足，文件太大")};
        }
        return finish(QFileInfo(path).fileName(), outcome);
    }

private:
    ReadOutcome read(const QString &path, const RowSink &sink) const
    {
        switch (m_format) {
        case ImportFormat::Xls:
            return formats::readXls(path, sink);
        case ImportFormat::Xlsx:
            return formats::readXlsx(path, sink);
        case ImportFormat::Text:
            return formats::readTabText(path, sink);
        case ImportFormat::Dbf:
            return formats::readDbf(path, sink);
        case ImportFormat::None:
            break;
        }
        return {};
    }

    StaffImportResult finish(const QString &file, const ReadOutcome &outcome)
    {
        const QString nothing = QStringLiteral("，没有导入任何人员。");
        if (outcome.status == ReadStatus::Failed) {
            m_result.status = StaffImportResult::Refused;
            const QString why = outcome.column < 0 ? outcome.error
                                                   : (outcome.sheet.isEmpty() ? QString() : QStringLiteral("工作表“%1”").arg(outcome.sheet)) +
                                                         filePlace(outcome.row, outcome.column) + outcome.cellProblem;
            m_result.message = QStringLiteral("无法读取文件“%1”：%2").arg(file, why) + nothing;
        } else if (m_cancelled) {
            m_result.status = StaffImportResult::Cancelled;
        } else if (outcome.status == ReadStatus::Stopped) {
            m_result.status = StaffImportResult::Refused;
            m_result.message = QStringLiteral("文件“%1”").arg(file) + m_problem + nothing;
        } else {
            m_result.status = StaffImportResult::Imported;
            m_result.rows = std::move(m_rows);
        }
        if (m_progress && m_result.status == StaffImportResult::Imported)
            m_progress(100);
        return std::move(m_result);
    }

    // Where a problem lies: "第3行" of a sheet or text, "第3条记录" of a table.
    QString place(qint64 line) const
    {
        return m_format == ImportFormat::Dbf ? QStringLiteral("第%1条记录").arg(line) : QStringLiteral("第%1行").arg(line);
    }
    // A cell of the file by its place, with the heading of the register's
    // column it fills: "第3行第14列（备注）".
    QString filePlace(qint64 line, int column) const
    {
        const int c = !m_byHeading.empty() ? (column < int(m_byHeading.size()) ? m_byHeading[size_t(column)] : -1)
                                           : (column < StaffColumnCount ? column : -1);
        const QString at = place(line) + QStringLiteral("第%1列").arg(column + 1);
        return c < 0 ? at : at + QStringLiteral("（%1）").arg(QString::fromUtf8(staffColumns()[size_t(c)].header));
    }
    QString cellPlace(qint64 line, int column) const { return filePlace(line, m_fileColumn[size_t(column)]); }
    QString countProblem(qint64 line, const QStringList &cells, qsizetype wanted) const
    {
        return place(line) + QStringLiteral("有%1列，应为%2列（%3）；这一行的各列是：%4")
                                 .arg(cells.size())
                                 .arg(wanted)
                                 .arg(headingList(), fieldsQuoted(cells));
    }
    bool refuse(const QString &why)
    {
        m_problem = why;
        return false;
    }

    // One row of the file; false when it refuses the file.
    bool row(qint64 line, QStringList &cells)
    {
        ++m_result.rowsRead;
        if (m_format == ImportFormat::Dbf && cells.size() != StaffColumnCount)
            return refuse(QStringLiteral("有%1个字段，应为%2个（%3）").arg(cells.size()).arg(StaffColumnCount).arg(headingList()));
        // The first row of a sheet or text: the register's headings, or a
        // person.
        if (m_format != ImportFormat::Dbf && line == 1) {
            FirstRow first = firstRow(cells);
            if (first.kind == FirstRow::Refused)
                return refuse(first.problem);
            if (first.kind == FirstRow::Headings) {
                takeHeadings(cells, std::move(first.columns));
                return true;
            }
        }
        if (std::all_of(cells.cbegin(), cells.cend(), isBlank)) {
            ++m_result.emptyRows;
            return true;
        }
        if (!inRegisterOrder(line, cells))
            return false;
        for (int c = 0; c < StaffColumnCount && c < cells.size(); ++c) {
            const Forbidden f = forbiddenCharacter(cells.at(c));
            if (f.kind != Forbidden::None)
                return refuse(cellPlace(line, c) + forbiddenText(f));
        }
        StaffImportRow person;
        if (!takeCells(line, cells, &person) || !unitAllowed(line, person))
            return false;
        m_rows.push_back(std::move(person));
        return true;
    }

    void takeHeadings(const QStringList &cells, std::vector<int> columns)
    {
        ++m_result.headingRows;
        m_headingFields = cells.size();
        m_byHeading = std::move(columns);
        for (int i = 0; i < int(m_byHeading.size()); ++i)
            if (m_byHeading[size_t(i)] >= 0)
                m_fileColumn[size_t(m_byHeading[size_t(i)])] = i;
    }

    // The cells put in the register's column order, as many as it has;
    // false when the row holds another number of them.
    bool inRegisterOrder(qint64 line, QStringList &cells)
    {
        // The remark, the last column, may be left off a line of text:
        // written without the tab before an empty last field (as
        // spreadsheet programs write text), the line is one field short.
        const int optionalLast = StaffColumnCount - 1;
        if (!m_byHeading.empty()) {
            // Headings in another order: each column to the register's
            // column it names.
            if (!m_excel && cells.size() != m_headingFields &&
                !(cells.size() + 1 == m_headingFields && m_byHeading.back() == optionalLast))
                return refuse(countProblem(line, cells, m_headingFields));
            QStringList ordered;
            for (int c = 0; c < StaffColumnCount; ++c)
                ordered << QString();
            for (int i = 0; i < int(cells.size()); ++i) {
                const int c = i < int(m_byHeading.size()) ? m_byHeading[size_t(i)] : -1;
                if (c >= 0)
                    ordered[c] = std::move(cells[i]);
                else if (!isBlank(cells.at(i)))
                    return refuse(place(line) + QStringLiteral("第%1列有数据，但第1行中这一列没有标题").arg(i + 1));
            }
            cells = std::move(ordered);
        } else if (m_excel) {
            for (qsizetype i = StaffColumnCount; i < cells.size(); ++i)
                if (!isBlank(cells.at(i)))
                    return refuse(place(line) +
                                  QStringLiteral("第%1列有数据，工作表应只有%2列").arg(i + 1).arg(StaffColumnCount));
        } else if (cells.size() != StaffColumnCount && cells.size() != optionalLast) {
            return refuse(countProblem(line, cells, StaffColumnCount));
        }
        return true;
    }

    // The cells as the register's values, each meeting its column's rules.
    bool takeCells(qint64 line, QStringList &cells, StaffImportRow *person)
    {
        const auto &columns = staffColumns();
        for (int c = 0; c < StaffColumnCount; ++c) {
            // (The reader's cells are taken: it makes them anew for each row.)
            QString value = c < cells.size() ? trimmedEnd(std::move(cells[c])) : QString();
            if (value.isEmpty())
                continue;
            if (value.size() > columns[c].width && !columns[c].number && characters(value) > columns[c].width)
                return refuse(cellPlace(line, c) + QStringLiteral("“%1”超过%2个字符").arg(value).arg(columns[c].width));
            if (columns[c].number && !isWholeNumber(value))
                return refuse(cellPlace(line, c) + QStringLiteral("“%1”不是整数").arg(value));
            if (const auto rule = m_rules[size_t(c)]) {
                QString refusal;
                const std::optional<QString> taken = rule(value, &refusal);
                if (!taken)
                    return refuse(cellPlace(line, c) + QStringLiteral("“%1”：").arg(value) + refusal);
                value = *taken;
            }
            person->cells[c] = std::move(value);
        }
        return true;
    }

    // The person's unit: the own unit for a work unit's user, and one of the
    // unit register's.
    bool unitAllowed(qint64 line, const StaffImportRow &person)
    {
        const QString &unit = person.cells[StaffUnitColumn];
        if (m_scope.ownUnitOnly && unit != m_scope.unitCode)
            return refuse(cellPlace(line, StaffUnitColumn) +
                          QStringLiteral("“%1”不是本单位（%2）的代码，只能导入本单位的人员").arg(unit, m_scope.unitCode));
        if (m_scope.unitCodes && !m_scope.unitCodes->contains(unit))
            return refuse(cellPlace(line, StaffUnitColumn) +
                          (unit.isEmpty() ? QStringLiteral("没有填写学校(单位)代码")
                                          : QStringLiteral("“%1”不是学校(单位)一览表中的代码，请先添加这个学校(单位)").arg(unit)));
        return true;
    }

    bool progressed(qint64 done, qint64 total)
    {
        // Once the first rows are in, the rows of the whole file are guessed
        // from how far into it they reach, and room is made for them at once:
        // the rows are not copied over and over as they grow.
        if (!m_sized && !m_rows.empty() && done > 0 && total > done) {
            m_sized = true;
            const double guess = double(m_rows.size()) * double(total) / double(done) * 1.1;
            m_rows.reserve(size_t(std::min(guess, double(MaxRowsGuess))));
        }
        if (!m_progress)
            return true;
        const int percent = total > 0 ? int(std::min<qint64>(100, done * 100 / total)) : 0;
        if (percent != m_lastPercent) {
            m_lastPercent = percent;
            if (!m_progress(percent)) {
                m_cancelled = true;
                return false;
            }
        }
        return true;
    }

    const ImportFormat m_format;
    const bool m_excel;
    const ImportScope &m_scope;
    const std::function<bool(int percent)> &m_progress;
    StaffImportResult m_result;
    std::vector<StaffImportRow> m_rows;
    QString m_problem;
    // The column of the file each of the register's columns comes from (the
    // same but for a heading row in another order).
    std::array<int, StaffColumnCount> m_fileColumn{};
    // The heading row in another order: the register's column of each of
    // the file's; and how many fields a line of text then has.
    std::vector<int> m_byHeading;
    qsizetype m_headingFields = StaffColumnCount;
    std::array<TypedRule, StaffColumnCount> m_rules{};
    int m_lastPercent = -1;
    bool m_cancelled = false;
    bool m_sized = false;
};

} // namespace

ImportFormat importFormatOf(const QString &path)
{
    if (path.endsWith(QLatin1String(".xls")))
        return ImportFormat::Xls;
    if (path.endsWith(QLatin1String(".xlsx")))
        return ImportFormat::Xlsx;
    if (path.endsWith(QLatin1String(".txt")))
        return ImportFormat::Text;
    if (path.endsWith(QLatin1String(".dbf")))
        return ImportFormat::Dbf;
    return ImportFormat::None;
}

QVariant StaffImportRow::value(int column) const
{
    const QString &text = cells[column];
    if (text.isEmpty())
        return column == 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(QMetaType::fromType<QString>());
    if (staffColumns()[column].number)
        return text.toInt();
    return text;
}

QString importSummary(const QString &file, const StaffImportResult &result)
{
    const QString name = QFileInfo(file).fileName();
    const qint64 people = qint64(result.rows.size());
    QString read = QStringLiteral("从文件“%1”读取了%2行").arg(name).arg(result.rowsRead);
    QStringList besides;
    if (result.headingRows > 0)
        besides << QStringLiteral("标题行%1行").arg(result.headingRows);
    if (result.emptyRows > 0)
        besides << QStringLiteral("空行%1行").arg(result.emptyRows);
    if (!besides.isEmpty())
        read += QStringLiteral("（其中") + besides.join(QStringLiteral("、")) + QStringLiteral("）");
    if (result.status == StaffImportResult::Imported)
        return read + QStringLiteral("，导入了%1个人员，拒绝了0行。导入的人员按“保存”后才存入人员名册。").arg(people);
    return read + QStringLiteral("，导入了0个人员，整个文件被拒绝。");
}

StaffImportResult importStaffFile(const QString &path, const ImportScope &scope,
                                  const std::function<bool(int percent)> &progress)
{
    const ImportFormat format = importFormatOf(path);
    if (format == ImportFormat::None)
        return {};
    return StaffFileImport(format, scope, progress).run(path);
}

} // namespace registers
