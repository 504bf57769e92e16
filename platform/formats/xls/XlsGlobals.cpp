#include "platform/formats/xls/XlsGlobals.h"

#include "platform/formats/TableReaders.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace formats {

const QString XlsSaveAsXlsx = QStringLiteral("请在电子表格程序中打开它，另存为Excel 2007(.xlsx)工作簿后再导入");

namespace {

constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;
// The largest Workbook stream read (a sheet of 65,536 full rows of staff is
// far smaller).
constexpr qint64 MaxStream = qint64(256) << 20;

quint16 u16(const QByteArray &b, qsizetype at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
    return quint16(p[0] | (p[1] << 8));
}

quint32 u32(const QByteArray &b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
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

    // True after a chain, a count or a directory entry was found broken;
    // what was found, when it is known.
    bool isBroken() const { return m_broken; }
    // Sound, but laid out so that the cell reader cannot take it.
    bool isUnreadable() const { return m_unreadable; }
    QString reason() const { return m_reason; }

    // The first `limit` bytes of the workbook stream; empty when there is
    // none. The stream is the first entry named "Workbook" or "Book" in the
    // first directory sector, the entry the cell reader takes too; `size`
    // gets the size its entry states.
    QByteArray stream(qint64 limit, quint32 *declared)
    {
        const QByteArray dir = chain(u32(m_header, 0x30), -1);
        QByteArray root;
        for (qsizetype at = 0; at + 128 <= dir.size(); at += 128) {
            const int nameBytes = u16(dir, at + 64);
            const int type = static_cast<unsigned char>(dir.at(at + 66));
            // The cell reader converts the names of all the entries of the
            // first directory sector, unused ones too.
            if ((type != 0 || at < m_sectorSize) && (nameBytes > 64 || nameBytes % 2 != 0)) {
                m_broken = true; // a name longer than its field
                m_reason = QStringLiteral("目录项的名称超出了它的字段");
                return {};
            }
            if (type == 5)
                root = dir.mid(at, 128);
        }
        if (dir.size() < 128 || static_cast<unsigned char>(dir.at(66)) != 5) {
            m_broken = true; // the first entry is the root
            m_reason = QStringLiteral("第一个目录项不是根目录");
            return {};
        }
        // The root is known by its type; the cell reader looks for it by its
        // usual name, which some programs do not write.
        const bool rootNamed = entryName(dir, 0) == QLatin1String("Root Entry");
        // The cell reader takes the mini stream from the entry named "Root
        // Entry" and the workbook from the first entry so named, looking at
        // the first directory sector only: both must be the entries read here.
        qsizetype found = -1;
        for (qsizetype at = 0; at + 128 <= dir.size() && at < m_sectorSize; at += 128) {
            const QString name = entryName(dir, at);
            const int type = static_cast<unsigned char>(dir.at(at + 66));
            if (name == QLatin1String("Root Entry") && (type != 5 || at != 0)) {
                m_broken = true;
                return {};
            }
            if (name == QLatin1String("Workbook") || name == QLatin1String("Book")) {
                if (type != 2) {
                    m_broken = true;
                    return {};
                }
                found = at;
                break;
            }
        }
        if (found < 0)
            return {};
        const qsizetype at = found;
        {
            const quint32 start = u32(dir, at + 116);
            const quint32 size = u32(dir, at + 120);
            *declared = size;
            const qint64 want = std::min<qint64>(size, limit);
            if (size < m_miniCutoff && !rootNamed) {
                // In the mini stream, which the cell reader would not find.
                m_unreadable = true;
                return {};
            }
            if (size >= m_miniCutoff) {
                // The whole chain must hold the stream, without loops, and
                // end with it.
                if (!walk(m_fat, start, (qint64(size) + m_sectorSize - 1) / m_sectorSize, true)) {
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
            if (m_broken || !walk(miniFat, start, (qint64(size) + 63) / 64, false) ||
                (qint64(size) + 63) / 64 * 64 > mini.size() || qint64(u32(root, 120)) > mini.size()) {
                m_broken = true;
                return {};
            }
            // The cell reader reads a small workbook from the start of the
            // mini stream on, as one piece: it must lie there, in order.
            const qint64 pieces = (qint64(size) + 63) / 64;
            bool inOrder = start == 0 && u32(root, 120) >= size;
            for (qint64 k = 0; inOrder && k + 1 < pieces; ++k)
                inOrder = miniFat.at(k) == quint32(k + 1);
            if (!inOrder) {
                m_broken = true;
                m_reason = QStringLiteral("工作簿数据流不在迷你流的开头");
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
    }

private:
    bool broken(QString *error)
    {
        m_broken = true;
        *error = QStringLiteral("工作簿已损坏");
        return false;
    }

    // Follows `count` links of a chain in `table`: false when it leaves the
    // table, ends early or loops, or (with `exact`) goes on past them.
    static bool walk(const QList<quint32> &table, quint32 start, qint64 count, bool exact)
    {
        std::vector<bool> seen(size_t(table.size()), false);
        quint32 s = start;
        for (qint64 k = 0; k < count; ++k) {
            if (s >= quint32(table.size()) || seen[s])
                return false;
            seen[s] = true;
            s = table.at(s);
        }
        return !exact || count == 0 || s == EndOfChain;
    }

    static QString entryName(const QByteArray &dir, qsizetype at)
    {
        const int nameBytes = u16(dir, at + 64);
        QString name;
        for (int i = 0; i + 2 < nameBytes && i < 64; i += 2)
            name += QChar(u16(dir, at + i));
        return name;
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
    bool m_unreadable = false;
    QString m_reason;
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


// Bytes a BIFF8 unicode string takes from its option flags on: the flags,
// the run count and extension size when flagged, then the characters
// (without the runs and extension that follow them). -1 when the flags lie
// beyond `end`.
struct UnicodeString {
    qsizetype header = 0; // flags and counts
    qsizetype bytes = 0;  // of the characters
    qsizetype extra = 0;  // runs and extension after the characters
    bool wide = false;
};

bool unicodeString(const QByteArray &s, qsizetype at, qsizetype end, quint32 chars, UnicodeString *u)
{
    if (at >= end)
        return false;
    const quint8 flags = static_cast<quint8>(s.at(at));
    u->wide = flags & 0x01;
    u->header = 1;
    u->extra = 0;
    if (flags & 0x08) { // rich text: run count
        if (at + u->header + 2 > end)
            return false;
        u->extra += qsizetype(u16(s, at + u->header)) * 4;
        u->header += 2;
    }
    if (flags & 0x04) { // extension: its size
        if (at + u->header + 4 > end)
            return false;
        u->extra += qsizetype(u32(s, at + u->header));
        u->header += 4;
    }
    u->bytes = qsizetype(chars) * (u->wide ? 2 : 1);
    return true;
}

// The shared strings (SST and its CONTINUE records, the first at `at`; the
// cell reader takes them in this layout in any version) walked as the cell
// reader walks them: every string's flags within one record, its characters
// within that record and at most the next one. The formatting runs and
// extension data after a string's characters may go on into the next
// record (spreadsheet programs write them so); the cell reader passes over
// them there, at the start of that record, as long as they end within it
// and the next string then starts in it. Runs of a string whose characters
// already went on into a second record must end in that record: the cell
// reader loses count of them otherwise. Empty when sound.
// `withNul` gets the strings that hold a NUL character, which the cell reader
// would cut the text at.
QString checkSharedStrings(const QByteArray &s, qsizetype at, QSet<quint32> *withNul)
{
    const QString damaged = QStringLiteral("共享字符串超出了它的记录");
    qsizetype len = u16(s, at + 2);
    qsizetype pos = at + 4;
    qsizetype end = pos + len;
    if (len < 8)
        return damaged;
    const quint32 count = u32(s, pos + 4);
    // Each string takes at least three bytes: the count cannot exceed them.
    qint64 total = len;
    for (qsizetype r = end; r + 4 <= s.size() && u16(s, r) == 0x003C; r += 4 + u16(s, r + 2))
        total += u16(s, r + 2);
    if (qint64(count) * 3 > total)
        return QStringLiteral("共享字符串的个数（%1）超出了它的记录").arg(count);
    pos += 8;
    // The next CONTINUE record: pos and end move into it; false when none.
    // (The CONTINUE records are checked against the stream here: the walk
    // over all records has not reached them yet.)
    const QString beyond = QStringLiteral("共享字符串的CONTINUE记录超出了数据流");
    bool continuesBeyond = false;
    auto nextRecord = [&]() {
        if (end + 4 > s.size() || u16(s, end) != 0x003C)
            return false;
        if (end + 4 + u16(s, end + 2) > s.size()) {
            continuesBeyond = true;
            return false;
        }
        len = u16(s, end + 2);
        pos = end + 4;
        end = pos + len;
        return true;
    };
    auto hasNul = [&](qsizetype from, qsizetype chars, bool wide) {
        for (qsizetype k = 0; k < chars; ++k)
            if (wide ? u16(s, from + 2 * k) == 0 : s.at(from + k) == 0)
                return true;
        return false;
    };
    for (quint32 i = 0; i < count; ++i) {
        if (pos >= end && !nextRecord())
            return continuesBeyond ? beyond : QStringLiteral("共享字符串少于它声明的%1个").arg(count);
        if (pos + 2 > end)
            return damaged;
        const quint16 chars = u16(s, pos);
        if (chars == 0) // (xlwt leaves one for a cell written over; the cell reader takes none)
            return QStringLiteral("第%1个共享字符串是空的，无法读取这个工作簿；").arg(i + 1) + XlsSaveAsXlsx;
        UnicodeString u;
        if (!unicodeString(s, pos + 2, end, chars, &u))
            return damaged;
        pos += 2 + u.header;
        if (pos + u.bytes <= end) {
            if (hasNul(pos, chars, u.wide))
                withNul->insert(i);
            pos += u.bytes;
        } else {
            // The characters go on in the next record, with flags of their own.
            const qsizetype available = end - pos;
            if (u.wide && available % 2 != 0)
                return damaged;
            const qsizetype done = u.wide ? available / 2 : available;
            const bool nulBefore = hasNul(pos, done, u.wide);
            if (!nextRecord() || pos >= end)
                return continuesBeyond ? beyond : damaged;
            const bool wide = static_cast<quint8>(s.at(pos)) & 0x01;
            const qsizetype rest = qsizetype(chars) - done;
            if (pos + 1 + rest * (wide ? 2 : 1) > end)
                return damaged;
            if (nulBefore || hasNul(pos + 1, rest, wide))
                withNul->insert(i);
            pos += 1 + rest * (wide ? 2 : 1);
            if (pos + u.extra > end)
                return QStringLiteral("第%1个共享字符串的格式信息跨越了两个CONTINUE记录，无法读取；"
                                      "请在电子表格程序中另存为.xlsx工作簿后再导入")
                    .arg(i + 1);
            pos += u.extra;
            continue;
        }
        if (pos + u.extra <= end) {
            pos += u.extra;
            continue;
        }
        // The runs and extension go on at the start of the next record.
        const qsizetype over = pos + u.extra - end;
        if (!nextRecord())
            return continuesBeyond ? beyond : damaged;
        if (over > len || (over == len && i + 1 < count))
            return damaged;
        pos += over;
    }
    return {};
}

// Checks each record of the stream before the cell reader takes it in:
// within the stream and the format's record size, as long as the fields the
// cell reader reads from it, its texts within it. Empty when all are sound.
QString checkRecords(const QByteArray &s, bool biff8, QSet<quint32> *sharedWithNul)
{
    const qsizetype maxRecord = biff8 ? 8224 : 2080;
    bool sst = false;
    // The cell reader takes a second DIMENSIONS or CODEPAGE of one substream
    // as a new sheet size or character set, losing what it set up for the
    // first.
    int dimensions = 0;
    int codePages = 0;
    // The kinds of the open substreams (BOF types): cells belong in a
    // worksheet (or macro sheet); elsewhere the cell reader has no sheet to
    // put them in and loses their texts.
    std::vector<quint16> substreams;
    // The places of the cells of the current sheet (xlsCellKey), in the order
    // met: the cell reader keeps the last of two cells at one place and loses
    // the text it made for the first. A sheet's cells normally come in order.
    std::vector<quint32> cells;
    bool cellsInOrder = true;
    // The used range the current sheet states (rows, columns), once it has:
    // the cell reader drops a cell beyond it and loses the text it made.
    bool rangeKnown = false;
    quint32 rangeRows = 0, rangeColumns = 0;
    QString beyondRange;
    auto addCell = [&](quint32 row, quint32 column) {
        if (rangeKnown && (row >= rangeRows || column >= rangeColumns) && beyondRange.isEmpty())
            beyondRange = QStringLiteral("第%1行第%2列的单元格在工作表说明的范围（%3行%4列）之外")
                              .arg(row + 1)
                              .arg(column + 1)
                              .arg(rangeRows)
                              .arg(rangeColumns);
        const quint32 key = xlsCellKey(row, column);
        if (!cells.empty() && key <= cells.back())
            cellsInOrder = false;
        cells.push_back(key);
    };
    auto cellTwice = [&]() -> QString {
        if (!cellsInOrder)
            std::sort(cells.begin(), cells.end());
        const auto twice = cellsInOrder ? cells.end() : std::adjacent_find(cells.begin(), cells.end());
        QString problem;
        if (twice != cells.end())
            problem = QStringLiteral("第%1行第%2列的单元格出现了两次").arg((*twice >> 16) + 1).arg((*twice & 0xFFFF) + 1);
        cells.clear();
        cellsInOrder = true;
        return problem;
    };
    qsizetype at = 0;
    while (at + 4 <= s.size()) {
        const quint16 type = u16(s, at);
        const qsizetype len = u16(s, at + 2);
        const qsizetype data = at + 4;
        const qsizetype end = data + len;
        const QString where = QStringLiteral("数据流第%1字节的记录").arg(at);
        if (end > s.size())
            return where + QStringLiteral("超出了数据流");
        if (len > maxRecord)
            return where + QStringLiteral("超过%1字节").arg(maxRecord);
        if (type == 0x0809 && len >= 4) {
            substreams.push_back(u16(s, data + 2));
        } else if (type == 0x000A && !substreams.empty()) {
            substreams.pop_back();
            if (substreams.empty())
                if (const QString problem = cellTwice(); !problem.isEmpty())
                    return problem;
        }
        switch (type) {
        case 0x0204: case 0x00D6: case 0x00FD: case 0x0203: case 0x027E: case 0x00BD: case 0x0205: case 0x0006: case 0x0207:
            if (substreams.empty() || (substreams.back() != 0x0010 && substreams.back() != 0x0040))
                return where + QStringLiteral("是工作表之外的单元格");
            break;
        default:
            break;
        }
        // A chart embedded in a sheet opens and ends a substream of its own
        // within the sheet's: the cell reader takes a DIMENSIONS record of
        // the chart for the sheet's, so the count goes on across it.
        const bool topLevel = substreams.size() <= (type == 0x0809 ? 1u : 0u);
        if ((type == 0x0809 || type == 0x000A) && topLevel) {
            dimensions = codePages = 0;
            rangeKnown = false;
        }
        else if (type == 0x0200 && ++dimensions > 1)
            return where + QStringLiteral("是同一工作表的第二个DIMENSIONS记录");
        else if (type == 0x0042 && ++codePages > 1)
            return where + QStringLiteral("是第二个CODEPAGE记录");
        qsizetype least = 0;
        switch (type) {
        case 0x0809: least = 4; break;                    // BOF
        case 0x0042: case 0x0022: least = 2; break;       // CODEPAGE, DATEMODE
        case 0x0200: least = biff8 ? 14 : 10; break;      // DIMENSIONS
        case 0x00E0: least = 4; break;                    // XF
        case 0x0203: least = 14; break;                   // NUMBER
        case 0x0205: least = 8; break;                    // BOOLERR
        case 0x027E: least = 10; break;                   // RK
        case 0x00BD: least = 6; break;                    // MULRK
        case 0x00FD: least = 10; break;                   // LABELSST
        case 0x0006: least = 20; break;                   // FORMULA
        case 0x0085: {                                    // BOUNDSHEET
            if (!sheetName(s.mid(data, len), 6, biff8))
                return where + QStringLiteral("中的工作表名称超出了记录");
            break;
        }
        case 0x041E: {                                    // FORMAT
            if (biff8) {
                UnicodeString u;
                if (len < 5 || !unicodeString(s, data + 4, end, u16(s, data + 2), &u) ||
                    data + 4 + u.header + u.bytes > end)
                    return where + QStringLiteral("中的数字格式超出了记录");
            } else if (len < 4 || data + 3 + static_cast<quint8>(s.at(data + 2)) > end) {
                return where + QStringLiteral("中的数字格式超出了记录");
            }
            break;
        }
        case 0x0204:                                      // LABEL
        case 0x00D6: {                                    // RSTRING: a LABEL with formatting runs after its text
            if (len < 8)
                return where + QStringLiteral("太短");
            const quint16 chars = u16(s, data + 6);
            if (biff8) {
                UnicodeString u;
                if (!unicodeString(s, data + 8, end, chars, &u) || data + 8 + u.header + u.bytes > end)
                    return where + QStringLiteral("中的文本超出了记录");
            } else if (data + 8 + chars > end) {
                return where + QStringLiteral("中的文本超出了记录");
            }
            break;
        }
        case 0x00FC: {                                    // SST
            if (sst)
                return where + QStringLiteral("是第二个共享字符串表");
            sst = true;
            if (const QString problem = checkSharedStrings(s, at, sharedWithNul); !problem.isEmpty())
                return problem;
            break;
        }
        default:
            break;
        }
        if (len < least)
            return where + QStringLiteral("太短");
        if (type == 0x0200 && substreams.size() == 1) {
            rangeKnown = true;
            rangeRows = biff8 ? u32(s, data + 4) : u16(s, data + 2);
            rangeColumns = u16(s, data + (biff8 ? 10 : 6));
        }
        switch (type) {
        case 0x0204: case 0x00D6: case 0x00FD: case 0x0203: case 0x027E: case 0x0205: case 0x0006:
            addCell(u16(s, data), u16(s, data + 2));
            break;
        case 0x00BD: { // MULRK: a cell every 6 bytes from the first column on, as the cell reader counts them
            quint16 column = u16(s, data + 2);
            for (qsizetype off = 4; off + 6 < len; off += 6)
                addCell(u16(s, data), column++);
            break;
        }
        default:
            break;
        }
        if (!beyondRange.isEmpty())
            return beyondRange;
        at = end;
    }
    return cellTwice();
}

// The stream's substreams as the cell reader walks them: the workbook
// globals first, then one substream a sheet, each from its BOF to its EOF,
// with nothing between them; only a chart may be embedded in a
// sheet's substream. Every sheet entry (BOUNDSHEET) lies in the globals and
// points at a substream of its own, and every substream after the globals
// has its entry: the cell reader takes the sheets in the order of their
// substreams and loses the cells of one it meets twice or not at all.
// A record of type 0 and length 0 ends the stream for the cell reader (it
// is the padding after the last substream): one inside a substream leaves
// that sheet and all after it unread. Empty when all are sound.
QString checkSubstreams(const QByteArray &s, const QList<quint32> &offsets, const QStringList &names)
{
    std::vector<quint16> open; // kinds of the open substreams, outermost first
    QList<qsizetype> sheets;   // where each substream after the globals starts
    int boundSheets = 0;
    bool globalsDone = false;
    qsizetype at = 0;
    while (at + 4 <= s.size()) {
        const quint16 type = u16(s, at);
        const qsizetype len = u16(s, at + 2);
        const QString where = QStringLiteral("数据流第%1字节的").arg(at);
        if (type == 0 && len == 0) {
            // Padding: nothing after it is read. Zeros to the end are the
            // stream's end, found below when a substream is still open.
            const bool zerosToTheEnd = std::all_of(s.cbegin() + at, s.cend(), [](char b) { return b == 0; });
            if (!open.empty() && !zerosToTheEnd)
                return where + QStringLiteral("空记录（类型和长度都是0）截断了子流，之后的工作表无法读出");
            break;
        }
        if (type == 0x0809) {
            const quint16 kind = len >= 4 ? u16(s, at + 6) : 0;
            if (open.empty()) {
                if ((kind == 0x0005) == globalsDone)
                    return where + (globalsDone ? QStringLiteral("子流是第二个工作簿全局信息")
                                                : QStringLiteral("子流不是工作簿的全局信息"));
                if (globalsDone)
                    sheets << at;
            } else if (kind != 0x0020 || open.size() > 1 || open.front() == 0x0005) {
                return where + QStringLiteral("子流嵌在另一个子流中");
            }
            open.push_back(kind);
        } else if (type == 0x000A) {
            if (open.empty())
                return where + QStringLiteral("EOF记录不属于任何子流");
            open.pop_back();
            globalsDone = true;
        } else if (open.empty()) {
            return where + QStringLiteral("记录不属于任何子流");
        } else if (type == 0x0085) {
            if (open.size() != 1 || globalsDone)
                return where + QStringLiteral("工作表目录项不在工作簿的全局信息中");
            ++boundSheets;
        }
        at += 4 + len;
    }
    if (!open.empty())
        return QStringLiteral("数据流在子流结束（EOF记录）之前就结束了");
    if (boundSheets != offsets.size())
        return QStringLiteral("工作表目录项无法逐一读出");
    for (int i = 0; i < offsets.size(); ++i) {
        if (!sheets.contains(qsizetype(offsets.at(i))))
            return QStringLiteral("工作表“%1”不在工作簿的数据流中").arg(names.at(i));
        const qsizetype first = offsets.indexOf(offsets.at(i));
        if (first != i)
            return QStringLiteral("工作表“%1”和“%2”指向同一个子流").arg(names.at(first), names.at(i));
    }
    for (qsizetype start : sheets) {
        if (!offsets.contains(quint32(start)))
            return QStringLiteral("数据流第%1字节的子流没有对应的工作表").arg(start);
    }
    return {};
}

// The DIMENSIONS records of the substream whose BOF is at `offset` (those of
// substreams embedded in it not counted).
int dimensionsIn(const QByteArray &s, qsizetype offset)
{
    int depth = 0;
    int count = 0;
    for (qsizetype at = offset; at + 4 <= s.size();) {
        const quint16 type = u16(s, at);
        at += 4 + u16(s, at + 2);
        if (type == 0x0809)
            ++depth;
        else if (type == 0x000A && --depth <= 0)
            break;
        else if (type == 0x0200 && depth == 1)
            ++count;
    }
    return count;
}

// The code page the workbook declares (1252 when it declares none).
quint16 codePageOf(const QByteArray &s)
{
    for (qsizetype at = 0; at + 4 <= s.size();) {
        const quint16 type = u16(s, at);
        const quint16 len = u16(s, at + 2);
        if (type == 0x0042 && len >= 2)
            return u16(s, at + 4);
        if (type == 0x000A)
            break;
        at += 4 + len;
    }
    return 1252;
}

// The workbook's DATEMODE: 1 when it counts days from 1904.
quint16 dateModeOf(const QByteArray &s)
{
    for (qsizetype at = 0; at + 4 <= s.size();) {
        const quint16 type = u16(s, at);
        const quint16 len = u16(s, at + 2);
        if (type == 0x0022 && len >= 2)
            return u16(s, at + 4);
        if (type == 0x000A)
            break;
        at += 4 + len;
    }
    return 0;
}

// Text of an error value's code.
QString errorText(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#ERROR!");
    }
}

// The text of a STRING record (a text formula's result); nullopt when it
// cannot be read.
std::optional<QString> formulaString(const QByteArray &s, qsizetype data, qsizetype end, bool biff8, quint16 codePage)
{
    if (data + 2 > end)
        return std::nullopt;
    const quint16 chars = u16(s, data);
    if (!biff8) {
        if (data + 2 + chars > end)
            return std::nullopt;
        const QByteArray bytes = s.mid(data + 2, chars);
        if (codePage == 1200 || codePage == 367)
            return QString::fromLatin1(bytes);
        const QByteArray name = codePage == 936 ? QByteArray("GB18030") : "CP" + QByteArray::number(codePage);
        QStringDecoder decoder(name.constData());
        if (!decoder.isValid())
            return std::nullopt;
        QString text = decoder(bytes);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    UnicodeString u;
    if (!unicodeString(s, data + 2, end, chars, &u) || data + 2 + u.header + u.bytes > end)
        return std::nullopt;
    const qsizetype from = data + 2 + u.header;
    QString text;
    text.reserve(chars);
    for (quint16 i = 0; i < chars; ++i)
        text += u.wide ? QChar(u16(s, from + 2 * i)) : QChar(static_cast<quint8>(s.at(from + i)));
    return text;
}

// The number format of each cell style (XF record, by index) of the
// workbook globals: the built-in formats and those of its FORMAT records.
std::vector<NumberFormat> cellFormats(const QByteArray &s, bool biff8)
{
    QHash<int, NumberFormat> formats;
    std::vector<NumberFormat> out;
    for (qsizetype at = 0; at + 4 <= s.size();) {
        const quint16 type = u16(s, at);
        const qsizetype len = u16(s, at + 2);
        const qsizetype data = at + 4;
        const qsizetype end = data + len; // checkRecords() saw it within the stream
        at = end;
        if (type == 0x000A)
            break;
        if (type == 0x041E) { // FORMAT: its number and code
            QString code;
            if (biff8) {
                UnicodeString u;
                const quint16 chars = u16(s, data + 2);
                if (!unicodeString(s, data + 4, end, chars, &u))
                    continue;
                const qsizetype from = data + 4 + u.header;
                for (quint16 i = 0; i < chars; ++i)
                    code += u.wide ? QChar(u16(s, from + 2 * i)) : QChar(static_cast<quint8>(s.at(from + i)));
            } else {
                code = QString::fromLatin1(s.mid(data + 3, static_cast<quint8>(s.at(data + 2))));
            }
            formats.insert(u16(s, data), NumberFormat::fromCode(code));
        } else if (type == 0x00E0 && out.size() < 65536) { // XF: its format's number
            const int id = u16(s, data + 2);
            out.push_back(formats.contains(id) ? formats.value(id) : NumberFormat::builtin(id));
        }
    }
    return out;
}

// True when the sheet whose BOF is at `offset` says its formulas were not
// computed when it was saved (UNCALCED, or SAVERECALC off).
bool savedWithoutCalculation(const QByteArray &s, qsizetype offset)
{
    int depth = 0;
    for (qsizetype at = offset; at + 4 <= s.size();) {
        const quint16 type = u16(s, at);
        const qsizetype len = u16(s, at + 2);
        const qsizetype data = at + 4;
        at = data + len;
        if (type == 0x0809)
            ++depth;
        else if (type == 0x000A && --depth <= 0)
            break;
        else if (depth == 1 && (type == 0x005E || (type == 0x005F && len >= 2 && u16(s, data) == 0)))
            return true;
    }
    return false;
}

// The number an RK value holds: a whole number in its upper 30 bits, or the
// upper 30 bits of a double; divided by 100 when flagged.
double rkValue(quint32 rk)
{
    double value;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100.0 : value;
}

// The formula and error cells of the sheet whose BOF is at `offset`, up to
// its EOF (charts embedded in it passed over).
QString specialCells(const QByteArray &s, qsizetype offset, bool biff8, quint16 codePage,
                     const QSet<quint32> &sharedWithNul, const std::vector<NumberFormat> &xfFormats, bool date1904,
                     QHash<quint32, XlsSpecialCell> *cells, QHash<quint32, XlsNumberCell> *numberCells)
{
    static const NumberFormat general;
    // The format of a cell's style (XF index).
    auto formatOf = [&](quint16 xf) -> const NumberFormat & {
        return xf < xfFormats.size() ? xfFormats[xf] : general;
    };
    // A number cell, with its own style's format.
    auto number = [&](quint16 xf, quint32 key, double value) { numberCells->insert(key, {value, formatOf(xf)}); };
    // A formula's number as its style shows it.
    auto shown = [&](quint16 xf, double value) -> XlsSpecialCell {
        const NumberFormat &format = formatOf(xf);
        if (auto text = xlsShown(value, format, date1904))
            return {XlsSpecialCell::Result, *text};
        return {XlsSpecialCell::Unshown, format.code()};
    };
    // A sheet saved without computing its formulas (xlwt writes none of
    // their results) holds no results to take.
    const bool staleResults = savedWithoutCalculation(s, offset);
    int depth = 0;
    qsizetype at = offset;
    while (at + 4 <= s.size()) {
        const quint16 type = u16(s, at);
        const qsizetype len = u16(s, at + 2);
        const qsizetype data = at + 4;
        const qsizetype end = data + len; // checkRecords() saw it within the stream
        at = end;
        if (type == 0x0809) {
            ++depth;
            continue;
        }
        if (type == 0x000A) {
            if (--depth <= 0)
                break;
            continue;
        }
        if (depth != 1)
            continue;
        if (type == 0x00FD) { // LABELSST: a shared string with a NUL
            if (!sharedWithNul.isEmpty() && sharedWithNul.contains(u32(s, data + 6)))
                cells->insert(xlsCellKey(u16(s, data), u16(s, data + 2)), {XlsSpecialCell::Nul, {}});
            continue;
        }
        if (type == 0x0204) { // LABEL: a text with a NUL
            const auto text = formulaString(s, data + 6, end, biff8, codePage);
            if (text && text->contains(QChar(0)))
                cells->insert(xlsCellKey(u16(s, data), u16(s, data + 2)), {XlsSpecialCell::Nul, {}});
            continue;
        }
        if (type == 0x00D6) { // RSTRING: a text with formatting runs, which the cell reader passes over
            const auto text = formulaString(s, data + 6, end, biff8, codePage);
            if (!text)
                return QStringLiteral("第%1行第%2列的文本无法按工作簿的代码页读出")
                    .arg(u16(s, data) + 1)
                    .arg(u16(s, data + 2) + 1);
            cells->insert(xlsCellKey(u16(s, data), u16(s, data + 2)),
                          text->contains(QChar(0)) ? XlsSpecialCell{XlsSpecialCell::Nul, {}}
                                                   : XlsSpecialCell{XlsSpecialCell::Result, *text});
            continue;
        }
        if (type == 0x0205) { // BOOLERR: an error value when flagged, else a boolean
            const quint32 key = xlsCellKey(u16(s, data), u16(s, data + 2));
            if (static_cast<quint8>(s.at(data + 7)) == 1)
                cells->insert(key, {XlsSpecialCell::Error, errorText(static_cast<quint8>(s.at(data + 6)))});
            else
                cells->insert(key, {XlsSpecialCell::Result, s.at(data + 6) ? QStringLiteral("TRUE") : QStringLiteral("FALSE")});
            continue;
        }
        if (type == 0x0203 || type == 0x027E) { // NUMBER, RK: the format shown
            const quint32 key = xlsCellKey(u16(s, data), u16(s, data + 2));
            double value;
            if (type == 0x0203) {
                std::memcpy(&value, s.constData() + data + 6, sizeof value);
                value = qFromLittleEndian(value);
            } else {
                value = rkValue(u32(s, data + 6));
            }
            number(u16(s, data + 4), key, value);
            continue;
        }
        if (type == 0x00BD) { // MULRK: a style and a number every 6 bytes
            quint16 column = u16(s, data + 2);
            for (qsizetype off = 4; off + 6 < len; off += 6, ++column) {
                number(u16(s, data + off), xlsCellKey(u16(s, data), column), rkValue(u32(s, data + off + 2)));
            }
            continue;
        }
        if (type != 0x0006)
            continue;
        // FORMULA: the cached result in bytes 6..13.
        const quint32 key = xlsCellKey(u16(s, data), u16(s, data + 2));
        const qsizetype result = data + 6;
        if (staleResults) {
            cells->insert(key, {XlsSpecialCell::NoResult, {}});
            continue;
        }
        if (u16(s, result + 6) != 0xFFFF) {
            double value;
            std::memcpy(&value, s.constData() + result, sizeof value);
            value = qFromLittleEndian(value);
            if (!numberInRange(value))
                cells->insert(key, {XlsSpecialCell::Error, QStringLiteral("#NUM!")});
            else
                cells->insert(key, shown(u16(s, data + 4), value));
            continue;
        }
        switch (static_cast<quint8>(s.at(result))) {
        case 0: { // text: in the STRING record that follows (shared formula records between)
            std::optional<QString> text;
            qsizetype next = at;
            for (int k = 0; k < 4 && next + 4 <= s.size(); ++k) {
                const quint16 t = u16(s, next);
                const qsizetype l = u16(s, next + 2);
                if (t == 0x0207) {
                    text = formulaString(s, next + 4, next + 4 + l, biff8, codePage);
                    if (!text)
                        return QStringLiteral("第%1行第%2列的公式结果超出了它的记录")
                            .arg(u16(s, data) + 1)
                            .arg(u16(s, data + 2) + 1);
                    break;
                }
                if (t != 0x04BC && t != 0x0221 && t != 0x0236) // SHRFMLA, ARRAY, TABLE
                    break;
                next += 4 + l;
            }
            if (text)
                cells->insert(key, {XlsSpecialCell::Result, *text});
            else
                cells->insert(key, {XlsSpecialCell::NoResult, {}});
            break;
        }
        case 1: // boolean
            cells->insert(key, {XlsSpecialCell::Result, s.at(result + 2) ? QStringLiteral("TRUE") : QStringLiteral("FALSE")});
            break;
        case 2: // error
            cells->insert(key, {XlsSpecialCell::Error, errorText(static_cast<quint8>(s.at(result + 2)))});
            break;
        case 3: // empty text
            cells->insert(key, {XlsSpecialCell::Result, QString()});
            break;
        default:
            cells->insert(key, {XlsSpecialCell::NoResult, {}});
            break;
        }
    }
    return {};
}

} // namespace

std::optional<QString> xlsShown(double value, const NumberFormat &format, bool date1904)
{
    const QString number = numberText(value);
    switch (format.kind()) {
    case NumberFormat::General:
        return number;
    case NumberFormat::Pattern:
        return format.show(number);
    case NumberFormat::Date:
    case NumberFormat::DateTime:
    case NumberFormat::Time:
        break;
    }
    const QString day = dayText(value, format.kind(), date1904);
    return day.isEmpty() ? number : day;
}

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
    quint32 declared = 0;
    const QByteArray s = cf.stream(MaxStream, &declared);
    if (cf.isBroken()) {
        g.error = cf.reason().isEmpty() ? broken : broken + QStringLiteral("：") + cf.reason();
        return g;
    }
    if (cf.isUnreadable()) {
        g.error = QStringLiteral("工作簿的文件结构与Excel写出的不同（根目录项没有通常的名称），无法读取；") + XlsSaveAsXlsx;
        return g;
    }
    if (declared > MaxStream) {
        g.error = QStringLiteral("工作簿超过%1MB，无法导入").arg(MaxStream >> 20);
        return g;
    }
    if (s.size() < 8 || u16(s, 0) != 0x0809 || (u16(s, 4) != 0x0600 && u16(s, 4) != 0x0500)) {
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
        } else if (type == 0x000A) { // EOF of the globals
            break;
        }
        at = data + len;
    }
    if (g.encrypted) {
        g.ok = true; // refused by the caller, with its own message
        return g;
    }
    // Every record the cell reader takes in, checked before it sees them.
    QSet<quint32> sharedWithNul;
    if (const QString problem = checkRecords(s, biff8, &sharedWithNul); !problem.isEmpty()) {
        g.error = problem.endsWith(XlsSaveAsXlsx) ? problem : broken + QStringLiteral("：") + problem;
        return g;
    }
    if (const QString problem = checkSubstreams(s, offsets, g.sheetNames); !problem.isEmpty()) {
        g.error = broken + QStringLiteral("：") + problem;
        return g;
    }
    // Each worksheet states its used range once: the cell reader sizes the
    // cells of a worksheet without one from whatever sheet it read last.
    for (int i = 0; i < offsets.size(); ++i) {
        const qsizetype offset = offsets.at(i);
        if (g.sheetTypes.at(i) == 0 && dimensionsIn(s, offset) != 1) {
            g.error = broken + QStringLiteral("：工作表“%1”没有说明它的范围").arg(g.sheetNames.at(i));
            return g;
        }
    }
    // The used range of the active worksheet, as its DIMENSIONS record
    // states it, and the cells the cell reader passes over.
    if (g.activeTab >= 0 && g.activeTab < offsets.size() && g.sheetTypes.at(g.activeTab) == 0) {
        const qint64 offset = offsets.at(g.activeTab);
        quint32 rows = 0, columns = 0;
        if (offset < s.size() && sheetDimensions(s, qsizetype(offset), biff8, &rows, &columns)) {
            g.rows = rows;
            g.columns = columns;
        }
        g.date1904 = dateModeOf(s) == 1;
        if (offset < s.size()) {
            if (const QString problem =
                    specialCells(s, qsizetype(offset), biff8, codePageOf(s), sharedWithNul, cellFormats(s, biff8),
                                 g.date1904, &g.specialCells, &g.numberCells);
                !problem.isEmpty()) {
                g.error = broken + QStringLiteral("：") + problem;
                return g;
            }
        }
    }
    g.ok = true;
    return g;
}

} // namespace formats
