/*
 * Saves small grids in every format the tests name and reads the files back by other means than
 * the exporter: minizip and an XML reader for workbooks, shapelib for tables, and outside readers
 * that need python3. Text and .dbf files are also imported into a second grid with the same
 * definition and compared cell by cell. Where a save must be refused, the tests look at the
 * result, the row and column named in the error, and the directory, which must hold the old file
 * unchanged and nothing else. Each test works in its own temporary directory.
 */
#include "platform/grid/Grid.h"
#include "platform/grid/GridExport.h"
#include "platform/grid/TextCodec.h"
#include "platform/formats/text/TextDecoding.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "tests/support/ReadExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <limits>
#include <shapefil.h>
#include <sys/resource.h>
#include <unzip.h>

using dw::Grid;
using dw::SaveFormat;
using dw::Value;

namespace {

// Each oddity here has a test behind it: the angle brackets in the title must be escaped in HTML,
// the line break in a heading becomes a blank, and the code table makes the shown 男 differ from
// the stored 1, which is what exports must hold. The tests for tables address the columns by
// position, xh being 0 and bz 6, so their order matters.
dw::GridDef staffDef()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_export");
    d.title = QStringLiteral("人员<表>");
    d.columns = {
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")),
        dw::text(QStringLiteral("xbdm"), 1).header(QStringLiteral("性别")).codeTable({{QStringLiteral("男"), QStringLiteral("1")}}),
        dw::text(QStringLiteral("kpgw1"), 2).header(QStringLiteral("可聘\n岗位1")),
        dw::decimal(QStringLiteral("je"), 2).header(QStringLiteral("金额")),
        dw::date(QStringLiteral("rq")).header(QStringLiteral("日期")),
        dw::text(QStringLiteral("bz"), 50).header(QStringLiteral("备注")),
    };
    return d;
}

// Three rows: plain, with characters that need quoting, and mostly NULL.
void fill(Grid &g)
{
    auto add = [&](qint64 xh, const QString &xm, const QString &xb, const QString &gw, const char *je, QDate rq,
                   const QString &bz) {
        const int r = g.insertRow(0);
        g.setItem(r, u"xh", Value::integer(xh));
        g.setItem(r, u"xm", Value::string(xm));
        g.setItem(r, u"xbdm", Value::string(xb));
        g.setItem(r, u"kpgw1", Value::string(gw));
        // Without an amount the cell is left as insertRow made it, which is NULL; parsing is
        // skipped too, because its result is dereferenced.
        if (je)
            g.setItem(r, u"je", Value::decimal(*db::Decimal::parse(QString::fromUtf8(je))));
        g.setItem(r, u"rq", Value::date(rq));
        g.setItem(r, u"bz", Value::string(bz));
    };
    add(1, QStringLiteral("张三"), QStringLiteral("1"), QStringLiteral("01"), "1234.5", QDate(2024, 3, 1), QStringLiteral("甲"));
    add(2, QStringLiteral("O'Neil, \"Jr\""), QStringLiteral("2"), QStringLiteral("00"), "-2", QDate(), QStringLiteral("a<b>&c"));
    add(3, QStringLiteral("李四"), QString(), QString(), nullptr, QDate(), QString());
}

// Opened without the Text flag, so line ends arrive as the file holds them and the comparisons can
// insist on \r\n.
QString readFile(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = f.readAll();
    // Only a .csv must begin with the UTF-8 byte order mark; for other names the second half of
    // the condition is already true. The mark does not show up in the compared texts, so decoding
    // has to drop it.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF") || !path.endsWith(QStringLiteral(".csv")));
    return formats::decodeGuessed(bytes);
}

using testsupport::readOutside;

bool havePython()
{
    return !QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty();
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty directory that
// is deleted at its end. The checks that list the whole directory rely on this. The scripted
// messages record what would otherwise be a message box.
class ExportTest : public ::testing::Test {
protected:
    QString path(const char *name) { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
    platform::ScriptedMessages messages;
};

// Every export is the owner's alone (it holds ID numbers and accounts),
// also one saved over a file that others could read.
TEST_F(ExportTest, ExportsAreReadableByTheirOwnerAlone)
{
    Grid g(staffDef());
    fill(g);
    // Every permission bit of group and others. One surviving bit makes the masked value nonzero,
    // and the failure then prints the full mode in hexadecimal.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    struct Case {
        const char *file;
        SaveFormat format;
    };
    const Case cases[] = {{"a.xlsx", SaveFormat::Excel},  {"b.xlsx", SaveFormat::ExcelNoHeadings},
                          {"a.csv", SaveFormat::Csv},     {"b.csv", SaveFormat::CsvNoHeadings},
                          {"a.txt", SaveFormat::Text},    {"b.txt", SaveFormat::TextWithHeadings},
                          {"a.dbf", SaveFormat::Dbf},     {"a.html", SaveFormat::Html}};
    for (const Case &c : cases) {
        for (const bool over : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (over ? " over a readable file" : ""));
            const QString file = path(c.file);
            if (over) {
                QFile old(file);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.close();
                // The old file gets mode 0644. An export that merely truncated and rewrote it
                // would inherit the read bits for group and others, so this pass fails unless the
                // permissions are tightened as well.
                ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ReadGroup | QFileDevice::ReadOther));
            } else {
                // The path must be free here, so that the permissions checked are those of a newly
                // made file.
                QFile::remove(file);
            }
            QString error;
            ASSERT_TRUE(dw::saveGrid(g, file, c.format, &error)) << error.toStdString();
            const QFileDevice::Permissions p = QFile::permissions(file);
            EXPECT_TRUE(p & QFileDevice::ReadOwner);
            EXPECT_EQ(int(p & others), 0) << std::hex << int(p);
        }
    }
}

TEST_F(ExportTest, CsvAndTextHoldStoredValuesInShownOrder)
{
    Grid g(staffDef());
    fill(g);
    // Sorting by xh downwards gives 3, 2, 1, and the filter then drops 3. The files must hold 2
    // before 1: the order and choice of rows on screen, not the order of insertion.
    g.setSort(QStringLiteral("xh D"));
    g.sort();
    g.setFilter(QStringLiteral("xh < 3"));
    g.filter();
    ASSERT_TRUE(dw::saveGrid(g, path("a.csv"), SaveFormat::Csv));
    // The name holds a comma and quotes, so it is quoted as a whole and its quotes are doubled.
    // The amount 1234.5 is written with its column's two decimals as 1234.50, the sex as its
    // stored code, and the missing date as nothing between two commas.
    EXPECT_EQ(readFile(path("a.csv")),
              QStringLiteral("编号,姓名,性别,可聘 岗位1,金额,日期,备注\r\n"
                             "2,\"O'Neil, \"\"Jr\"\"\",2,00,-2.00,,a<b>&c\r\n"
                             "1,张三,1,01,1234.50,2024-03-01,甲\r\n"));
    // With tabs between the fields, the comma and the quotes in the name need no quoting and stay
    // as they are.
    ASSERT_TRUE(dw::saveGrid(g, path("a.txt"), SaveFormat::Text));
    EXPECT_EQ(readFile(path("a.txt")), QStringLiteral("2\tO'Neil, \"Jr\"\t2\t00\t-2.00\t\ta<b>&c\r\n"
                                                      "1\t张三\t1\t01\t1234.50\t2024-03-01\t甲\r\n"));
    ASSERT_TRUE(dw::saveGrid(g, path("h.txt"), SaveFormat::TextWithHeadings));
    EXPECT_TRUE(readFile(path("h.txt")).startsWith(QStringLiteral("编号\t姓名\t")));
    ASSERT_TRUE(dw::saveGrid(g, path("n.csv"), SaveFormat::CsvNoHeadings));
    EXPECT_TRUE(readFile(path("n.csv")).startsWith(QStringLiteral("2,")));
}

