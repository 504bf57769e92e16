/*
 * Writes table files for tests: workbooks in the old binary and the zipped XML form, tab-separated
 * text and DBF, from rows of strings or from raw bytes. On the binary path values go into records,
 * records into one workbook stream, and compoundFile wraps that stream in its container. writeXls
 * builds the stream itself, while the biff functions let a caller assemble one for writeXlsStream.
 * writeXlsx and writeXls both ask plainNumber which cells are numbers, so the same sheet gets the
 * same cell types in either form. The writers keep no state between calls and return false when
 * the file cannot be opened or created.
 */
#include "Fixtures.h"

#include "cipher/Cipher.h"

#include <QFile>
#include <QtEndian>
#include <shapefil.h>
#include <zip.h>
#include <xlsxwriter.h>

namespace fixtures {

namespace {

// Codes must stay text: "01" is refused for its leading zero, and anything over 15 characters
// because a double keeps only 15 decimal digits for certain. "0" and "120" pass. Callers may use
// *value only when the result is true.
bool plainNumber(const QString &s, double *value)
{
    if (s.isEmpty() || (s.size() > 1 && s.startsWith(u'0')) || s.size() > 15)
        return false;
    bool ok = false;
    *value = s.toDouble(&ok);
    return ok;
}

// ---- BIFF8 records ----
void put16(QByteArray &b, quint16 v)
{
    char d[2];
    qToLittleEndian(v, d);
    b.append(d, 2);
}
void put32(QByteArray &b, quint32 v)
{
    char d[4];
    qToLittleEndian(v, d);
    b.append(d, 4);
}
void putDouble(QByteArray &b, double v)
{
    char d[8];
    qToLittleEndian(v, d);
    b.append(d, 8);
}
// Appends a four-byte header, type then data length, and the data. The length field has 16 bits,
// so data must stay below 65536 bytes.
void record(QByteArray &s, quint16 type, const QByteArray &data)
{
    put16(s, type);
    put16(s, quint16(data.size()));
    s += data;
}
// The 16 bytes of data that open a substream; dt tells the kinds apart, 0x0005 for the workbook
// globals and 0x0010 for a sheet in writeXls.
QByteArray bof(quint16 dt)
{
    QByteArray d;
    put16(d, 0x0600);
    put16(d, dt);
    put16(d, 0x0DBB);
    put16(d, 0x07CC);
    put32(d, 0);
    put32(d, 0x0006);
    return d;
}
// Writes UTF-16 units, low byte first, without length or terminator. A character outside the basic
// plane takes two units, which QString::size() counts too, so callers can use size() as the length
// field.
QByteArray wide(const QString &s)
{
    QByteArray d;
    for (QChar c : s)
        put16(d, c.unicode());
    return d;
}

// Wraps the workbook stream in a compound file of 512-byte sectors. Sector numbers start after the
// header, so sector 0 is the first one behind it.
QByteArray compoundFile(const QByteArray &workbook)
{
    QByteArray stream = workbook;
    // Streams shorter than the 4096-byte cutoff written in the header would be looked up in the
    // mini stream, which this file does not have; padding keeps small workbooks in ordinary
    // sectors.
    if (stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    // Rounds up to whole sectors: 5000 bytes take 10 sectors and are padded to 5120.
    const int dataSectors = int((stream.size() + 511) / 512);
    stream.append(QByteArray(dataSectors * 512 - stream.size(), '\0'));
    int fatSectors = 1;
    // Each FAT sector holds 128 entries and must also cover the FAT itself and the directory. With
    // 8 data sectors one is enough (10 entries); with 127 the total is 129, so a second is added.
    while (fatSectors * 128 < fatSectors + 1 + dataSectors)
        ++fatSectors;
    // Layout: FAT sectors 0..f-1, directory sector f, data from f+1.
    QByteArray header;
    header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(QByteArray(16, '\0'));
    put16(header, 0x003E);
    put16(header, 3);
    put16(header, 0xFFFE);
    put16(header, 9);
    put16(header, 6);
    header.append(QByteArray(6, '\0'));
    put32(header, 0);            // directory sectors (v3: 0)
    put32(header, fatSectors);   // FAT sectors
    put32(header, fatSectors);   // first directory sector
    put32(header, 0);            // transaction
    put32(header, 4096);         // mini stream cutoff
    put32(header, 0xFFFFFFFE);   // first mini FAT sector
    put32(header, 0);
    put32(header, 0xFFFFFFFE);   // first DIFAT sector
    put32(header, 0);
    // These 109 slots bring the header from 76 to exactly 512 bytes. They list the FAT sectors by
    // number and mark the rest free, so the FAT cannot exceed 109 sectors.
    for (int i = 0; i < 109; ++i)
        put32(header, i < fatSectors ? quint32(i) : 0xFFFFFFFF);

    QByteArray fat;
    // Entries go in sector order: the FAT's own sectors, the directory, then the data, matching
    // the layout above.
    for (int i = 0; i < fatSectors; ++i)
        put32(fat, 0xFFFFFFFD);
    put32(fat, 0xFFFFFFFE); // directory
    // Each entry names the sector that follows it. With one FAT sector the data starts at sector
    // 2, whose entry holds 3, and the last data sector gets the end mark.
    for (int i = 0; i < dataSectors; ++i)
        put32(fat, i + 1 < dataSectors ? quint32(fatSectors + 2 + i) : 0xFFFFFFFE);
    while (fat.size() < fatSectors * 512)
        put32(fat, 0xFFFFFFFF);

    // Returns one directory entry of exactly 128 bytes. The name is zero-padded to 64 bytes and
    // its length counts bytes with the terminator: "Workbook" gives (8 + 1) * 2 = 18.
    auto entry = [](const QString &name, int type, quint32 child, quint32 start, quint32 size) {
        QByteArray e = wide(name);
        put16(e, 0);
        e.append(QByteArray(64 - e.size(), '\0'));
        put16(e, quint16((name.size() + 1) * 2));
        e.append(char(type));
        e.append(char(1)); // black
        put32(e, 0xFFFFFFFF);
        put32(e, 0xFFFFFFFF);
        put32(e, child);
        e.append(QByteArray(16 + 4 + 16, '\0'));
        put32(e, start);
        put32(e, size);
        put32(e, 0);
        return e;
    };
    QByteArray dir;
    // Child 1 is the index of the Workbook entry in this directory, so the two entries must keep
    // their order.
    dir += entry(QStringLiteral("Root Entry"), 5, 1, 0xFFFFFFFE, 0);
    // The size covers the padding up to 4096 but not the fill of the last sector, so it never
    // falls below the cutoff.
    dir += entry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, quint32(fatSectors + 1), quint32(std::max<qsizetype>(workbook.size(), 4096)));
    // Two unused entries fill the directory sector: 4 * 128 = 512 bytes.
    for (int i = 0; i < 2; ++i) {
        QByteArray e(128, '\0');
        qToLittleEndian<quint32>(0xFFFFFFFF, e.data() + 68);
        qToLittleEndian<quint32>(0xFFFFFFFF, e.data() + 72);
        qToLittleEndian<quint32>(0xFFFFFFFF, e.data() + 76);
        dir += e;
    }
    // This order is what the sector numbers above assume.
    return header + fat + dir + stream;
}

} // namespace

bool writeXlsx(const QString &path, const QList<Sheet> &sheets, int active)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    if (!wb)
        return false;
    for (int s = 0; s < sheets.size(); ++s) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, sheets[s].name.toUtf8().constData());
        for (int r = 0; r < sheets[s].rows.size(); ++r) {
            const QStringList &row = sheets[s].rows[r];
            for (int c = 0; c < row.size(); ++c) {
                // Empty cells are left out of the file rather than written as empty strings.
                if (row[c].isEmpty())
                    continue;
                double v = 0;
                if (sheets[s].numbers && plainNumber(row[c], &v))
                    worksheet_write_number(ws, r, c, v, nullptr);
                else
                    worksheet_write_string(ws, r, c, row[c].toUtf8().constData(), nullptr);
            }
        }
        if (s == active)
            worksheet_activate(ws);
    }
    // Closing assembles the file and frees the workbook, even on an error, so wb must not be used
    // afterwards.
    return workbook_close(wb) == LXW_NO_ERROR;
}

