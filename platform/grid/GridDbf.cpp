#include "platform/grid/GridDbf.h"
#include "platform/grid/Grid.h"
#include "platform/grid/TextCodec.h"

#include "cipher/Cipher.h"

#include <QFile>
#include <QSet>
#include <shapefil.h>

namespace dw {

namespace {

constexpr int MaxWidth = 254;

struct Field {
    char type = 'C';
    int width = 1;
    int decimals = 0;
};

QByteArray numberText(const Value &v, int decimals)
{
    if (v.type() == Type::Real)
        return QByteArray::number(v.toReal(), 'f', decimals);
    return v.toDecimal().toString(decimals).toLatin1();
}

QByteArray cellBytes(const Value &v, const Field &f)
{
    switch (f.type) {
    case 'N':
        return numberText(v, f.decimals).rightJustified(f.width, ' ');
    case 'D':
        return v.toDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    default:
        return encodeGbk(v.type() == Type::DateTime ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                                    : v.toString())
            .left(f.width);
    }
}

} // namespace

bool writeDbf(const Grid &grid, const QString &path)
{
    const auto &columns = grid.def().columns;
    const int rows = grid.rowCount();
    // Field layout from the column types and the widest value.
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
            const Value v = grid.item(r, int(c));
            if (v.isNull())
                continue;
            if (f.type == 'N')
                f.width = std::max<int>(f.width, int(numberText(v, f.decimals).size()));
            else if (f.type == 'C')
                f.width = std::max<int>(f.width, int(cellBytes(v, {'C', MaxWidth, 0}).size()));
        }
        f.width = std::min(f.width, f.type == 'N' ? 20 : MaxWidth);
    }

    const QByteArray file = QFile::encodeName(path);
    QFile::remove(path);
    DBFHandle h = DBFCreateEx(file.constData(), "LDID/122"); // code page 936
    if (!h)
        return false;
    bool ok = true;
    QSet<QByteArray> used;
    for (size_t c = 0; c < columns.size() && ok; ++c) {
        QByteArray name = columns[c].name.toLatin1().toUpper().left(10);
        for (int k = 1; used.contains(name) || name.isEmpty(); ++k)
            name = name.left(10 - QByteArray::number(k).size()) + QByteArray::number(k);
        used.insert(name);
        ok = DBFAddNativeFieldType(h, name.constData(), fields[c].type, fields[c].width, fields[c].decimals) >= 0;
    }
    for (int r = 1; r <= rows && ok; ++r) {
        for (size_t c = 0; c < columns.size() && ok; ++c) {
            const Value v = grid.item(r, int(c));
            if (v.isNull()) {
                ok = DBFWriteNULLAttribute(h, r - 1, int(c)) != 0;
                continue;
            }
            QByteArray bytes = cellBytes(v, fields[c]);
            ok = DBFWriteAttributeDirectly(h, r - 1, int(c), bytes.data()) != 0;
        }
    }
    DBFClose(h);
    return ok;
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