TEST_F(ExportTest, TextImportsBackAllOrNothing)
{
    Grid g(staffDef());
    fill(g);
    ASSERT_TRUE(dw::saveGrid(g, path("a.txt"), SaveFormat::Text));
    Grid back(staffDef());
    EXPECT_EQ(back.importFile(path("a.txt")), 3);
    ASSERT_EQ(back.rowCount(), 3);
    // Rows count from 1 but columns from 0. The third row, mostly NULL, is compared too, so an
    // empty field must come back as NULL and not as an empty text or a zero.
    for (int r = 1; r <= 3; ++r)
        for (int c = 0; c < int(staffDef().columns.size()); ++c)
            EXPECT_EQ(back.item(r, c), g.item(r, c)) << r << "," << c;
    // Imported rows count as new and changed, not as rows that were already stored, so all three
    // are in the modified count.
    EXPECT_EQ(back.rowStatus(1), dw::RowStatus::NewModified);
    EXPECT_EQ(back.modifiedCount(), 3);

    // One value that does not fit refuses the whole import.
    EXPECT_LT(back.importText(QStringLiteral("4\t王五\n5\t赵六\t1\t01\tabc\n")), 0);
    EXPECT_LT(back.importText(QStringLiteral("6\t%1\n").arg(QString(17, u'名'))), 0); // longer than char(16)
    // Eight fields for seven columns: a field too many is refused, whereas a line with fewer
    // fields is accepted, as the three-field GBK line further down shows.
    EXPECT_LT(back.importText(QStringLiteral("7\ta\t1\t01\t1\t2024-01-01\tb\textra\n")), 0);
    // The first refused text began with a good row 4 before the bad row 5, so a count of 4 here
    // would mean that part of a failed import was kept.
    EXPECT_EQ(back.rowCount(), 3);
    // A header line can be skipped; GBK text files read as well; empty cells stay NULL.
    EXPECT_EQ(back.importText(QStringLiteral("编号\t姓名\n8\t孙七\t\t\t\t\t\t\n"), 2), 1);
    EXPECT_TRUE(back.item(4, u"xbdm").isNull());
    QFile gbk(path("gbk.txt"));
    ASSERT_TRUE(gbk.open(QIODevice::WriteOnly));
    gbk.write(dw::encodeGbk(QStringLiteral("9\t周八\t1\r\n")));
    gbk.close();
    EXPECT_EQ(back.importFile(path("gbk.txt")), 1);
    EXPECT_EQ(back.itemText(5, u"xm"), QStringLiteral("周八"));
    // Nothing has written this file: a path that cannot be opened gives a negative result, not a
    // count of 0.
    EXPECT_LT(back.importFile(path("gbk.csv")), 0);
}

// One part of a zip package; `found` tells whether the package holds it.
QByteArray zipPart(const QString &file, const char *name, bool *found = nullptr)
{
    // Cleared first, so that the answer is right on every way out, including when the package
    // cannot be opened.
    if (found)
        *found = false;
    unzFile zip = unzOpen64(QFile::encodeName(file).constData());
    EXPECT_NE(zip, nullptr) << file.toStdString();
    if (!zip)
        return {};
    QByteArray out;
    // The 1 asks for a case-sensitive match, so a part whose name differs only in case counts as
    // missing.
    if (unzLocateFile(zip, name, 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        if (found)
            *found = true;
        char buffer[65536];
        int n = 0;
        // A positive result is a piece of data, 0 the end and a negative number an error, which is
        // why n is checked after the loop. The part must be read to its end, because minizip
        // compares the checksum on closing only when everything was read.
        while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
            out.append(buffer, n);
        EXPECT_EQ(n, 0) << name;
        EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << name << ": checksum";
    }
    unzClose(zip);
    return out;
}

// Cells of the first sheet: "A1" -> text (shared strings resolved).
std::map<QString, QString> readXlsx(const QString &file)
{
    QStringList shared;
    bool hasShared = false;
    const QByteArray strings = zipPart(file, "xl/sharedStrings.xml", &hasShared);
    // A workbook without shared strings is valid: its cells then hold their texts themselves.
    // Every t element becomes one entry of the list, so a cell's index fits only as long as each
    // shared string has a single t.
    if (hasShared) {
        QXmlStreamReader x(strings);
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("t"))
                shared << x.readElementText();
    }
    std::map<QString, QString> cells;
    bool hasSheet = false;
    QXmlStreamReader x(zipPart(file, "xl/worksheets/sheet1.xml", &hasSheet));
    EXPECT_TRUE(hasSheet);
    // Both outlive one turn of the loop: a c element sets them, and the v or t element inside it,
    // which comes later in the stream, uses them.
    QString ref, type;
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == QLatin1String("c")) {
            ref = x.attributes().value(QLatin1String("r")).toString();
            type = x.attributes().value(QLatin1String("t")).toString();
        } else if (x.name() == QLatin1String("v")) {
            const QString v = x.readElementText();
            // For type s the v element holds an index into the shared strings, for example 0 for
            // the first; for other types it is the value as written.
            cells[ref] = type == QLatin1String("s") ? shared.value(v.toInt()) : v;
        } else if (x.name() == QLatin1String("t") && type == QLatin1String("inlineStr")) {
            cells[ref] = x.readElementText(); // a text held in its cell
        }
    }
    return cells;
}

TEST_F(ExportTest, XlsxReadsBackWithHeadingsNumbersAndTextCodes)
{
    Grid g(staffDef());
    fill(g);
    ASSERT_TRUE(dw::saveGrid(g, path("a.xlsx"), SaveFormat::Excel));
    // Not const, because the operator [] of a map adds a missing key. That is also why a NULL is
    // checked with count: reading the cell would create it.
    auto cells = readXlsx(path("a.xlsx"));
    EXPECT_EQ(cells[QStringLiteral("A1")], QStringLiteral("编号"));
    EXPECT_EQ(cells[QStringLiteral("D1")], QStringLiteral("可聘 岗位1"));
    EXPECT_EQ(cells[QStringLiteral("A2")], QStringLiteral("1"));
    EXPECT_EQ(cells[QStringLiteral("B2")], QStringLiteral("张三"));
    EXPECT_EQ(cells[QStringLiteral("C2")], QStringLiteral("1")); // the code, not 男
    EXPECT_EQ(cells[QStringLiteral("D2")], QStringLiteral("01")); // a text code keeps its zero
    // The cell holds the number itself, so the second decimal of the CSV's 1234.50 does not
    // appear.
    EXPECT_EQ(cells[QStringLiteral("E2")], QStringLiteral("1234.5"));
    EXPECT_EQ(cells[QStringLiteral("F2")], QStringLiteral("45352")); // 2024-03-01 as a date serial
    EXPECT_EQ(cells[QStringLiteral("B3")], QStringLiteral("O'Neil, \"Jr\""));
    EXPECT_EQ(cells.count(QStringLiteral("C4")), 0u); // NULL: no cell
    ASSERT_TRUE(dw::saveGrid(g, path("n.xlsx"), SaveFormat::ExcelNoHeadings));
    EXPECT_EQ(readXlsx(path("n.xlsx"))[QStringLiteral("B1")], QStringLiteral("张三"));
}