// Builds the globals, then one substream per sheet, and joins them once all sizes are known. The
// shared strings belong to the globals but are gathered from the cells, so the sheets are built
// before the globals are finished.
bool writeXls(const QString &path, const QList<Sheet> &sheets, int active, bool encrypted)
{
    QStringList sst;
    QByteArray globals;
    record(globals, 0x0809, bof(0x0005));
    // This record only marks the workbook as encrypted; its body is filler and the records after
    // it stay readable.
    if (encrypted) {
        QByteArray d;
        put16(d, 1);
        d.append(QByteArray(52, '\x11'));
        record(globals, 0x002F, d);
    }
    {
        QByteArray d;
        put16(d, 1200);
        record(globals, 0x0042, d);
    }
    {
        QByteArray d;
        for (quint16 v : {0, 0, 0x4000, 0x2000, 0x0038})
            put16(d, v);
        put16(d, quint16(active));
        put16(d, 0);
        put16(d, 1);
        put16(d, 600);
        record(globals, 0x003D, d);
    }
    // Where each sheet's offset field lies in globals: the current size plus the four-byte record
    // header. Later records are appended behind it, so the positions stay valid.
    QList<qsizetype> boundsheetAt;
    for (const Sheet &s : sheets) {
        QByteArray d;
        put32(d, 0); // patched below
        d.append(char(0));
        d.append(char(0));
        d.append(char(s.name.size()));
        d.append(char(1));
        d += wide(s.name);
        boundsheetAt << globals.size() + 4;
        record(globals, 0x0085, d);
    }
    // Sheet substreams, collecting the shared strings.
    QList<QByteArray> bodies;
    for (const Sheet &s : sheets) {
        QByteArray b;
        record(b, 0x0809, bof(0x0010));
        // The extent is given as one past the last row and column, so the widest row sets the
        // column count and an empty sheet gets 0.
        int cols = 0;
        for (const auto &r : s.rows)
            cols = std::max<int>(cols, r.size());
        QByteArray dim;
        put32(dim, 0);
        put32(dim, quint32(s.rows.size()));
        put16(dim, 0);
        put16(dim, quint16(cols));
        put16(dim, 0);
        record(b, 0x0200, dim);
        for (int r = 0; r < s.rows.size(); ++r) {
            for (int c = 0; c < s.rows[r].size(); ++c) {
                const QString &text = s.rows[r][c];
                if (text.isEmpty())
                    continue;
                QByteArray d;
                put16(d, quint16(r));
                put16(d, quint16(c));
                put16(d, 0);
                double v = 0;
                if (s.numbers && plainNumber(text, &v)) {
                    putDouble(d, v);
                    record(b, 0x0203, d);
                } else {
                    // One table serves all sheets, and a repeated text reuses its index: 甲, 乙, 甲
                    // are stored as 0, 1, 0.
                    qsizetype index = sst.indexOf(text);
                    if (index < 0) {
                        index = sst.size();
                        sst << text;
                    }
                    put32(d, quint32(index));
                    record(b, 0x00FD, d);
                }
            }
        }
        record(b, 0x000A, {});
        bodies << b;
    }
    {
        QByteArray d;
        put32(d, quint32(sst.size()));
        put32(d, quint32(sst.size()));
        for (const QString &t : sst) {
            put16(d, quint16(t.size()));
            d.append(char(1));
            d += wide(t);
        }
        // A record's data may hold 8224 bytes and the table is not split over several. A
        // ten-character string takes 2 + 1 + 20 = 23 bytes, so 357 of them fit beside the two
        // counts. The check comes before the file is opened, so a refusal leaves the path
        // untouched.
        if (d.size() > 8224)
            return false; // small fixtures only
        record(globals, 0x00FC, d);
    }
    record(globals, 0x000A, {});
    QByteArray stream = globals;
    // A sheet starts where the stream ends before it is appended, so its offset must be patched in
    // first.
    for (int i = 0; i < bodies.size(); ++i) {
        qToLittleEndian<quint32>(quint32(stream.size()), stream.data() + boundsheetAt[i]);
        stream += bodies[i];
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(compoundFile(stream)) > 0;
}

namespace biff {
QByteArray record(quint16 type, const QByteArray &data)
{
    QByteArray r;
    // The qualified name is needed: this function hides the helper of the same name that appends
    // to a stream.
    fixtures::record(r, type, data);
    return r;
}
QByteArray bof(quint16 kind)
{
    return record(0x0809, fixtures::bof(kind));
}
QByteArray eof()
{
    return record(0x000A);
}
// The offset is written as given. The caller must work out where the sheet's substream starts in
// the finished stream, which writeXls does by patching.
QByteArray boundSheet(quint32 offset, const QString &name, quint8 kind)
{
    QByteArray d;
    put32(d, offset);
    d.append(char(0));
    d.append(char(kind));
    d.append(char(name.size()));
    d.append(char(1));
    d += wide(name);
    return record(0x0085, d);
}
// rows and columns are counts from zero and are not compared with the cells, so a caller can
// declare any extent it wants.
QByteArray dimensions(quint32 rows, quint16 columns)
{
    QByteArray d;
    put32(d, 0);
    put32(d, rows);
    put16(d, 0);
    put16(d, columns);
    put16(d, 0);
    return record(0x0200, d);
}
QByteArray number(quint16 row, quint16 column, double value)
{
    QByteArray d;
    put16(d, row);
    put16(d, column);
    put16(d, 0);
    putDouble(d, value);
    return record(0x0203, d);
}
} // namespace biff

// The stream is not checked, only padded and wrapped, so a test can store a workbook that writeXls
// would not produce.
bool writeXlsStream(const QString &path, const QByteArray &workbookStream)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(compoundFile(workbookStream)) > 0;
}

