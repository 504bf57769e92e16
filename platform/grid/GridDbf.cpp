#include "platform/grid/GridDbf.h"
#include "platform/grid/Grid.h"
#include "platform/grid/TextCodec.h"

#include "cipher/Cipher.h"

#include "platform/Paths.h"

#include <QFile>
#include <QSet>
#include <cmath>
#include <shapefil.h>

namespace dw {

namespace {

constexpr int MaxWidth = 254;

struct Field {
    char type = 'C';
    int width = 1;
    int decimals = 0;
};

// dBase keeps a number as its text in a field of at most 20 characters.
constexpr int MaxNumberWidth = 20;
// How many rows ahead the writer asks for the texts it will read.
constexpr int ReadAhead = 8;

// The text of a number with `decimals` places; empty for a number no field
// can hold (infinite, not a number).
QByteArray numberText(const Value &v, int decimals)
{
    switch (v.type()) {
    case Type::Real:
        if (!std::isfinite(v.toReal()))
            return {};
        return QByteArray::number(v.toReal(), 'f', decimals);
    case Type::Integer: {
        // Whole numbers beyond the decimal range are written from the integer.
        QByteArray text = QByteArray::number(v.toInteger());
        if (decimals > 0)
            text += '.' + QByteArray(decimals, '0');
        return text;
    }
    default:
        return v.toDecimal().toString(decimals).toLatin1();
    }
}

QString textOf(const Value &v)
{
    return v.type() == Type::DateTime ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : v.toString();
}

QByteArray cellBytes(const Value &v, const Field &f)
{
    switch (f.type) {
    case 'N':
        return numberText(v, f.decimals).rightJustified(f.width, ' ');
    case 'D':
        return v.toDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    default:
        return cipher::toGbk(textOf(v)).value_or(QByteArray()); // checked to fit before writing
    }
}

// The first character of `text` that has no GBK form.
QString firstUnencodable(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        if (!cipher::toGbk(text.mid(i, n)))
            return text.mid(i, n);
        i += n - 1;
    }
    return {};
}

QString columnTitle(const ColumnDef &c)
{
    const QString h = QString(c.headerText).replace(u'\n', u' ').replace(u'\r', u' ').simplified();
    return h.isEmpty() ? c.name : h;
}

} // namespace