TEST_F(ExportTest, DbfReadsBackWithShapelibAndImports)
{
    Grid g(staffDef());
    fill(g);
    ASSERT_TRUE(dw::saveGrid(g, path("a.dbf"), SaveFormat::Dbf));
    // Shapelib counts both records and fields from 0, so record 0, field 4 is the amount in the
    // grid's row 1.
    DBFHandle h = DBFOpen(QFile::encodeName(path("a.dbf")).constData(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DBFGetFieldCount(h), 7);
    EXPECT_EQ(DBFGetRecordCount(h), 3);
    // Room for the eleven characters a field name can have when read, and the closing zero.
    char name[12] = {};
    int width = 0, decimals = 0;
    EXPECT_EQ(DBFGetFieldInfo(h, 4, name, &width, &decimals), FTDouble);
    EXPECT_STREQ(name, "JE");
    EXPECT_EQ(decimals, 2);
    EXPECT_EQ(DBFGetNativeFieldType(h, 5), 'D');
    EXPECT_EQ(QString::fromLatin1(DBFGetCodePage(h)), QStringLiteral("LDID/122"));
    // The pointer returned leads to a buffer that shapelib reuses on the next read, so the bytes
    // are copied at once. Trimming removes the blanks that pad a field of fixed width.
    EXPECT_EQ(formats::decodeGuessed(QByteArray(DBFReadStringAttribute(h, 0, 1)).trimmed()), QStringLiteral("张三"));
    EXPECT_EQ(QByteArray(DBFReadStringAttribute(h, 0, 3)).trimmed(), QByteArray("01"));
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(h, 0, 4), 1234.5);
    EXPECT_EQ(QByteArray(DBFReadStringAttribute(h, 0, 5)), QByteArray("20240301"));
    EXPECT_TRUE(DBFIsAttributeNULL(h, 2, 4));
    DBFClose(h);

    Grid back(staffDef());
    EXPECT_EQ(back.importFile(path("a.dbf")), 3);
    for (int r = 1; r <= 3; ++r)
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(back.item(r, c), g.item(r, c)) << r << "," << c;
}