// Zips a one-sheet workbook around XML given by the caller, which goes in unchanged. With stored
// set the parts are kept uncompressed.
bool writeXlsxParts(const QString &path, const QByteArray &sheetXml, const QByteArray &sharedXml, bool stored)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), 0);
    if (!zip)
        return false;
    bool ok = true;
    // ok latches: after the first failure the remaining parts are skipped, but the archive is
    // still closed at the end.
    auto add = [&](const char *name, const QByteArray &bytes) {
        ok = ok && zipOpenNewFileInZip64(zip, name, nullptr, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
                                               stored ? 0 : 6, 0) == ZIP_OK &&
             zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    };
    // The relation and the part behind it are written under the same condition, so the package
    // never points to a shared strings part it lacks.
    const QByteArray shared = sharedXml.isEmpty() ? QByteArray()
                                                  : QByteArray("<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/"
                                                               "officeDocument/2006/relationships/sharedStrings\" "
                                                               "Target=\"sharedStrings.xml\"/>");
    add("[Content_Types].xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    add("_rels/.rels",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
        "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    add("xl/workbook.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
        "2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"\xE4\xBA\xBA\xE5\x91\x98\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    add("xl/_rels/workbook.xml.rels",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
        "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
            shared + "</Relationships>");
    add("xl/worksheets/sheet1.xml", sheetXml);
    if (!sharedXml.isEmpty())
        add("xl/sharedStrings.xml", sharedXml);
    // zipClose stands first so that it runs even when a part has failed; otherwise the handle
    // would leak.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Cells are joined by tabs without quoting, so a tab inside a cell starts a new column. Every row
// ends in CRLF, the last one too, and the file is opened without text mode to keep it so.
bool writeText(const QString &path, const QList<QStringList> &rows, TextCharset charset)
{
    QString text;
    for (const auto &r : rows)
        text += r.join(u'\t') + QStringLiteral("\r\n");
    QByteArray bytes;
    switch (charset) {
    case TextCharset::Utf8:
        bytes = text.toUtf8();
        break;
    case TextCharset::Utf8Bom:
        bytes = "\xEF\xBB\xBF" + text.toUtf8();
        break;
    case TextCharset::Gbk:
        bytes = cipher::toGbk(text).value_or(QByteArray());
        break;
    case TextCharset::Utf16Le:
        // The units are copied as they lie in memory, which matches the mark in front on a
        // little-endian host. The length is doubled because size() counts units, not bytes.
        bytes = QByteArray("\xFF\xFE", 2) +
                QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        break;
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Makes fieldCount text columns F1, F2 and so on, each 60 bytes wide: room for 30 Chinese
// characters in GBK, or 20 that take three bytes each in UTF-8. Being text, a code such as "01"
// keeps its zero.
bool writeDbf(const QString &path, const QList<QStringList> &rows, int fieldCount, const char *codePage)
{
    DBFHandle dbf = DBFCreateEx(QFile::encodeName(path).constData(), codePage);
    if (!dbf)
        return false;
    // The bytes must agree with the code page the file declares; a null codePage compares as empty
    // and so means UTF-8.
    const bool gbk = QByteArray(codePage) == "LDID/77";
    for (int f = 0; f < fieldCount; ++f)
        DBFAddField(dbf, QStringLiteral("F%1").arg(f + 1).toLatin1().constData(), FTString, 60, 0);
    // Rows go in ascending order because the library adds a record only at the index right after
    // the last one.
    for (int r = 0; r < rows.size(); ++r) {
        for (int f = 0; f < fieldCount; ++f) {
            // A row shorter than fieldCount is filled up with NULLs, and cells beyond it are
            // dropped.
            const QString v = f < rows[r].size() ? rows[r][f] : QString();
            const QByteArray bytes = gbk ? cipher::toGbk(v).value_or(QByteArray()) : v.toUtf8();
            if (v.isEmpty())
                DBFWriteNULLAttribute(dbf, r, f);
            else
                DBFWriteStringAttribute(dbf, r, f, bytes.constData());
        }
    }
    DBFClose(dbf);
    return true;
}

// One row of 14 columns, the first empty. The arguments do not follow the column order: xm lands
// at index 1, sfzh at 3 and unit at 7. In a sheet with numbers set, the 11-digit value becomes a
// number while the 19-digit one stays text.
QStringList staffRow(const QString &xm, const QString &unit, const QString &sfzh)
{
    return {QString(), xm, QStringLiteral("1"), sfzh, QStringLiteral("01"), QStringLiteral("城东支行"),
            QStringLiteral("6222020000000000001"), unit, QStringLiteral("13800138000"), QStringLiteral("1"),
            QStringLiteral("01"), QStringLiteral("00"), QStringLiteral("0"), QStringLiteral("附注")};
}

// RUVO_HOSTILE_DIR must be a string literal, as it is joined to the text at compile time. The path
// climbs out of that directory to its sibling.
QString otherProgram(const char *name)
{
    return QStringLiteral(RUVO_HOSTILE_DIR "/../other-programs/") + QString::fromLatin1(name);
}

QString hostile(const char *name)
{
    return QStringLiteral(RUVO_HOSTILE_DIR "/") + QString::fromLatin1(name);
}

// A file that cannot be opened and an empty one both give an empty array, so a test that needs the
// file should check the size.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content; a short write counts as failure, while writing no bytes succeeds and
// leaves an empty file.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace fixtures
