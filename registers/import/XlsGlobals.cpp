#include "registers/import/XlsGlobals.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <optional>
#include <vector>

namespace registers::import {

namespace {

constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr qint64 GlobalsLimit = 4 * 1024 * 1024; // the globals lie at the stream's start

quint16 u16(const QByteArray &b, qsizetype at)
{
    return at + 2 <= b.size() ? qFromLittleEndian<quint16>(b.constData() + at) : 0;
}

quint32 u32(const QByteArray &b, qsizetype at)
{
    return at + 4 <= b.size() ? qFromLittleEndian<quint32>(b.constData() + at) : 0;
}

// A compound file (structured storage) read for one stream. Every count and
// sector number is checked against the file's size and every chain against
// loops, so that a broken file is refused before anything else reads it.
class CompoundFile {
public:
    explicit CompoundFile(QFile &file) : m_file(file) {}

    bool open(QString *error)
    {
        m_header = m_file.read(512);
        if (m_header.size() < 512 || !m_header.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) {
            *error = QStringLiteral("不是有效的Excel 97-2003(.xls)工作簿");
            return false;
        }
        const int shift = u16(m_header, 0x1E);
        const int miniShift = u16(m_header, 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6)
            return broken(error);
        m_sectorSize = 1 << shift;
        m_sectorCount = std::max<qint64>(0, (m_file.size() - m_sectorSize) / m_sectorSize);
        m_miniCutoff = u32(m_header, 0x38);
        // Sectors of the allocation table: 109 in the header, then a chain.
        QList<quint32> fatSectors;
        const quint32 fatCount = u32(m_header, 0x2C);
        if (fatCount > m_sectorCount)
            return broken(error);
        for (int i = 0; i < 109 && quint32(fatSectors.size()) < fatCount; ++i)
            fatSectors << u32(m_header, 0x4C + 4 * i);
        quint32 difat = u32(m_header, 0x44);
        std::vector<bool> seen(size_t(m_sectorCount), false);
        while (difat < EndOfChain && quint32(fatSectors.size()) < fatCount) {
            if (difat >= m_sectorCount || seen[difat])
                return broken(error); // outside the file, or a loop
            seen[difat] = true;
            const QByteArray s = sector(difat);
            if (s.isEmpty())
                return broken(error);
            const int per = m_sectorSize / 4 - 1;
            for (int i = 0; i < per && quint32(fatSectors.size()) < fatCount; ++i)
                fatSectors << u32(s, 4 * i);
            difat = u32(s, 4 * per);
        }
        std::fill(seen.begin(), seen.end(), false);
        for (quint32 fs : fatSectors) {
            if (fs >= m_sectorCount || seen[fs])
                return broken(error);
            seen[fs] = true;
            const QByteArray s = sector(fs);
            if (s.isEmpty())
                return broken(error);
            for (int i = 0; i < m_sectorSize / 4 && m_fat.size() < m_sectorCount; ++i)
                m_fat << u32(s, 4 * i);
        }
        return true;
    }

    // True after a chain, a count or a directory entry was found broken.
    bool isBroken() const { return m_broken; }