// The grid reads a dBase table and a text file by the staff import's rules
// (one reader of tables, one decoder of texts): a character field keeps its
// leading blanks, a table's text is decoded strictly by its code page (a
// table whose text is not of it is refused), and a text file that is not
// UTF-8 is GB18030, characters beyond GBK among them.
TEST_F(ExportTest, TablesAndTextsImportByTheReadersOfTheStaffImport)
{
    // A table of the grid's own making: one field of text, one of dates.
    auto table = [&](const char *name, const QByteArray &text, const char *day) {
        DBFHandle h = DBFCreateEx(QFile::encodeName(path(name)).constData(), "LDID/122");
        EXPECT_NE(h, nullptr);
        if (!h)
            return;
        // The first six staff columns in their order; bz is left out, so a table need not have
        // every column of the grid to be imported.
        EXPECT_GE(DBFAddNativeFieldType(h, "XH", 'N', 4, 0), 0);
        EXPECT_GE(DBFAddNativeFieldType(h, "XM", 'C', 16, 0), 0);
        EXPECT_GE(DBFAddNativeFieldType(h, "XBDM", 'C', 1, 0), 0);
        EXPECT_GE(DBFAddNativeFieldType(h, "KPGW1", 'C', 2, 0), 0);
        EXPECT_GE(DBFAddNativeFieldType(h, "JE", 'N', 8, 2), 0);
        EXPECT_GE(DBFAddNativeFieldType(h, "RQ", 'D', 8, 0), 0);
        EXPECT_TRUE(DBFWriteIntegerAttribute(h, 0, 0, 7));
        // The direct write takes a pointer to non-const bytes, hence the copy. It stores the bytes
        // as given, with no conversion, which is what lets the last table hold text that its code
        // page does not allow.
        QByteArray bytes = text;
        EXPECT_TRUE(DBFWriteAttributeDirectly(h, 0, 1, bytes.data()));
        EXPECT_TRUE(DBFWriteNULLAttribute(h, 0, 2));
        EXPECT_TRUE(DBFWriteNULLAttribute(h, 0, 3));
        EXPECT_TRUE(DBFWriteNULLAttribute(h, 0, 4));
        EXPECT_TRUE(DBFWriteAttributeDirectly(h, 0, 5, const_cast<char *>(day)));
        DBFClose(h);
    };
    const struct {
        const char *file;
        QByteArray text;
        const char *day;
        int imported; // rows, or the refusal
        const char *name;
    } tables[] = {
        {"lead.dbf", dw::encodeGbk(QStringLiteral("  王五")), "20240229", 1, "  王五"},
        {"gbk.dbf", dw::encodeGbk(QStringLiteral("周八")), "20240301", 1, "周八"},
        {"bad.dbf", QByteArray("\x81\x20\x81"), "20240301", -5, nullptr}, // no GB18030 text
    };
    for (const auto &t : tables) {
        SCOPED_TRACE(t.file);
        table(t.file, t.text, t.day);
        Grid back(staffDef());
        EXPECT_EQ(back.importFile(path(t.file)), t.imported);
        // A refused table must leave the new grid without rows, so there is nothing further to
        // compare.
        if (t.imported < 0) {
            EXPECT_EQ(back.rowCount(), 0);
            continue;
        }
        EXPECT_EQ(back.itemText(1, u"xm"), QString::fromUtf8(t.name));
        EXPECT_EQ(back.item(1, u"rq"), Value::date(QDate::fromString(QString::fromLatin1(t.day), QStringLiteral("yyyyMMdd"))));
    }

    // U+4DAE is in GB18030 (four bytes), not in GBK.
    QFile text(path("wide.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    QStringEncoder gb18030("GB18030");
    text.write(gb18030.encode(QStringLiteral("9\t王\u4DAE\t1\r\n")));
    text.close();
    Grid back(staffDef());
    EXPECT_EQ(back.importFile(path("wide.txt")), 1);
    EXPECT_EQ(back.itemText(1, u"xm"), QStringLiteral("王\u4DAE"));
}

// The values outside programs lose most easily: an ID ending in X, an
// account of 19 digits with leading zeros, names beyond GBK (U+4DAE) and
// beyond the basic plane (U+2C79F), decimals, dates, NULLs, and remarks with
// commas, quotes, tabs and line breaks.
dw::GridDef hardDef()
{
    // The remark column takes 300 characters, more than the 254 bytes of a .dbf field, so whether
    // a table can be written depends on the texts in it and not on the declared width.
    dw::GridDef d;
    d.name = QStringLiteral("d_hard");
    d.columns = {
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")),
        dw::text(QStringLiteral("sfzh"), 18).header(QStringLiteral("身份证号")),
        dw::text(QStringLiteral("yhzh"), 19).header(QStringLiteral("银行账号")),
        dw::decimal(QStringLiteral("je"), 2).header(QStringLiteral("金额")),
        dw::date(QStringLiteral("rq")).header(QStringLiteral("日期")),
        dw::text(QStringLiteral("bz"), 300).header(QStringLiteral("备注")),
    };
    return d;
}

// What a row does not have is given as a null QString, a null pointer or an invalid date, and
// fillHard leaves that cell NULL. The number xh is not listed because it is taken from the row.
struct HardRow {
    QString xm, sfzh, yhzh;
    const char *je;
    QDate rq;
    QString bz;
};

void fillHard(Grid &g, const std::vector<HardRow> &rows)
{
    for (const HardRow &h : rows) {
        const int r = g.insertRow(0);
        g.setItem(r, u"xh", Value::integer(r));
        // The test is isNull and not isEmpty: a text that is empty but present would still be
        // stored, and only a missing one leaves the cell NULL.
        for (auto [name, text] : {std::pair{u"xm", h.xm}, std::pair{u"sfzh", h.sfzh}, std::pair{u"yhzh", h.yhzh},
                                  std::pair{u"bz", h.bz}})
            if (!text.isNull())
                g.setItem(r, name, Value::string(text));
        if (h.je)
            g.setItem(r, u"je", Value::decimal(*db::Decimal::parse(QString::fromUtf8(h.je))));
        if (h.rq.isValid())
            g.setItem(r, u"rq", Value::date(h.rq));
    }
}

const std::vector<HardRow> &hardRows()
{
    // Built once and handed out by reference. Between them the rows put a NULL into every column
    // but the number and the name, and the third has a remark that is nothing but a comma.
    static const std::vector<HardRow> rows{
        {QStringLiteral("王\u4DAE"), QStringLiteral("43010219800101001X"), QStringLiteral("0012345678901234567"), "1234.56",
         QDate(2024, 2, 29), QStringLiteral("备注, 有\"引号\"\t制表\n换行")},
        {QString::fromUtf8("陈\U0002C79F"), QStringLiteral("430102198001010020"), QStringLiteral("0000000000000000001"),
         "-0.05", QDate(), QString()},
        {QStringLiteral("张三"), QString(), QString(), nullptr, QDate(1999, 12, 31), QStringLiteral(",")},
    };
    return rows;
}

TEST_F(ExportTest, XlsxHoldsTheHardValuesExactly)
{
    Grid g(hardDef());
    fillHard(g, hardRows());
    ASSERT_TRUE(dw::saveGrid(g, path("hard.xlsx"), SaveFormat::Excel));
    auto cells = readXlsx(path("hard.xlsx"));
    // An empty pair of braces is a null QString and stands for a cell that must not exist. The
    // date 1999-12-31 is serial 36525: it lies 36524 days after 1899-12-31, and one is added for
    // the 29 February 1900 that the calendar counts.
    const QStringList expected[] = {
        {"1", "王\u4DAE", "43010219800101001X", "0012345678901234567", "1234.56", "45351", "备注, 有\"引号\"\t制表\n换行"},
        {"2", QString::fromUtf8("陈\U0002C79F"), "430102198001010020", "0000000000000000001", "-0.05", {}, {}},
        {"3", "张三", {}, {}, {}, "36525", ","},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 7; ++c) {
            // Columns 0 to 6 become A to G, and data starts in sheet row 2, below the headings: r
            // 0 and c 5 give F2, the first row's date.
            const QString ref = QChar(u'A' + c) + QString::number(r + 2);
            if (expected[r][c].isNull())
                EXPECT_EQ(cells.count(ref), 0u) << ref.toStdString() << ": NULL writes no cell";
            else
                EXPECT_EQ(cells[ref], expected[r][c]) << ref.toStdString();
        }
}

// The part of an exported workbook that holds its texts as written: the
// shared strings, or the sheet itself when its cells hold their texts.
QByteArray textPartOf(const QString &file)
{
    // Either way of storing texts is accepted. The XML is returned undecoded, so the caller can
    // check its characters one by one.
    bool found = false;
    const QByteArray shared = zipPart(file, "xl/sharedStrings.xml", &found);
    if (found)
        return shared;
    const QByteArray sheet = zipPart(file, "xl/worksheets/sheet1.xml", &found);
    EXPECT_TRUE(found);
    return sheet;
}

// What XML cannot carry (control characters but tab and line feed, U+FFFE,
// U+FFFF, a surrogate without its pair) is written as the format's escape
// "_xHHHH_"; text that reads like an escape keeps its underscore escaped.
// The file stays well-formed for every reader.
TEST_F(ExportTest, XlsxEscapesWhatXmlCannotCarry)
{
    dw::GridDef d;
    d.name = QStringLiteral("d_texts");
    d.columns = {dw::text(QStringLiteral("bz"), 0).header(QStringLiteral("备注_x0041_"))};
    Grid g(d);
    struct Case {
        QString text;
        const char *written; // as the XML text of the workbook holds it
    };
    // The last case is the subtle one: _x0041 alone is no escape, but the escape written for \r
    // starts with an underscore and would complete it to _x0041_, so its own underscore must be
    // escaped too. By contrast _x1_ has too few digits and _x00G0_ a letter that is not
    // hexadecimal, so both stay as typed.
    const Case cases[] = {
        {QStringLiteral("回车\r\n换行"), "回车_x000D_\n换行"},
        {QStringLiteral("_x000D_ 与 _x00e9_"), "_x005F_x000D_ 与 _x005F_x00e9_"},
        {QStringLiteral("张") + QChar(0) + QStringLiteral("三\x01\x1F"), "张_x0000_三_x0001__x001F_"},
        {QStringLiteral("非") + QChar(0xFFFF) + QChar(0xFFFE) + QChar(0xFDD0), "非_xFFFF__xFFFE_\uFDD0"},
        {QStringLiteral("孤") + QChar(0xD842) + QStringLiteral("半") + QChar(0xDFB7), "孤_xD842_半_xDFB7_"},
        {QString::fromUtf8("吉\U00020BB7\t_x1_ _x00G0_"), "吉\U00020BB7\t_x1_ _x00G0_"},
        {QStringLiteral("_x0041\r_x0042") + QChar(0xDC00), "_x005F_x0041_x000D__x005F_x0042_xDC00_"},
    };
    for (const Case &c : cases)
        ASSERT_TRUE(g.setItem(g.insertRow(0), u"bz", Value::string(c.text)));
    QString error;
    ASSERT_TRUE(dw::saveGrid(g, path("x.xlsx"), SaveFormat::Excel, &error)) << error.toStdString();
    const QByteArray xml = textPartOf(path("x.xlsx"));
    const QString text = QString::fromUtf8(xml);
    // Bytes that are not UTF-8 decode to a replacement character, so encoding the text again gives
    // other bytes and the comparison fails.
    EXPECT_EQ(text.toUtf8(), xml) << "not UTF-8 throughout";
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A high surrogate counts as paired only if a low one follows directly. The loop then
        // steps over both halves, so a low surrogate it meets on its own is always a stray one.
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        EXPECT_FALSE((c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE || c == 0xFFFF || (QChar::isSurrogate(c) && !pair))
            << "U+" << std::hex << int(c) << " at " << std::dec << i;
        i += pair ? 1 : 0;
    }
    QXmlStreamReader x(xml);
    while (!x.atEnd())
        x.readNext();
    EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
    auto cells = readXlsx(path("x.xlsx"));
    EXPECT_EQ(cells[QStringLiteral("A1")], QStringLiteral("备注_x005F_x0041_"));
    // The reader undoes the XML but not the _xHHHH_ escapes, so the cells are compared with the
    // written form and not with the original text. Row 1 is the heading, which puts case 0 in A2.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cells[QStringLiteral("A%1").arg(i + 2)], QString::fromUtf8(cases[i].written)) << i;
    if (havePython()) {
        // One line for the heading and one for each of the seven texts: an outside reader must
        // open the workbook and find every cell.
        EXPECT_EQ(readOutside("xlsx", path("x.xlsx")).size(), std::size(cases) + 1);
    }
}

// The workbook's calendar starts on 1900-01-01 (serial 1) and counts a
// 29 February 1900 (1900-03-01 is 61); a date before its start is written as
// its text. Each reads back as the date it was.
TEST_F(ExportTest, XlsxDatesBeforeTheCalendarReadBackAsTheSameDate)
{
    dw::GridDef d;
    d.name = QStringLiteral("d_dates");
    d.columns = {dw::date(QStringLiteral("rq")).header(QStringLiteral("日期")),
                 dw::dateTime(QStringLiteral("sj")).header(QStringLiteral("时间"))};
    Grid g(d);
    struct Case {
        QDate date;
        const char *written;
        const char *timeWritten; // the same day at 12:00:00
    };
    // 1900-02-28 is day 31 + 28 = 59. The next real day would be 60, but that number belongs to
    // the counted 29 February, so 1900-03-01 is 61. Noon adds half a day, which gives 61.5. The
    // day before the start has no serial and is written as text.
    const Case cases[] = {
        {QDate(1753, 1, 1), "1753-01-01", "1753-01-01 12:00:00"},
        {QDate(1899, 12, 31), "1899-12-31", "1899-12-31 12:00:00"},
        {QDate(1900, 1, 1), "1", "1.5"},
        {QDate(1900, 2, 28), "59", "59.5"},
        {QDate(1900, 3, 1), "61", "61.5"},
        {QDate(2024, 2, 29), "45351", "45351.5"},
    };
    for (const Case &c : cases) {
        const int r = g.insertRow(0);
        ASSERT_TRUE(g.setItem(r, u"rq", Value::date(c.date)));
        ASSERT_TRUE(g.setItem(r, u"sj", Value::dateTime(QDateTime(c.date, QTime(12, 0)))));
    }
    ASSERT_TRUE(dw::saveGrid(g, path("d.xlsx"), SaveFormat::ExcelNoHeadings));
    auto cells = readXlsx(path("d.xlsx"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cells[QStringLiteral("A%1").arg(i + 1)], QString::fromLatin1(cases[i].written)) << i;
        EXPECT_EQ(cells[QStringLiteral("B%1").arg(i + 1)], QString::fromLatin1(cases[i].timeWritten)) << i;
        // A serial read the calendar's way gives the date back.
        bool serial = false;
        // The conversion fails for a date written as text, such as 1753-01-01, and only real
        // serials go on to the check.
        const int days = cells[QStringLiteral("A%1").arg(i + 1)].toInt(&serial);
        if (serial) {
            // From 61 on, the extra day is taken off again: 61 becomes 60 days after 1899-12-31,
            // which is 1900-03-01, while 59 is used as it is and gives 1900-02-28.
            EXPECT_EQ(QDate(1899, 12, 31).addDays(days - (days >= 61 ? 1 : 0)), cases[i].date) << i;
        }
    }
}

// A .dbf takes code page 936 only: a name beyond it refuses the whole file,
// naming row and column, and leaves the target as it was, and so does a
// text longer than a field's 254 bytes: no text is cut. Empty dates are
// blank; early dates are written as they are.
TEST_F(ExportTest, DbfRefusesWhatItCannotHoldAndKeepsDatesAndTextsReadable)
{
    Grid g(hardDef());
    fillHard(g, hardRows());
    QFile old(path("hard.dbf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Known content, so that the checks after each refusal can tell an untouched target from one
    // that was emptied or partly written.
    old.write("old");
    old.close();
    // The order matters: the first save stops at row 1, whose name is replaced at the end of the
    // pass so that the second save reaches the name in row 2. After both passes no name stands in
    // the way of the later saves.
    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        QString error;
        EXPECT_FALSE(dw::saveGrid(g, path("hard.dbf"), SaveFormat::Dbf, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("第 %1 行“姓名”列").arg(row))) << error.toStdString();
        EXPECT_TRUE(error.contains(row == 1 ? QStringLiteral("\u4DAE") : QString::fromUtf8("\U0002C79F")));
        EXPECT_TRUE(error.contains(QStringLiteral(".xlsx")) && error.contains(QStringLiteral("CSV")));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("old"));
        old.close();
        // A temporary file left beside the target would appear as a second entry.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("hard.dbf")});
        g.setItem(row, u"xm", Value::string(QStringLiteral("王岩")));
    }

    QString error;
    // One byte for the a and two for each of the 200 characters make the 401 bytes the message
    // must state, although 201 characters fit the column.
    g.setItem(3, u"bz", Value::string(u'a' + QString(200, u'长')));
    EXPECT_FALSE(dw::saveGrid(g, path("hard.dbf"), SaveFormat::Dbf, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("第 3 行“备注”列的文本有 401 个字节"))) << error.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    old.close();
    // 1 + 2 x 126 + 1 bytes: the widest a field holds, written whole.
    const QString longText = u'a' + QString(126, u'长') + u'b';
    g.setItem(3, u"bz", Value::string(longText));
    g.setItem(3, u"rq", Value::date(QDate(1753, 1, 1)));
    ASSERT_TRUE(dw::saveGrid(g, path("hard.dbf"), SaveFormat::Dbf, &error)) << error.toStdString();
    DBFHandle h = DBFOpen(QFile::encodeName(path("hard.dbf")).constData(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(QByteArray(DBFReadStringAttribute(h, 0, 2)), QByteArray("43010219800101001X"));
    EXPECT_EQ(QByteArray(DBFReadStringAttribute(h, 1, 3)), QByteArray("0000000000000000001"));
    EXPECT_EQ(QByteArray(DBFReadStringAttribute(h, 0, 5)), QByteArray("20240229"));
    EXPECT_EQ(QByteArray(DBFReadStringAttribute(h, 1, 5)).trimmed(), QByteArray()) << "an empty date is blank";
    EXPECT_EQ(QByteArray(DBFReadStringAttribute(h, 2, 5)), QByteArray("17530101"));
    EXPECT_EQ(QString::fromLatin1(DBFReadStringAttribute(h, 1, 4)).trimmed(), QStringLiteral("-0.05"));
    EXPECT_EQ(formats::decodeGuessed(QByteArray(DBFReadStringAttribute(h, 0, 6)).trimmed()),
              QStringLiteral("备注, 有\"引号\"\t制表\n换行"));
    // Not trimmed, unlike the remark before it: this text fills the field to its last byte, so
    // there is no padding and the b at the end must be present.
    EXPECT_EQ(formats::decodeGuessed(QByteArray(DBFReadStringAttribute(h, 2, 6))), longText);
    DBFClose(h);
}

// Whole numbers beyond the decimal range were written as 0 in a field sized
// for "0"; a number no field can hold refuses the file, naming row and column.
TEST_F(ExportTest, DbfNumbersReadBackExactlyOrRefuseTheFile)
{
    if (!havePython())
        GTEST_SKIP() << "python3 is needed to read the file back";
    const qint64 max = std::numeric_limits<qint64>::max(), min = std::numeric_limits<qint64>::min();
    dw::GridDef d;
    d.name = QStringLiteral("d_numbers");
    d.columns = {dw::number(QStringLiteral("zh")).header(QStringLiteral("账号")),
                 dw::decimal(QStringLiteral("je"), 4).header(QStringLiteral("金额")),
                 dw::real(QStringLiteral("bl")).header(QStringLiteral("比例"))};
    Grid g(d);
    const qint64 whole[] = {max, min + 1, 922337203685478, -1, 0};
    // The first two amounts take exactly 20 characters with their four decimals: 15 digits, a
    // point and 4 more, or a minus sign with 14 digits before the point.
    const char *decimals[] = {"922337203685477.5807", "-92233720368547.5807", "0.0001", "-0.5", "12"};
    // The field keeps four decimals, so 1e-9 is written as 0.0000, and 123456789012345.5 becomes
    // 123456789012345.5000, again 20 characters.
    const double reals[] = {123456789012345.5, -0.25, 1e-9, 0, 7};
    for (int i = 0; i < 5; ++i) {
        const int r = g.insertRow(0);
        ASSERT_TRUE(g.setItem(r, u"zh", Value::integer(whole[i])));
        ASSERT_TRUE(g.setItem(r, u"je", Value::decimal(*db::Decimal::parse(QString::fromLatin1(decimals[i])))));
        ASSERT_TRUE(g.setItem(r, u"bl", Value::real(reals[i])));
    }
    // The smallest integer marks NULL in the grid's store: refused, not kept as NULL.
    EXPECT_FALSE(g.setItem(2, u"zh", Value::integer(min)));
    // The refused call must not have touched the cell, which still holds the smallest number that
    // can be stored.
    EXPECT_EQ(g.item(2, 0), Value::integer(min + 1));
    QString error;
    ASSERT_TRUE(dw::saveGrid(g, path("n.dbf"), SaveFormat::Dbf, &error)) << error.toStdString();
    const QStringList lines = readOutside("dbf", path("n.dbf"));
    // Three lines describe the fields and five hold the rows, so row r stands at index 3 + r.
    ASSERT_EQ(lines.size(), 3 + 5) << lines.join(u'|').toStdString();
    SCOPED_TRACE(lines.join(u'|').toStdString());
    EXPECT_EQ(lines[0], QStringLiteral("F\tZH\tN\t20\t0"));
    EXPECT_EQ(lines[1], QStringLiteral("F\tJE\tN\t20\t4"));
    const QStringList expected[] = {
        {"9223372036854775807", "922337203685477.5807", "123456789012345.5000"},
        {"-9223372036854775807", "-92233720368547.5807", "-0.2500"},
        {"922337203685478", "0.0001", "0.0000"},
        {"-1", "-0.5000", "0.0000"},
        {"0", "12.0000", "7.0000"},
    };
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(lines[3 + r], QStringLiteral("R\t") + expected[r].join(u'\t')) << r;
    Grid back(d);
    ASSERT_EQ(back.importFile(path("n.dbf")), 5);
    // Only the whole numbers and the decimals are compared: the third column may lose digits on
    // the way, as 1e-9 does.
    for (int r = 1; r <= 5; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(back.item(r, c), g.item(r, c)) << r << "," << c;

    // A number no 20-character field holds refuses the file and keeps the old one.
    struct Bad {
        const char *column;
        Value value;
        const char *where;
    };
    // The amount is 21 characters long with its sign, one more than the field has. Without the
    // minus sign the same number fits, as the first row has shown.
    for (const Bad &bad : {Bad{"je", Value::decimal(*db::Decimal::parse(u"-922337203685477.5807")), "第 4 行“金额”列"},
                           Bad{"bl", Value::real(1e300), "第 4 行“比例”列"},
                           Bad{"bl", Value::real(std::numeric_limits<double>::infinity()), "第 4 行“比例”列"}}) {
        const int column = g.columnIndex(QString::fromLatin1(bad.column));
        // Kept and put back after each pass, so that every refusal comes from one bad value alone
        // and names that value's column.
        const Value before = g.item(4, column);
        ASSERT_TRUE(g.setItem(4, column, bad.value));
        error.clear();
        EXPECT_FALSE(dw::saveGrid(g, path("n.dbf"), SaveFormat::Dbf, &error)) << bad.value.toString().toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(bad.where))) << error.toStdString();
        ASSERT_TRUE(g.setItem(4, column, before));
        // The rows of the earlier file must read the same after the refused save; skipping three
        // lines leaves out the descriptions of the fields.
        EXPECT_EQ(readOutside("dbf", path("n.dbf")).mid(3), lines.mid(3));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("n.dbf")});
    }
}

// 64-bit whole numbers and 19-digit decimals do not fit a floating-point
// number: such a value is written as its digits, every other as a number;
// what a cell cannot hold refuses the file, naming row and column.
TEST_F(ExportTest, XlsxNumbersReadBackExactlyAndTooLongTextsRefuseTheFile)
{
    if (!havePython())
        GTEST_SKIP() << "python3 is needed to read the file back";
    // A double holds every whole number up to 2^53, which is 9007199254740992. Beyond it not every
    // whole number has a double of its own, so 2^53 + 1 would come back as 2^53.
    const qint64 max = std::numeric_limits<qint64>::max(), two53 = qint64(1) << 53;
    dw::GridDef d;
    d.name = QStringLiteral("d_numbers");
    d.columns = {dw::number(QStringLiteral("zh")).header(QStringLiteral("账号")),
                 dw::decimal(QStringLiteral("je"), 4).header(QStringLiteral("金额")),
                 dw::real(QStringLiteral("bl")).header(QStringLiteral("比例")),
                 dw::text(QStringLiteral("bz"), 0).header(QStringLiteral("备注"))};
    Grid g(d);
    struct Row {
        qint64 whole;
        const char *decimal;
        const char *wholeBack, *decimalBack; // as a reader gets them
    };
    // The rows stand on both sides of that limit, for either sign: 2^53 is a number and 2^53 + 1 a
    // text. For decimals the digits decide: 123456789012.3456 with 16 digits is still written as a
    // number, 99999999999999.9999 with 18 is not.
    const Row rows[] = {
        {two53, "922337203685477.5807", "number 9007199254740992", "text 922337203685477.5807"},
        {two53 + 1, "-922337203685477.5807", "text 9007199254740993", "text -922337203685477.5807"},
        {max, "123456789012.3456", "text 9223372036854775807", "number 123456789012.3456"},
        {-max, "0.1", "text -9223372036854775807", "number 0.1"},
        {-two53, "-1234.56", "number -9007199254740992", "number -1234.56"},
        {-two53 - 1, "99999999999999.9999", "text -9007199254740993", "text 99999999999999.9999"},
    };
    for (const Row &row : rows) {
        const int r = g.insertRow(0);
        ASSERT_TRUE(g.setItem(r, u"zh", Value::integer(row.whole)));
        ASSERT_TRUE(g.setItem(r, u"je", Value::decimal(*db::Decimal::parse(QString::fromLatin1(row.decimal)))));
    }
    // The most characters a workbook cell can hold. It is stored and read back whole, so the
    // refusal below happens at exactly one character more.
    const QString longest(32767, u'长');
    ASSERT_TRUE(g.setItem(1, u"bz", Value::string(longest)));
    ASSERT_TRUE(g.setItem(1, u"bl", Value::real(0.25)));
    QString error;
    ASSERT_TRUE(dw::saveGrid(g, path("n.xlsx"), SaveFormat::ExcelNoHeadings, &error)) << error.toStdString();
    std::map<QString, QString> cells;
    for (const QString &line : readOutside("xlsx", path("n.xlsx"))) {
        const QStringList f = line.split(u'\t');
        // Only lines with four fields describe a cell: the second is its place, the third its kind
        // and the fourth its value. Kind and value are joined, so 0.25 in C1 becomes "number 0.25"
        // and a number written as text cannot pass for a number.
        if (f.size() == 4)
            cells[f[1]] = f[2] + u' ' + f[3];
    }
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(cells[QStringLiteral("A%1").arg(r + 1)], QString::fromLatin1(rows[r].wholeBack)) << r;
        EXPECT_EQ(cells[QStringLiteral("B%1").arg(r + 1)], QString::fromLatin1(rows[r].decimalBack)) << r;
    }
    EXPECT_EQ(cells[QStringLiteral("C1")], QStringLiteral("number 0.25"));
    EXPECT_EQ(cells[QStringLiteral("D1")], QStringLiteral("text ") + longest);

    // One character more, or a number no cell holds, refuses the file and
    // leaves the old one as it was.
    struct Bad {
        int row;
        const char *column;
        Value value;
        const char *where;
    };
    for (const Bad &bad : {Bad{4, "bz", Value::string(longest + u'长'), "第 4 行“备注”列的文本有 32768 个字符"},
                           Bad{2, "bl", Value::real(std::numeric_limits<double>::infinity()), "第 2 行“比例”列"}}) {
        const int column = g.columnIndex(QString::fromLatin1(bad.column));
        const Value before = g.item(bad.row, column);
        ASSERT_TRUE(g.setItem(bad.row, column, bad.value));
        error.clear();
        EXPECT_FALSE(dw::saveGrid(g, path("n.xlsx"), SaveFormat::Excel, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(bad.where))) << error.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("n.xlsx")});
        // The first file was saved without headings and the refused save asked for them. A
        // replaced file would have the heading 账号 in A1, so finding the number there proves that
        // the old one survived.
        EXPECT_EQ(readXlsx(path("n.xlsx"))[QStringLiteral("A1")], QStringLiteral("9007199254740992"));
        ASSERT_TRUE(g.setItem(bad.row, column, before));
    }
}

