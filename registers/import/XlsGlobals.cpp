#include "registers/import/XlsGlobals.h"

#include <QFile>
#include <QtEndian>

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

// A compound file (structured storage) read for one stream.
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
        if ((shift != 9 && shift != 12) || miniShift != 6) {
            *error = QStringLiteral("工作簿已损坏");
            return false;
        }
        m_sectorSize = 1 << shift;
        m_miniCutoff = u32(m_header, 0x38);
        // Sectors of the allocation table: 109 in the header, then a chain.
        QList<quint32> fatSectors;
        const quint32 fatCount = u32(m_header, 0x2C);
        for (int i = 0; i < 109 && quint32(fatSectors.size()) < fatCount; ++i)
            fatSectors << u32(m_header, 0x4C + 4 * i);
        quint32 difat = u32(m_header, 0x44);
        for (int guard = 0; difat < EndOfChain && quint32(fatSectors.size()) < fatCount && guard < 100000; ++guard) {
            const QByteArray s = sector(difat);
            if (s.isEmpty())
                break;
            const int per = m_sectorSize / 4 - 1;
            for (int i = 0; i < per && quint32(fatSectors.size()) < fatCount; ++i)
                fatSectors << u32(s, 4 * i);
            difat = u32(s, 4 * per);
        }
        for (quint32 fs : fatSectors) {
            const QByteArray s = sector(fs);
            if (s.isEmpty()) {
                *error = QStringLiteral("工作簿已损坏");
                return false;
            }
            for (int i = 0; i < m_sectorSize / 4; ++i)
                m_fat << u32(s, 4 * i);
        }
        return true;
    }

    // The first `limit` bytes of the stream named one of `names`; empty when
    // there is none.
    QByteArray stream(const QStringList &names, qint64 limit)
    {
        const QByteArray dir = chain(u32(m_header, 0x30), -1);
        QByteArray root;
        for (qsizetype at = 0; at + 128 <= dir.size(); at += 128) {
            const int nameBytes = u16(dir, at + 64);
            const int type = static_cast<unsigned char>(dir.at(at + 66));
            QString name;
            for (int i = 0; i + 2 < nameBytes && i < 62; i += 2)
                name += QChar(u16(dir, at + i));
            if (type == 5)
                root = dir.mid(at, 128);
            if (type != 2 || !names.contains(name, Qt::CaseInsensitive))
                continue;
            const quint32 start = u32(dir, at + 116);
            const quint32 size = u32(dir, at + 120);
            const qint64 want = std::min<qint64>(size, limit);
            if (size >= m_miniCutoff)
                return chain(start, want);
            // A small stream lives in the mini stream of the root entry.
            const QByteArray mini = chain(u32(root, 116), -1);
            const QByteArray miniFat = chain(u32(m_header, 0x3C), -1);
            QByteArray out;
            quint32 s = start;
            for (int guard = 0; s < EndOfChain && out.size() < want && guard < 100000; ++guard) {
                out += mini.mid(qsizetype(s) * 64, 64);
                s = u32(miniFat, qsizetype(s) * 4);
            }
            return out.left(want);
        }
        return {};
    }

private:
    QByteArray sector(quint32 id)
    {
        if (!m_file.seek(qint64(id + 1) * m_sectorSize))
            return {};
        QByteArray s = m_file.read(m_sectorSize);
        return s.size() == m_sectorSize ? s : QByteArray();
    }

    QByteArray chain(quint32 start, qint64 limit)
    {
        QByteArray out;
        quint32 s = start;
        for (qsizetype guard = 0; s < EndOfChain && s != FreeSector && guard <= m_fat.size(); ++guard) {
            if (limit >= 0 && out.size() >= limit)
                break;
            const QByteArray data = sector(s);
            if (data.isEmpty())
                break;
            out += data;
            s = s < quint32(m_fat.size()) ? m_fat.at(s) : EndOfChain;
        }
        return limit >= 0 ? out.left(limit) : out;
    }

    QFile &m_file;
    QByteArray m_header;
    int m_sectorSize = 512;
    quint32 m_miniCutoff = 4096;
    QList<quint32> m_fat;
};

QString sheetName(const QByteArray &rec, qsizetype at, bool biff8)
{
    const int cch = static_cast<unsigned char>(rec.at(at));
    if (!biff8)
        return QString::fromLatin1(rec.mid(at + 1, cch));
    const bool wide = rec.at(at + 1) & 1;
    QString name;
    for (int i = 0; i < cch; ++i)
        name += wide ? QChar(u16(rec, at + 2 + 2 * i)) : QChar(static_cast<unsigned char>(rec.at(at + 2 + i)));
    return name;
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
    CompoundFile cf(file);
    if (!cf.open(&g.error))
        return g;
    const QByteArray s = cf.stream({QStringLiteral("Workbook"), QStringLiteral("Book")}, GlobalsLimit);
    if (s.size() < 8 || u16(s, 0) != 0x0809) {
        g.error = QStringLiteral("不是有效的Excel 97-2003(.xls)工作簿");
        return g;
    }
    const bool biff8 = u16(s, 4) == 0x0600;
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
        if (type == 0x003D && len >= 12) { // WINDOW1
            g.activeTab = u16(s, data + 10);
        } else if (type == 0x0085 && len >= 8) { // BOUNDSHEET
            g.sheetTypes << static_cast<unsigned char>(s.at(data + 5));
            g.sheetNames << sheetName(s.mid(data, len), 6, biff8);
        } else if (type == 0x000A || type == 0x00FC) { // EOF of the globals, or SST after the sheets
            break;
        }
        at = data + len;
    }
    g.ok = true;
    return g;
}

} // namespace registers::import
