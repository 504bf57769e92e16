// Hands the input to one import reader as a file (the reader is chosen when
// the target is built: RUVO_FUZZ_XLS, _XLSX, _DBF, _TEXT). RUVO_FUZZ_XLSX_PARTS
// takes the input as the XML of a workbook's parts instead (sheet, shared
// strings and styles, in that order, each part ending at a line
// "--ruvo-part--") and writes them into a sound package, so that the XML is
// fuzzed and not the zip checksum.
#include "platform/formats/TableReaders.h"

#include <QDir>
#include <QFile>
#include <cstdint>
#include <unistd.h>
#if defined(RUVO_FUZZ_XLSX_PARTS)
#include <zip.h>
#endif

using namespace formats;

#if defined(RUVO_FUZZ_XLS)
#define RUVO_FUZZ_ENDING "xls"
#elif defined(RUVO_FUZZ_XLSX) || defined(RUVO_FUZZ_XLSX_PARTS)
#define RUVO_FUZZ_ENDING "xlsx"
#elif defined(RUVO_FUZZ_DBF)
#define RUVO_FUZZ_ENDING "dbf" // shapelib opens the name with this ending
#else
#define RUVO_FUZZ_ENDING "txt"
#endif

#if defined(RUVO_FUZZ_XLSX_PARTS)
namespace {

bool addPart(zipFile zip, const char *name, const QByteArray &data)
{
    zip_fileinfo info{};
    if (zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, 0, 0) != ZIP_OK)
        return false;
    const bool written = zipWriteInFileInZip(zip, data.constData(), unsigned(data.size())) == ZIP_OK;
    return zipCloseFileInZip(zip) == ZIP_OK && written;
}

// A package of one sheet "人员" with the given sheet, shared strings and
// styles parts.
bool writePackage(const QString &path, const QList<QByteArray> &parts)
{
    zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    bool ok = addPart(zip, "[Content_Types].xml",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
                      "ContentType=\"application/xml\"/></Types>")
              && addPart(zip, "_rels/.rels",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\""
                             + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>")
              && addPart(zip, "xl/workbook.xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel
                             + "\"><sheets><sheet name=\"人员\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
              && addPart(zip, "xl/_rels/workbook.xml.rels",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                         "<Relationship Id=\"rId2\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                         "<Relationship Id=\"rId3\" Type=\"" + rel + "/styles\" Target=\"styles.xml\"/></Relationships>")
              && addPart(zip, "xl/worksheets/sheet1.xml", parts.value(0))
              && addPart(zip, "xl/sharedStrings.xml", parts.value(1))
              && addPart(zip, "xl/styles.xml", parts.value(2));
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

} // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    static const QString path = QDir::tempPath() + QStringLiteral("/ruvo-fuzz-%1." RUVO_FUZZ_ENDING).arg(getpid());
#if defined(RUVO_FUZZ_XLSX_PARTS)
    {
        const QByteArray input(reinterpret_cast<const char *>(bytes), qsizetype(size));
        QList<QByteArray> parts;
        for (qsizetype from = 0; parts.size() < 3;) {
            const qsizetype end = input.indexOf("\n--ruvo-part--\n", from);
            parts << input.mid(from, end < 0 ? -1 : end - from);
            if (end < 0)
                break;
            from = end + 15;
        }
        if (!writePackage(path, parts))
            return 0;
    }
#else
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(bytes), qint64(size));
    }
#endif
#if defined(RUVO_FUZZ_DBF)
    // The same bytes as the table's memo file, for its memo fields' blocks.
    {
        QFile memo(path.chopped(3) + QStringLiteral("dbt"));
        if (!memo.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        memo.write(reinterpret_cast<const char *>(bytes), qint64(size));
    }
#endif
    RowSink sink;
    qint64 cells = 0;
    sink.row = [&](qint64, QStringList &row) {
        cells += row.size();
        return true;
    };
    sink.progress = [](qint64, qint64) { return true; };
#if defined(RUVO_FUZZ_XLS)
    (void)readXls(path, sink);
#elif defined(RUVO_FUZZ_XLSX) || defined(RUVO_FUZZ_XLSX_PARTS)
    (void)readXlsx(path, sink);
#elif defined(RUVO_FUZZ_DBF)
    (void)readDbf(path, sink);
#else
    (void)readTabText(path, sink);
#endif
    return 0;
}