TEST_F(ExportTest, HtmlEscapesTexts)
{
    Grid g(staffDef());
    fill(g);
    ASSERT_TRUE(dw::saveGrid(g, path("a.html"), SaveFormat::Html));
    const QString html = readFile(path("a.html"));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>人员&lt;表&gt;</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<th>姓名</th>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>a&lt;b&gt;&amp;c</td>")));
    // Amounts are aligned to the right and show their column's two decimals, as in the CSV.
    EXPECT_TRUE(html.contains(QStringLiteral("<td align=\"right\">1234.50</td>")));
}

// Control characters in a cell were written raw, and an HTML5 parser
// rejects the page: they are shown as control pictures or left out.
TEST_F(ExportTest, HtmlHoldsNoCharacterAParserRejects)
{
    if (!havePython())
        GTEST_SKIP() << "python3 is needed to read the file back";
    dw::GridDef d;
    d.name = QStringLiteral("d_controls");
    d.title = QStringLiteral("名单\x01");
    d.columns = {dw::text(QStringLiteral("xm"), 0).header(QStringLiteral("姓\x1F名")),
                 dw::text(QStringLiteral("bz"), 0).header(QStringLiteral("备注"))};
    Grid g(d);
    // All 33 characters go into one cell, so one that is dropped or moved shifts the rest and the
    // comparison fails.
    QString every; // U+0000 to U+001F and DEL
    for (char16_t c = 0; c < 0x20; ++c)
        every += QChar(c);
    every += QChar(0x7F);
    struct Case {
        QString stored;
        QString shown; // as the reader prints it: \t \n \r \x0c escaped
    };
    QString pictures;
    // A control character is shown as the picture at 0x2400 plus its code, so 1 becomes U+2401.
    // Tab, line feed, form feed and carriage return are the exceptions: they come back as
    // themselves, in the escaped form the reader prints.
    for (char16_t c = 0; c < 0x20; ++c)
        pictures += c == 9 ? QStringLiteral("\\t") : c == 10 ? QStringLiteral("\\n") : c == 12 ? QStringLiteral("\\x0c")
                  : c == 13 ? QStringLiteral("\\r") : QString(QChar(char16_t(0x2400 + c)));
    pictures += QChar(0x2421);
    // Controls from 0x80 to 0x9F, noncharacters and lone surrogates have no picture and are left
    // out, so the text around them closes up. The last case makes sure that a proper surrogate
    // pair and the markup characters survive.
    const Case cases[] = {
        {QStringLiteral("张\x00三"), QStringLiteral("张\u2400三")},
        {every, pictures},
        {QStringLiteral("a") + QChar(0x85) + QChar(0x9F) + QChar(0xFDD0) + QChar(0xFFFE) + QChar(0xFFFF) + u'b',
         QStringLiteral("ab")},
        {QStringLiteral("x") + QChar(0xD800) + u'y' + QChar(0xDC00), QStringLiteral("xy")},
        {QString::fromUtf8("陈\U0002C79F<&>\""), QString::fromUtf8("陈\U0002C79F<&>\"")},
    };
    for (const Case &c : cases) {
        const int r = g.insertRow(0);
        ASSERT_TRUE(g.setItem(r, u"xm", Value::string(c.stored)));
        // Looks like a reference to a control character. Its ampersand has to be escaped, or the
        // parser would resolve the reference and report an error.
        ASSERT_TRUE(g.setItem(r, u"bz", Value::string(QStringLiteral("&#1;"))));
    }
    ASSERT_TRUE(dw::saveGrid(g, path("c.html"), SaveFormat::Html));
    const QStringList lines = readOutside("html", path("c.html"));
    QStringList errors, cells;
    // The reader's lines that start with E are parse errors; the others are the cells in document
    // order.
    for (const QString &line : lines)
        (line.startsWith(u'E') ? errors : cells) << line;
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u' ').toStdString();
    ASSERT_EQ(cells.size(), 2 + 2 * 5) << lines.join(u'|').toStdString();
    EXPECT_EQ(cells[0], QStringLiteral("T\tth\t姓\u241F名"));
    for (int r = 0; r < 5; ++r) {
        // Two headings come first and each row adds two cells, so for r 1 the name is at index 4
        // and the remark at 5.
        EXPECT_EQ(cells[2 + 2 * r], QStringLiteral("T\ttd\t") + cases[r].shown) << r;
        EXPECT_EQ(cells[3 + 2 * r], QStringLiteral("T\ttd\t&#1;")) << "a typed reference stays text";
    }
    EXPECT_TRUE(readFile(path("c.html")).contains(QStringLiteral("<title>名单\u2401</title>")));
}