    // The first `limit` bytes of the stream named one of `names`; empty when
    // there is none.
    QByteArray stream(const QStringList &names, qint64 limit)
    {
        const QByteArray dir = chain(u32(m_header, 0x30), -1);
        QByteArray root;
        for (qsizetype at = 0; at + 128 <= dir.size(); at += 128) {
            const int nameBytes = u16(dir, at + 64);
            const int type = static_cast<unsigned char>(dir.at(at + 66));
            if (type != 0 && (nameBytes > 64 || nameBytes % 2 != 0)) {
                m_broken = true; // a name longer than its field
                return {};
            }
            QString name;
            for (int i = 0; i + 2 < nameBytes; i += 2)
                name += QChar(u16(dir, at + i));
            if (type == 5)
                root = dir.mid(at, 128);
        }
        for (qsizetype at = 0; at + 128 <= dir.size(); at += 128) {
            const int nameBytes = u16(dir, at + 64);
            const int type = static_cast<unsigned char>(dir.at(at + 66));
            QString name;
            for (int i = 0; i + 2 < nameBytes; i += 2)
                name += QChar(u16(dir, at + i));
            if (type != 2 || !names.contains(name, Qt::CaseInsensitive))
                continue;
            const quint32 start = u32(dir, at + 116);
            const quint32 size = u32(dir, at + 120);
            const qint64 want = std::min<qint64>(size, limit);
            if (size >= m_miniCutoff) {
                // The whole chain must hold the stream, without loops.
                if (!walk(m_fat, start, (qint64(size) + m_sectorSize - 1) / m_sectorSize)) {
                    m_broken = true;
                    return {};
                }
                return chain(start, want);
            }
            // A small stream lives in the mini stream of the root entry.
            const QByteArray mini = chain(u32(root, 116), -1);
            const QByteArray miniFatBytes = chain(u32(m_header, 0x3C), -1);
            QList<quint32> miniFat;
            for (qsizetype i = 0; i + 4 <= miniFatBytes.size(); i += 4)
                miniFat << u32(miniFatBytes, i);
            if (m_broken || !walk(miniFat, start, (qint64(size) + 63) / 64) || (qint64(size) + 63) / 64 * 64 > mini.size()) {
                m_broken = true;
                return {};
            }
            QByteArray out;
            quint32 s = start;
            for (qint64 k = 0; k < (want + 63) / 64; ++k) { // walk() checked these links
                if (qsizetype(s) * 64 + 64 > mini.size()) {
                    m_broken = true;
                    return {};
                }
                out += mini.mid(qsizetype(s) * 64, 64);
                s = miniFat.at(s);
            }
            return out.left(want);
        }
        return {};
    }

private:
    bool broken(QString *error)
    {
        m_broken = true;
        *error = QStringLiteral("工作簿已损坏");
        return false;
    }

    // Follows `count` links of a chain in `table`: false when it leaves the
    // table, ends early or loops.
    static bool walk(const QList<quint32> &table, quint32 start, qint64 count)
    {
        std::vector<bool> seen(size_t(table.size()), false);
        quint32 s = start;
        for (qint64 k = 0; k < count; ++k) {
            if (s >= quint32(table.size()) || seen[s])
                return false;
            seen[s] = true;
            s = table.at(s);
        }
        return true;
    }

    QByteArray sector(quint32 id)
    {
        if (id >= m_sectorCount || !m_file.seek(qint64(id + 1) * m_sectorSize))
            return {};
        QByteArray s = m_file.read(m_sectorSize);
        return s.size() == m_sectorSize ? s : QByteArray();
    }

    // A chain of sectors, read up to `limit` bytes (all for -1); a chain that
    // leaves the file or loops marks the file broken.
    QByteArray chain(quint32 start, qint64 limit)
    {
        QByteArray out;
        std::vector<bool> seen(size_t(m_fat.size()), false);
        for (quint32 s = start; s < EndOfChain && s != FreeSector; s = m_fat.at(s)) {
            if (limit >= 0 && out.size() >= limit)
                break;
            if (s >= quint32(m_fat.size()) || seen[s]) {
                m_broken = true;
                break;
            }
            seen[s] = true;
            const QByteArray data = sector(s);
            if (data.isEmpty()) {
                m_broken = true;
                break;
            }
            out += data;
        }
        return limit >= 0 ? out.left(limit) : out;
    }