SaveResult writeDbf(const Grid &grid, const QString &path, QString *error, const SaveStep &step)
{
    const auto &columns = grid.def().columns;
    const int rows = grid.rowCount();
    // The checks take the first fifth of the work, the records the rest.
    SaveSteps checking(step, 0, 20, qint64(rows) * qint64(columns.size()));
    SaveSteps writing(step, 20, 99, rows);
    // Field layout from the column types and the widest value; every text is
    // checked before anything is written.
    std::vector<Field> fields(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        Field &f = fields[c];
        switch (columns[c].type) {
        case ColumnType::Long:
            f = {'N', 1, 0};
            break;
        case ColumnType::Decimal:
            f = {'N', 1, columns[c].places};
            break;
        case ColumnType::Real:
            f = {'N', 1, 4};
            break;
        case ColumnType::Date:
            f = {'D', 8, 0};
            break;
        case ColumnType::DateTime:
            f = {'C', 19, 0};
            break;
        case ColumnType::String:
            f = {'C', std::max(1, columns[c].size), 0};
            break;
        }
        for (int r = 1; r <= rows; ++r) {
            grid.prefetchCell(r + ReadAhead, int(c));
            if (!checking.at(qint64(c) * rows + r))
                return SaveResult::Cancelled;
            const Value v = grid.item(r, int(c));
            if (v.isNull())
                continue;
            if (f.type == 'N') {
                const QByteArray text = numberText(v, f.decimals);
                if (text.isEmpty() || text.size() > MaxNumberWidth) {
                    // Cut to the field, the number would read back as another.
                    if (error)
                        *error = QStringLiteral("第 %1 行“%2”列的数值“%3”超出 dBase 数值字段的宽度（%4 位），"
                                                "文件没有保存。\n请另存为 Excel 工作簿 (.xlsx) 或 CSV 文件。")
                                     .arg(r)
                                     .arg(columnTitle(columns[c]), v.toString())
                                     .arg(MaxNumberWidth);
                    return SaveResult::Failed;
                }
                f.width = std::max<int>(f.width, int(text.size()));
            } else if (f.type == 'C') {
                const QString *stored = grid.storedText(r, int(c));
                QString other;
                const QString &text = stored ? *stored : (other = textOf(v));
                const auto bytes = cipher::toGbk(text);
                if (!bytes) {
                    if (error)
                        *error = QStringLiteral("第 %1 行“%2”列的“%3”含有 dBase 文件（GBK 编码）不能保存的字符“%4”，"
                                                "文件没有保存。\n请另存为 Excel 工作簿 (.xlsx) 或 CSV 文件。")
                                     .arg(r)
                                     .arg(columnTitle(columns[c]), text, firstUnencodable(text));
                    return SaveResult::Failed;
                }
                if (bytes->size() > MaxWidth) {
                    // Cut to the field, the text would read back as another.
                    if (error)
                        *error = QStringLiteral("第 %1 行“%2”列的文本有 %3 个字节（GBK 编码），超过 dBase 字符字段最多 %4 个字节的限制，"
                                                "文件没有保存。\n请另存为 Excel 工作簿 (.xlsx) 或 CSV 文件。")
                                     .arg(r)
                                     .arg(columnTitle(columns[c]))
                                     .arg(bytes->size())
                                     .arg(MaxWidth);
                    return SaveResult::Failed;
                }
                f.width = std::max<int>(f.width, int(bytes->size()));
            }
        }
        f.width = std::min(f.width, f.type == 'N' ? MaxNumberWidth : MaxWidth);
    }

    // Written beside the target and moved over it when complete. The table
    // library names its file itself: "<path>.part" + ".dbf".
    const QString part = path + QStringLiteral(".part");
    const QString written = part + QStringLiteral(".dbf");
    QFile::remove(written);
    // The owner's alone (it holds ID numbers and accounts): the library
    // writes into the file, keeping its permissions.
    if (!platform::createPrivateFile(written))
        return SaveResult::Failed;
    DBFHandle h = DBFCreateEx(QFile::encodeName(written).constData(), "LDID/122"); // code page 936
    if (!h)
        return SaveResult::Failed;
    bool ok = true;
    QSet<QByteArray> used;
    for (size_t c = 0; c < columns.size() && ok; ++c) {
        QByteArray name = columns[c].name.toLatin1().toUpper().left(10);
        for (int k = 1; used.contains(name) || name.isEmpty(); ++k)
            name = name.left(10 - QByteArray::number(k).size()) + QByteArray::number(k);
        used.insert(name);
        ok = DBFAddNativeFieldType(h, name.constData(), fields[c].type, fields[c].width, fields[c].decimals) >= 0;
    }
    char noDate[] = "        "; // an empty date is blank, never "00000000"
    for (int r = 1; r <= rows && ok && writing.at(r - 1); ++r) {
        grid.prefetchRow(r + ReadAhead);
        for (size_t c = 0; c < columns.size() && ok; ++c) {
            const Value v = grid.item(r, int(c));
            if (v.isNull() && fields[c].type == 'D') {
                ok = DBFWriteAttributeDirectly(h, r - 1, int(c), noDate) != 0;
            } else if (v.isNull()) {
                ok = DBFWriteNULLAttribute(h, r - 1, int(c)) != 0;
            } else {
                QByteArray bytes = cellBytes(v, fields[c]);
                ok = DBFWriteAttributeDirectly(h, r - 1, int(c), bytes.data()) != 0;
            }
        }
    }
    DBFClose(h);
    const bool cancelled = writing.cancelled();
    ok = ok && !cancelled;
    if (ok) {
        QFile::remove(path);
        ok = QFile::rename(written, path);
    }
    if (!ok)
        QFile::remove(written);
    return cancelled ? SaveResult::Cancelled : ok ? SaveResult::Written : SaveResult::Failed;
}

bool readDbf(const QString &path, std::vector<QStringList> *records)
{
    const QByteArray file = QFile::encodeName(path);
    DBFHandle h = DBFOpen(file.constData(), "rb");
    if (!h)
        return false;
    const QString codePage = QString::fromLatin1(DBFGetCodePage(h)).toUpper();
    const bool gbk = codePage.contains(QLatin1String("LDID/122")) || codePage.contains(QLatin1String("936")) ||
                     codePage.contains(QLatin1String("GBK")) || codePage.contains(QLatin1String("GB2312"));
    const bool utf8 = codePage.contains(QLatin1String("UTF-8")) || codePage.contains(QLatin1String("65001"));
    const int fields = DBFGetFieldCount(h);
    const int count = DBFGetRecordCount(h);
    for (int r = 0; r < count; ++r) {
        if (DBFIsRecordDeleted(h, r))
            continue;
        QStringList record;
        for (int f = 0; f < fields; ++f) {
            if (DBFIsAttributeNULL(h, r, f)) {
                record << QString();
                continue;
            }
            const QByteArray raw = QByteArray(DBFReadStringAttribute(h, r, f)).trimmed();
            QString text = utf8 ? QString::fromUtf8(raw) : gbk ? cipher::fromGbk(raw) : decodeText(raw);
            if (DBFGetNativeFieldType(h, f) == 'D' && text.size() == 8)
                text = text.left(4) + u'-' + text.mid(4, 2) + u'-' + text.mid(6, 2);
            record << text;
        }
        records->push_back(record);
    }
    DBFClose(h);
    return true;
}

} // namespace dw