TEST_F(ExportTest, SaveAsAsksForFileAndFormat)
{
    Grid g(staffDef());
    fill(g);
    // Answers are queued before the call that uses them, so saveGridAs finds its reply waiting and
    // no real dialog opens.
    platform::ScriptedFileDialogs dialogs;
    dialogs.cancel();
    // The result tells three outcomes apart: 0 when the user cancels, 1 when the file was saved
    // and -1 when saving failed.
    EXPECT_EQ(dw::saveGridAs(g), 0);
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].kind, platform::FileRequest::Save);
    EXPECT_TRUE(dialogs.asked()[0].filter.contains(QStringLiteral("(*.dbf)")));

    // The chosen name has no extension, so the filter decides both the format and the .txt that is
    // added to it. In the next answer no filter is given and the name's own .csv decides.
    dialogs.answer(path("chosen"), dw::saveFilters()[int(SaveFormat::TextWithHeadings)]);
    EXPECT_EQ(dw::saveGridAs(g), 1);
    EXPECT_TRUE(readFile(path("chosen.txt")).startsWith(QStringLiteral("编号\t")));
    dialogs.answer(path("b.csv"));
    EXPECT_EQ(dw::saveGridAs(g), 1);
    EXPECT_TRUE(readFile(path("b.csv")).startsWith(QStringLiteral("编号,")));
    dialogs.answer(dir.filePath(QStringLiteral("no/such/dir/c.xlsx")));
    EXPECT_EQ(dw::saveGridAs(g), -1);
    // A single message over the whole test: the failed save reported itself, while cancelling and
    // the two successful saves stayed silent.
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_TRUE(messages.last()->text.contains(QStringLiteral("c.xlsx")));
}