    QFile &m_file;
    QByteArray m_header;
    int m_sectorSize = 512;
    qint64 m_sectorCount = 0; // whole sectors after the header
    quint32 m_miniCutoff = 4096;
    QList<quint32> m_fat;
    bool m_broken = false;
};

// The name of a BOUNDSHEET record, read only within the record; nullopt when
// the name claims more characters than the record holds.
std::optional<QString> sheetName(const QByteArray &rec, qsizetype at, bool biff8)
{
    if (at >= rec.size())
        return std::nullopt;
    const int cch = static_cast<unsigned char>(rec.at(at));
    if (!biff8) {
        if (at + 1 + cch > rec.size())
            return std::nullopt;
        return QString::fromLatin1(rec.mid(at + 1, cch));
    }
    if (at + 2 > rec.size())
        return std::nullopt;
    const bool wide = rec.at(at + 1) & 1;
    if (at + 2 + qsizetype(cch) * (wide ? 2 : 1) > rec.size())
        return std::nullopt;
    QString name;
    for (int i = 0; i < cch; ++i)
        name += wide ? QChar(u16(rec, at + 2 + 2 * i)) : QChar(static_cast<unsigned char>(rec.at(at + 2 + i)));
    return name;
}

// Code pages a workbook may declare in its CODEPAGE record.
bool knownCodePage(quint16 page)
{
    static const quint16 pages[] = {367,  437,  720,  737,  775,  850,  852,  855,  857,  858,  860,  861,
                                    862,  863,  864,  865,  866,  869,  874,  932,  936,  949,  950,  1200,
                                    1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 1361, 10000, 32768,
                                    32769};
    return std::find(std::begin(pages), std::end(pages), page) != std::end(pages);
}

// The DIMENSIONS record of the sheet whose BOF is at `offset`: last row + 1
// and last column + 1 of its used range.
bool sheetDimensions(const QByteArray &s, qsizetype offset, bool biff8, quint32 *rows, quint32 *columns)
{
    qsizetype at = offset;
    if (u16(s, at) != 0x0809)
        return false;
    for (int k = 0; k < 4096 && at + 4 <= s.size(); ++k) {
        const quint16 type = u16(s, at);
        const quint16 len = u16(s, at + 2);
        const qsizetype data = at + 4;
        if (data + len > s.size())
            return false;
        if (type == 0x0200) {
            if (biff8 && len >= 14) {
                *rows = u32(s, data + 4);
                *columns = u16(s, data + 10);
                return true;
            }
            if (!biff8 && len >= 10) {
                *rows = u16(s, data + 2);
                *columns = u16(s, data + 6);
                return true;
            }
            return false;
        }
        if (type == 0x000A)
            return false;
        at = data + len;
    }
    return false;
}

} // namespace

XlsGlobals readXlsGlobals(const QString &path)
{
    XlsGlobals g;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        g.error = file.errorString();
        return g;
    }
    const QString broken = QStringLiteral("工作簿已损坏");
    CompoundFile cf(file);
    if (!cf.open(&g.error))
        return g;
    const QStringList names{QStringLiteral("Workbook"), QStringLiteral("Book")};
    QByteArray s = cf.stream(names, GlobalsLimit);
    if (cf.isBroken()) {
        g.error = broken;
        return g;
    }
    if (s.size() < 8 || u16(s, 0) != 0x0809) {
        g.error = QStringLiteral("不是有效的Excel 97-2003(.xls)工作簿");
        return g;
    }
    const bool biff8 = u16(s, 4) == 0x0600;
    QList<quint32> offsets; // of each sheet's BOF in the stream
    qsizetype at = 0;
    while (at + 4 <= s.size()) {
        const quint16 type = u16(s, at);
        const quint16 len = u16(s, at + 2);
        const qsizetype data = at + 4;
        if (data + len > s.size())
            break;
        if (type == 0x002F) { // FILEPASS: what follows is enciphered
            g.encrypted = true;
            break;
        }
        if (type == 0x0042 && len >= 2) { // CODEPAGE
            if (!knownCodePage(u16(s, data))) {
                g.error = QStringLiteral("工作簿的代码页（%1）无法识别").arg(u16(s, data));
                return g;
            }
        } else if (type == 0x003D && len >= 12) { // WINDOW1
            g.activeTab = u16(s, data + 10);
        } else if (type == 0x0085 && len >= 8) { // BOUNDSHEET
            const auto name = sheetName(s.mid(data, len), 6, biff8);
            if (!name) {
                g.error = broken + QStringLiteral("：工作表名称超出了它的记录");
                return g;
            }
            offsets << u32(s, data);
            g.sheetTypes << static_cast<unsigned char>(s.at(data + 5));
            g.sheetNames << *name;
        } else if (type == 0x000A || type == 0x00FC) { // EOF of the globals, or SST after the sheets
            break;
        }
        at = data + len;
    }
    // The used range of the active worksheet, as its DIMENSIONS record states it.
    if (!g.encrypted && g.activeTab >= 0 && g.activeTab < offsets.size() && g.sheetTypes.at(g.activeTab) == 0) {
        const qint64 offset = offsets.at(g.activeTab);
        if (offset + 4096 > s.size() && s.size() == GlobalsLimit)
            s = cf.stream(names, offset + 65536);
        quint32 rows = 0, columns = 0;
        if (sheetDimensions(s, qsizetype(offset), biff8, &rows, &columns)) {
            g.rows = rows;
            g.columns = columns;
        }
    }
    g.ok = true;
    return g;
}

} // namespace registers::import