// Writes of this process beyond `bytes` into any file fail (EFBIG), as on a
// disk that is full, while it lives.
class FileSizeLimit {
public:
    // The limit applies to the whole process and not to one file, so an object of this class
    // should live only as long as the save under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // Going over the limit raises SIGXFSZ, which ends the process by default. It is ignored
        // before the limit drops, so the write returns an error instead of killing the test run.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without special rights.
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the handler comes back. In the reverse order a write in
        // between could still end the process.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

// A file the disk could not take whole is refused, in every format, also
// when only its last bytes (the end of a table, its header's count) are
// left out, and nothing is left behind under its name or beside it.
TEST_F(ExportTest, AFileTheDiskCannotTakeWholeIsRefusedAndLeavesNothing)
{
    Grid g(staffDef());
    // Enough rows to take every format past the 64 KiB checked below, so that a limit at half the
    // size falls among the data and not in a file header.
    for (int i = 0; i < 4000; ++i) {
        const int r = g.insertRow(0);
        g.setItem(r, u"xh", Value::integer(i + 1));
        g.setItem(r, u"xm", Value::string(QStringLiteral("人员%1").arg(i)));
        g.setItem(r, u"kpgw1", Value::string(QStringLiteral("01")));
        g.setItem(r, u"je", Value::decimal(db::Decimal(i)));
        g.setItem(r, u"rq", Value::date(QDate(2024, 3, 1).addDays(i % 300)));
        g.setItem(r, u"bz", Value::string(QStringLiteral("备注%1").arg(i % 37)));
    }
    // A workbook whose last rows make no cells (NULLs, empty texts), or
    // that has no cell at all, is whole all the same.
    {
        Grid blank(staffDef());
        const int r = blank.insertRow(0);
        blank.setItem(r, u"xm", Value::string(QStringLiteral("")));
        EXPECT_TRUE(dw::saveGrid(blank, path("blank.xlsx"), SaveFormat::ExcelNoHeadings));
        Grid tail(staffDef());
        fill(tail);
        tail.setItem(tail.insertRow(0), u"bz", Value::string(QStringLiteral("")));
        tail.insertRow(0);
        for (const SaveFormat f : {SaveFormat::Excel, SaveFormat::ExcelNoHeadings}) {
            ASSERT_TRUE(dw::saveGrid(tail, path("tail.xlsx"), f));
            // The name of the third filled row, in sheet row 4 below headings and row 3 without.
            // The two rows after it write no cells and must not make the file look incomplete.
            EXPECT_EQ(readXlsx(path("tail.xlsx"))[QString::fromLatin1(f == SaveFormat::Excel ? "B4" : "B3")], QStringLiteral("李四"));
        }
        // Both go before the loop, because its checks expect a single file in the directory.
        QFile::remove(path("blank.xlsx"));
        QFile::remove(path("tail.xlsx"));
    }
    const struct {
        SaveFormat format;
        const char *ext;
    } formats[] = {{SaveFormat::Excel, "xlsx"}, {SaveFormat::Csv, "csv"}, {SaveFormat::Text, "txt"},
                   {SaveFormat::Dbf, "dbf"},    {SaveFormat::Html, "html"}};
    for (const auto &f : formats) {
        SCOPED_TRACE(f.ext);
        const QString whole = path("whole.") + QString::fromLatin1(f.ext);
        ASSERT_TRUE(dw::saveGrid(g, whole, f.format));
        // Serves as the measure for the limits below, which assumes that saving the same grid
        // again gives a file of the same length.
        const qint64 size = QFileInfo(whole).size();
        ASSERT_GT(size, 64 * 1024);
        // With one byte too little, every write but the last may succeed, and the error may come
        // only when buffered data is flushed or the file is closed. Half the size fails in the
        // middle of the data.
        for (const qint64 room : {size - 1, size / 2}) {
            SCOPED_TRACE(room);
            const QString target = path("short.") + QString::fromLatin1(f.ext);
            bool saved;
            {
                // The braces end the limit right after the save, so that the checks, and whatever
                // the test run itself writes to a file, are free of it.
                const FileSizeLimit limit{rlim_t(room)};
                saved = dw::saveGrid(g, target, f.format);
            }
            EXPECT_FALSE(saved);
            // Hidden files are listed too, since a temporary file may have a name that starts with
            // a dot. The complete file made earlier must be the only entry.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString(),
                      QFileInfo(whole).fileName().toStdString());
        }
        // Removed so that the next format starts with an empty directory and its listing names its
        // own file alone.
        QFile::remove(whole);
    }
}

} // namespace
