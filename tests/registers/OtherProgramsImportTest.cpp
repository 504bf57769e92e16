// Workbooks as other programs write them, and as the register exports them:
// each imports whole and exactly, and is stored so on both engines; a number
// whose digits the file does not hold is refused, naming the cell with the
// file's own text.
#include "Fixtures.h"
#include "registers/staff/import/StaffImport.h"
#include "registers/staff/StaffRegister.h"
#include "tests/support/TestDb.h"

#include "platform/MessageService.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace registers;

namespace {

using fixtures::otherProgram;

using Cells = std::array<QString, StaffColumnCount>;

class OtherProgramsImportTest : public testsupport::DbTest {
protected:
    // The posts the files name, beside the fixed ones (their code lists
    // are checked as the people are saved).
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec(QStringLiteral("INSERT INTO t_gzgw (gzgwdm, gzgwmc) VALUES ('02', '巡考员')"));
        db().commit();
    }
    // Stores the rows as new people and gives every person of the register
    // as a fresh register reads them from the database, in order.
    std::vector<Cells> storeAndReadBack(const std::vector<StaffImportRow> &rows)
    {
        static const StaffScope everyone{false, {}};
        // The units, bank branches and posts the rows name are in their
        // registers (a save checks them).
        const struct {
            const char *column, *table, *key, *name;
        } codes[] = {{"gzdwdm", "t_gzdw", "gzdwdm", "gzdwmc"},
                     {"khh_xh", "t_khh", "khh_xh", "khh_mc"},
                     {"kpgw1", "t_gzgw", "gzgwdm", "gzgwmc"},
                     {"kpgw2", "t_gzgw", "gzgwdm", "gzgwmc"}};
        for (const StaffImportRow &row : rows)
            for (const auto &code : codes)
                for (int c = 0; c < StaffColumnCount; ++c) {
                    const QString value = row.cells[size_t(c)].trimmed();
                    if (QLatin1String(staffColumns()[size_t(c)].name) != QLatin1String(code.column) || value.isEmpty())
                        continue;
                    const QString table = QString::fromLatin1(code.table), key = QString::fromLatin1(code.key);
                    if (db().scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(table, key), {value}).toInt() == 0)
                        db().exec(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(table, key, QString::fromLatin1(code.name)),
                                  {value, value});
                }
        db().commit();
        {
            StaffRegister reg(sqlca(), everyone);
            EXPECT_TRUE(reg.open());
            EXPECT_EQ(reg.append(rows), int(rows.size()));
            const core::WriteOutcome saved = reg.save();
            EXPECT_EQ(saved.result, core::WriteResult::Done) << saved.refusal.toStdString();
        }
        StaffRegister again(sqlca(), everyone);
        EXPECT_TRUE(again.open());
        std::vector<Cells> out;
        for (int r = 1; r <= again.grid().rowCount(); ++r) {
            Cells cells;
            for (int c = 1; c < StaffColumnCount; ++c)
                cells[size_t(c)] = again.grid().itemText(r, QString::fromLatin1(staffColumns()[size_t(c)].name));
            out.push_back(cells);
        }
        return out;
    }

    // Imports `path`, which must be taken whole.
    std::vector<StaffImportRow> imported(const QString &path)
    {
        const StaffImportResult r = importStaffFile(path, {});
        EXPECT_EQ(r.status, StaffImportResult::Imported) << r.message.toStdString();
        return r.rows;
    }

    QTemporaryDir dir;
    platform::ScriptedMessages messages;
};

// A sheet part of staff rows, each cell given as its XML (a <c> element
// without its reference, which is added).
QByteArray sheetOf(const QList<QList<QByteArray>> &rows)
{
    QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                     R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
                     R"(<row r="1"><c r="A1" t="inlineStr"><is><t>编号</t></is></c></row>)";
    for (int r = 0; r < rows.size(); ++r) {
        xml += "<row r=\"" + QByteArray::number(r + 2) + "\">";
        for (int c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c].isEmpty())
                continue;
            QByteArray cell = rows[r][c];
            cell.insert(2, " r=\"" + QByteArray(1, char('A' + c)) + QByteArray::number(r + 2) + "\"");
            xml += cell;
        }
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

QByteArray inlineText(const QString &text)
{
    return "<c t=\"inlineStr\"><is><t xml:space=\"preserve\">" + text.toUtf8() + "</t></is></c>";
}

QByteArray numberCell(const char *written)
{
    return QByteArray("<c t=\"n\"><v>") + written + "</v></c>";
}

// A staff row whose cells are inline texts but those given.
QList<QByteArray> staffCells(const QString &xm, const std::map<int, QByteArray> &cells)
{
    QList<QByteArray> row;
    const QStringList texts = fixtures::staffRow(xm, QStringLiteral("430102001"));
    for (int c = 0; c < texts.size(); ++c) {
        const auto given = cells.find(c);
        row << (given != cells.end() ? given->second : texts[c].isEmpty() ? QByteArray() : inlineText(texts[c]));
    }
    return row;
}

// LibreOffice writes formatting runs of shared strings that go on in the
// next CONTINUE record: the 200 rows read as an independent reader reads
// them, and are stored so.
TEST_P(OtherProgramsImportTest, LibreOfficeWorkbookWithRunsAcrossRecordsImportsEveryRow)
{
    QFile f(otherProgram("xls-libreoffice-200-rows-rich-text.expected.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::vector<QStringList> expected;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.isEmpty())
            expected.push_back(QString::fromUtf8(line).split(u'\t'));
    ASSERT_EQ(expected.size(), 200u);

    const QString book = otherProgram("xls-libreoffice-200-rows-rich-text.xls");
    const std::vector<StaffImportRow> rows = imported(book);
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 1; c < StaffColumnCount; ++c)
            ASSERT_EQ(rows[r].cells[size_t(c)], expected[r].value(c)) << "row " << r + 2 << " column " << c + 1;
    const std::vector<Cells> stored = storeAndReadBack(rows);
    ASSERT_EQ(stored.size(), expected.size());
    for (size_t r = 0; r < stored.size(); ++r)
        for (int c = 1; c < StaffColumnCount; ++c)
            ASSERT_EQ(stored[r][size_t(c)], expected[r].value(c)) << "row " << r + 2 << " column " << c + 1;

    // The same workbook with the runs of the string "赵赟79" (the one that
    // goes on in the next record) claiming 2,306 runs, more than that record
    // holds: refused before the cell reader reads it.
    QFile in(book);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    const QByteArray zhao = QByteArray("\x04\x00\x09\x02\x00", 5) + QByteArray("\x75\x8d\x5f\x8d\x37\x00\x39\x00", 8);
    const qsizetype at = bytes.indexOf(zhao);
    ASSERT_GE(at, 0);
    bytes[at + 4] = '\x09';
    QFile out(dir.filePath(QStringLiteral("runs.xls")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    const StaffImportResult lying = importStaffFile(out.fileName(), {});
    EXPECT_EQ(lying.status, StaffImportResult::Refused);
    EXPECT_TRUE(lying.message.contains(QStringLiteral("共享字符串超出了它的记录"))) << lying.message.toStdString();
}

// "_xHHHH_" is how a workbook holds a character XML cannot carry; "_x005F_"
// the underscore of text that only reads like one. Phonetic runs are no text.
TEST_P(OtherProgramsImportTest, WorkbookEscapesAreDecodedAndPhoneticRunsLeftOut)
{
    std::vector<StaffImportRow> rows = imported(otherProgram("xlsx-escaped-line-break-and-phonetic.xlsx"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].cells[1], QStringLiteral("王䶮"));
    EXPECT_EQ(rows[1].cells[1], QStringLiteral("李堃"));
    EXPECT_EQ(rows[1].cells[13], QStringLiteral("第一行\r\n第二行"));
    EXPECT_EQ(rows[2].cells[1], QStringLiteral("张喆"));

    // The register's own export of a remark holding a carriage return.
    const std::vector<StaffImportRow> own = imported(otherProgram("own-xlsx-export-line-break-remark.xlsx"));
    const auto zhou = std::find_if(own.begin(), own.end(), [](const StaffImportRow &r) { return r.cells[1] == "周九"; });
    ASSERT_NE(zhou, own.end());
    EXPECT_EQ(zhou->cells[13], QStringLiteral("回车\r\n换行"));

    // Escapes in inline strings, and text that only looks like one.
    struct Case {
        const char *written;
        QString text;
    };
    const Case cases[] = {
        {"_x005F_x000D_", QStringLiteral("_x000D_")},
        {"a_x0009_b_x000a_c", QStringLiteral("a\tb\nc")},
        {"_x00e9__x00E9_", QStringLiteral("éé")},
        {"_xD842__xDFB7_", QStringLiteral("𠮷")},
        {"_x12_ _x00G0_ x000D_ _x000D", QStringLiteral("_x12_ _x00G0_ x000D_ _x000D")},
        {"__x005F__x0041_", QStringLiteral("__A")},
    };
    QList<QList<QByteArray>> sheet;
    for (const Case &c : cases)
        sheet << staffCells(QStringLiteral("张三"), {{13, inlineText(QString::fromUtf8(c.written))}});
    ASSERT_TRUE(fixtures::writeXlsxParts(dir.filePath(QStringLiteral("escapes.xlsx")), sheetOf(sheet)));
    const std::vector<StaffImportRow> escaped = imported(dir.filePath(QStringLiteral("escapes.xlsx")));
    ASSERT_EQ(escaped.size(), std::size(cases));
    for (size_t i = 0; i < escaped.size(); ++i)
        EXPECT_EQ(escaped[i].cells[13], cases[i].text) << cases[i].written;

    rows.insert(rows.end(), own.begin(), own.end());
    const std::vector<Cells> stored = storeAndReadBack(rows);
    ASSERT_EQ(stored.size(), rows.size());
    EXPECT_EQ(stored[1][13], QStringLiteral("第一行\r\n第二行"));
    EXPECT_EQ(stored[3 + size_t(zhou - own.begin())][13], QStringLiteral("回车\r\n换行"));
}

// A number a cell's style shows as a date or a time is taken as the text it
// shows (dates as yyyy-MM-dd), in either calendar a workbook counts days in;
// numbers of other formats as those formats show them. The files hold whole
// people (name, ID, unit) under the register's headings, so that they are
// stored as read.
TEST_P(OtherProgramsImportTest, DatesInTextColumnsAreTakenAsTheTextTheyShow)
{
    const QStringList shown{QStringLiteral("2024-01-05"),          QStringLiteral("1999-12-31"),
                            QStringLiteral("2024-03-01 08:30:15"), QStringLiteral("13:45:00"),
                            QString(),                             QStringLiteral("12.50d"),
                            QStringLiteral("1,234,567"),           QStringLiteral("2024-01-05")};
    for (const char *file : {"xlsx-dates-in-text-columns.xlsx", "xlsx-dates-in-text-columns-1904.xlsx"}) {
        SCOPED_TRACE(file);
        const bool in1904 = QByteArray(file).contains("1904");
        const std::vector<StaffImportRow> rows = imported(otherProgram(file));
        ASSERT_EQ(rows.size(), size_t(shown.size()));
        for (int i = 0; i < shown.size(); ++i) {
            const QString want = i == 4 ? (in1904 ? QStringLiteral("1904-03-01") : QStringLiteral("1900-03-01")) : shown[i];
            EXPECT_EQ(rows[size_t(i)].cells[13], want) << i;
        }
        if (!in1904) {
            const std::vector<Cells> stored = storeAndReadBack(rows);
            ASSERT_EQ(stored.size(), rows.size());
            for (size_t i = 0; i < stored.size(); ++i)
                EXPECT_EQ(stored[i][13], rows[i].cells[13]) << i;
            EXPECT_EQ(stored[2][13], QStringLiteral("2024-03-01 08:30:15"));
        }
    }
}

// A whole number is taken with the digits the file writes, every one of
// them, a fraction with the 15 significant digits a spreadsheet shows; one
// written with an exponent that leaves digits out is refused, quoting the
// file.
TEST_P(OtherProgramsImportTest, WorkbookNumbersKeepTheFilesDigits)
{
    // In the remark, which takes any text (an account takes digits only).
    const int Remark = 13;
    struct Case {
        const char *written;
        const char *taken;
    };
    const Case cases[] = {
        {"6222020000000000001", "6222020000000000001"}, // 19 digits
        {"6222020000000001", "6222020000000001"},       // 16 digits
        {"13800138000", "13800138000"},
        {"0012", "12"},
        {"1.5E+3", "1500"},
        {"-2.50", "-2.5"},
        // A fraction as a spreadsheet shows it, from 15 significant digits.
        {"0.30000000000000004", "0.3"},
        {"0.10000000000000001", "0.1"},
        {"2.6749999999999998", "2.675"},
        {"1.0000000000000002E-5", "0.00001"},
    };
    QList<QList<QByteArray>> sheet;
    for (const Case &c : cases)
        sheet << staffCells(QStringLiteral("张三"), {{Remark, numberCell(c.written)}});
    ASSERT_TRUE(fixtures::writeXlsxParts(dir.filePath(QStringLiteral("n.xlsx")), sheetOf(sheet)));
    const std::vector<StaffImportRow> rows = imported(dir.filePath(QStringLiteral("n.xlsx")));
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].cells[Remark], QString::fromLatin1(cases[i].taken)) << cases[i].written;
    const std::vector<Cells> stored = storeAndReadBack(rows);
    ASSERT_EQ(stored.size(), rows.size());
    EXPECT_EQ(stored[0][Remark], QStringLiteral("6222020000000000001"));
    EXPECT_EQ(stored[1][Remark], QStringLiteral("6222020000000001"));

    // Six digits of nineteen (the reported file), fifteen of eighteen: the
    // file does not hold the number; nothing is taken.
    const StaffImportResult reported = importStaffFile(otherProgram("xlsx-19-digit-account-as-number.xlsx"), {});
    EXPECT_EQ(reported.status, StaffImportResult::Refused);
    EXPECT_TRUE(reported.rows.empty());
    EXPECT_TRUE(reported.message.contains(QStringLiteral("工作表“Sheet”第2行第7列（银行账号）的数字“6.22202e+18”没有写出全部数字")))
        << reported.message.toStdString();
    ASSERT_TRUE(fixtures::writeXlsxParts(dir.filePath(QStringLiteral("id.xlsx")),
                                         sheetOf({staffCells(QStringLiteral("张三"), {{3, numberCell("4.30102196001011E+17")}})})));
    const StaffImportResult id = importStaffFile(dir.filePath(QStringLiteral("id.xlsx")), {});
    EXPECT_EQ(id.status, StaffImportResult::Refused);
    EXPECT_TRUE(id.message.contains(QStringLiteral("工作表“人员”第2行第4列（身份证号）的数字“4.30102196001011E+17”没有写出全部数字")))
        << id.message.toStdString();
}


// Remarks ending in white space other than the blank are stored with it,
// as the file holds them; trailing blanks alone are trimmed.
TEST_P(OtherProgramsImportTest, RemarksEndingInOtherSpacesAreStoredAsRead)
{
    const QStringList remarks{QStringLiteral("全角空格\u3000"), QStringLiteral("制表符\t"), QStringLiteral("换行\r\n"),
                              QStringLiteral("不换行空格\u00a0"), QStringLiteral("全身空格\u2003"),
                              QStringLiteral("\u3000前后\u3000 ")};
    QByteArray text;
    for (const QString &remark : remarks) {
        QStringList row = fixtures::staffRow(QStringLiteral("张三"), QStringLiteral("430102001"));
        row[13] = u'"' + remark + u'"';
        text += (row.join(u'\t') + QStringLiteral("\r\n")).toUtf8();
    }
    ASSERT_TRUE(fixtures::writeAll(dir.filePath(QStringLiteral("spaces.txt")), text));
    const std::vector<Cells> stored = storeAndReadBack(imported(dir.filePath(QStringLiteral("spaces.txt"))));
    ASSERT_EQ(stored.size(), size_t(remarks.size()));
    for (qsizetype i = 0; i < remarks.size(); ++i)
        EXPECT_EQ(stored[size_t(i)][13], i + 1 < remarks.size() ? remarks[i] : QStringLiteral("\u3000前后\u3000")) << i;
}

// The cells of the coded rows as a spreadsheet shows them: codes typed as
// numbers and formatted "00", a telephone of the general format, and in the
// remark an amount, a percentage, a boolean and other formats.
Cells codedRow(int i)
{
    const QStringList remarks{QStringLiteral("1234.50"),   QStringLiteral("50%"),    QStringLiteral("TRUE"),
                              QStringLiteral("1,234,567"), QStringLiteral("-1,234.57"), QStringLiteral("12.34%"),
                              QStringLiteral("1.23E+04"),  QStringLiteral("000007")};
    return {QString(), QStringLiteral("张三%1").arg(i), QStringLiteral("1"), QStringLiteral("43010219900101%1").arg(i, 4, 10, QLatin1Char('0')),
            QStringLiteral("01"), QStringLiteral("城东支行"), QStringLiteral("6222020000000000%1").arg(i, 3, 10, QLatin1Char('0')),
            QStringLiteral("430102001"), QString::number(13800138000LL + i), QStringLiteral("1"), QStringLiteral("01"),
            QStringLiteral("02"), QStringLiteral("0"), remarks[i]};
}

// Number cells are taken as the writing program shows them: 1 formatted
// "00" is "01", 1234.5 formatted "0.00" is "1234.50", a boolean is TRUE.
TEST_P(OtherProgramsImportTest, NumberCellsAreTakenAsTheirFormatShowsThem)
{
    // (xlwt writes the remark TRUE as a boolean cell of the general format,
    // which LibreOffice shows as 1 and Excel, whose copy the import follows,
    // as TRUE.)
    for (const char *file : {"libreoffice-codes-formatted-00.xls", "libreoffice-codes-formatted-00.xlsx",
                             "openpyxl-codes-formatted-00.xlsx", "xlwt-codes-formatted-00.xls",
                             "sheetjs-codes-formatted-00.xlsx", "exceljs-codes-formatted-00.xlsx"}) {
        SCOPED_TRACE(file);
        const std::vector<StaffImportRow> rows = imported(otherProgram(file));
        ASSERT_EQ(rows.size(), 8u);
        for (int i = 0; i < 8; ++i) {
            const Cells want = codedRow(i);
            for (int c = 0; c < StaffColumnCount; ++c)
                EXPECT_EQ(rows[size_t(i)].cells[size_t(c)].toStdString(), want[size_t(c)].toStdString())
                    << "row " << i + 2 << " column " << c + 1;
        }
    }
    const std::vector<Cells> stored = storeAndReadBack(imported(otherProgram("libreoffice-codes-formatted-00.xls")));
    ASSERT_EQ(stored.size(), 8u);
    EXPECT_EQ(stored[0][4], QStringLiteral("01"));  // khh_xh
    EXPECT_EQ(stored[0][10], QStringLiteral("01")); // kpgw1
    EXPECT_EQ(stored[0][11], QStringLiteral("02")); // kpgw2
    EXPECT_EQ(stored[0][13], QStringLiteral("1234.50"));
    EXPECT_EQ(stored[2][13], QStringLiteral("TRUE"));
}

// A formula that the writing program never computed, or whose workbook says
// its results are to be computed when it is opened, refuses the file naming
// the cell and telling how to get its result.
TEST_P(OtherProgramsImportTest, FormulasWithoutComputedResultsAreRefusedNamingTheCell)
{
    struct File {
        const char *name;
        const char *cell;
    };
    const File files[] = {{"openpyxl-formulas-without-results.xlsx", "第2行第4列（身份证号）是没有计算结果的公式"},
                          {"xlsxwriter-formulas-calculated-on-load.xlsx", "第2行第9列（手机号码）是没有计算结果的公式"},
                          {"xlwt-formulas.xls", "第2行第4列（身份证号）是没有计算结果的公式"}};
    for (const File &file : files) {
        SCOPED_TRACE(file.name);
        const StaffImportResult r = importStaffFile(otherProgram(file.name), {});
        EXPECT_EQ(r.status, StaffImportResult::Refused);
        EXPECT_TRUE(r.rows.empty());
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(file.cell))) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QStringLiteral("请先用电子表格程序打开这个文件、保存后再导入"))) << r.message.toStdString();
    }
    // Formulas that were computed are taken with their results, those of
    // text formulas too ("" an empty cell).
    ASSERT_TRUE(fixtures::writeXlsxParts(
        dir.filePath(QStringLiteral("f.xlsx")),
        sheetOf({staffCells(QStringLiteral("张三"), {{8, "<c><f>13800138000+0</f><v>13800138000</v></c>"},
                                                     {13, "<c t=\"str\"><f>\"\"</f><v></v></c>"}})})));
    const std::vector<StaffImportRow> computed = imported(dir.filePath(QStringLiteral("f.xlsx")));
    ASSERT_EQ(computed.size(), 1u);
    EXPECT_EQ(computed[0].cells[8], QStringLiteral("13800138000"));
    EXPECT_EQ(computed[0].cells[13], QString());
}

// SheetJS writes its texts in t="str" cells, escapes and all, and dates as
// t="d" cells: imported as the text and the date they show.
TEST_P(OtherProgramsImportTest, SheetJsTextAndDateCellsAreTakenAsShown)
{
    const std::vector<StaffImportRow> rows = imported(otherProgram("sheetjs-line-break-and-date.xlsx"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells[13], QStringLiteral("回车\r\n换行"));
    EXPECT_EQ(rows[1].cells[13], QStringLiteral("2024-03-15"));
    const std::vector<Cells> stored = storeAndReadBack(rows);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0][13], QStringLiteral("回车\r\n换行"));
    EXPECT_EQ(stored[1][13], QStringLiteral("2024-03-15"));
    // Dates and times of t="d" cells by the cell's style; one that is no date refused.
    struct Case {
        const char *written;
        const char *taken;
    };
    const Case cases[] = {{"2024-03-15T08:30:00.000Z", "2024-03-15 08:30:00"}, {"2024-03-15", "2024-03-15"},
                          {"2024-02-30T00:00:00Z", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written);
        ASSERT_TRUE(fixtures::writeXlsxParts(
            dir.filePath(QStringLiteral("d.xlsx")),
            sheetOf({staffCells(QStringLiteral("张三"), {{13, QByteArray("<c t=\"d\"><v>") + c.written + "</v></c>"}})})));
        const StaffImportResult r = importStaffFile(dir.filePath(QStringLiteral("d.xlsx")), {});
        if (!c.taken) {
            EXPECT_EQ(r.status, StaffImportResult::Refused);
            EXPECT_TRUE(r.message.contains(QStringLiteral("第2行第14列（备注）的日期"))) << r.message.toStdString();
            continue;
        }
        ASSERT_EQ(r.status, StaffImportResult::Imported) << r.message.toStdString();
        EXPECT_EQ(r.rows.at(0).cells[13], QString::fromLatin1(c.taken));
    }
}

// Sound workbooks whose layout the cell reader cannot take (SheetJS's root
// entry without its usual name, the empty shared string xlwt leaves for a
// cell written over) are refused as what they are, not as damaged or
// without sheets, saying how to save them so that they import.
TEST_P(OtherProgramsImportTest, XlsWorkbooksTheCellReaderCannotTakeSayHowToSaveThem)
{
    for (const char *file : {"sheetjs-codes-formatted-00.xls", "xlwt-overwritten.xls"}) {
        SCOPED_TRACE(file);
        const StaffImportResult r = importStaffFile(otherProgram(file), {});
        EXPECT_EQ(r.status, StaffImportResult::Refused);
        EXPECT_TRUE(r.rows.empty());
        EXPECT_FALSE(r.message.contains(QStringLiteral("损坏"))) << r.message.toStdString();
        EXPECT_FALSE(r.message.contains(QStringLiteral("没有工作表"))) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QStringLiteral("另存为Excel 2007(.xlsx)工作簿后再导入"))) << r.message.toStdString();
    }
    // A number beyond 2^53 quoted with the digits the sheet shows.
    const StaffImportResult id = importStaffFile(otherProgram("xlwt-id-as-number.xls"), {});
    EXPECT_EQ(id.status, StaffImportResult::Refused);
    EXPECT_TRUE(id.message.contains(QStringLiteral("工作表“人员”第2行第4列（身份证号）的数字“430102199001011000”"))) << id.message.toStdString();
}

// Files of other programs that were stored otherwise than they show, or
// refused although sound: each is stored as the writing program shows it,
// every person in every column.
TEST_P(OtherProgramsImportTest, FilesAreStoredAsTheirProgramsShowThem)
{
    const QStringList fourNames{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"), QStringLiteral("赵六")};
    struct File {
        const char *name;
        QStringList names;   // empty: 张0, 张1, …
        QStringList remarks; // one a person
        const char *branch = "城东支行";
    };
    const File files[] = {
        // Gnumeric writes a text with a font change as a text with formatting runs.
        {"gnumeric-rich-text-runs.xls", fourNames,
         {QStringLiteral("备注三"), QStringLiteral("备注四"), QStringLiteral("备注五"), QStringLiteral("备注六")}},
        // A workbook before Excel 97: the cell's format decides, not a guess at a date.
        // (Its texts in code page 1252, without a heading row.)
        {"gnumeric-biff7-thousands-scaled.xls",
         {QStringLiteral("Zhang0"), QStringLiteral("Zhang1"), QStringLiteral("Zhang2"), QStringLiteral("Zhang3"), QStringLiteral("Zhang4")},
         {QStringLiteral("1,235"), QString(), QStringLiteral("1.2"), QStringLiteral("2024-03-15"), QStringLiteral("1234.50")},
         "Chengdong"},
        // Numbers written with 17 (and 16) significant digits, accounting
        // formats by their number alone, t="d" cells with a time.
        {"openpyxl-17-digits-accounting-dates.xlsx", {},
         {QStringLiteral("2.68"), QStringLiteral("100,000.00"), QStringLiteral("0.1"), QStringLiteral("2.68"),
          QStringLiteral("100,000.00"), QStringLiteral("¥1,234.50"), QStringLiteral("1,234.50"), QStringLiteral("¥1,235"),
          QStringLiteral("(1,235)"), QStringLiteral("2024-03-15"), QStringLiteral("2024-03-15 08:30:00")}},
        // Tab text whose last column is empty in every row, without the tab before it.
        {"libreoffice-tab-text-empty-remark.txt", fourNames, QStringList(4, QString())},
        // The same with a carriage return alone ending each line.
        {"text-cr-line-ends.txt", fourNames, QStringList(4, QString())},
    };
    for (const File &file : files) {
        SCOPED_TRACE(file.name);
        const std::vector<StaffImportRow> rows = imported(otherProgram(file.name));
        ASSERT_EQ(rows.size(), size_t(file.remarks.size()));
        const std::vector<Cells> stored = storeAndReadBack(rows);
        ASSERT_EQ(stored.size(), rows.size());
        for (int i = 0; i < int(rows.size()); ++i) {
            SCOPED_TRACE(i);
            const QString name = file.names.isEmpty() ? QStringLiteral("张%1").arg(i) : file.names.at(i);
            const Cells want{QString(), name, QStringLiteral("1"), QStringLiteral("4301021990010100%1").arg(i, 2, 10, QLatin1Char('0')),
                             QStringLiteral("01"), QString::fromUtf8(file.branch),
                             QStringLiteral("62220200000000000%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("430102001"),
                             QStringLiteral("138001380%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("1"),
                             QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("0"), file.remarks.at(i)};
            for (int c = 1; c < StaffColumnCount; ++c) {
                EXPECT_EQ(rows[size_t(i)].cells[size_t(c)].toStdString(), want[size_t(c)].toStdString()) << "column " << c + 1;
                EXPECT_EQ(stored[size_t(i)][size_t(c)].toStdString(), want[size_t(c)].toStdString()) << "column " << c + 1;
            }
        }
        // (Each file anew: the register holds its people only.)
        db().exec(QStringLiteral("DELETE FROM t_gzry"));
    }
}

// A dBase table that declares Big5 (code page 950 as its language driver,
// written by make_big5_dbf.py as dBase on a Traditional Chinese system
// writes one) is read in Big5 and stored so; a table declaring a code page
// that cannot be read is refused naming it.
TEST_P(OtherProgramsImportTest, DbaseTablesAreReadByTheCodePageTheyDeclare)
{
    const auto rows = imported(otherProgram("python-dbase-big5-950.dbf"));
    ASSERT_EQ(rows.size(), 3u);
    const auto back = storeAndReadBack(rows);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0][1], QStringLiteral("張學友"));
    EXPECT_EQ(back[0][5], QStringLiteral("臺北分行"));
    EXPECT_EQ(back[0][13], QStringLiteral("繁體備註"));
    EXPECT_EQ(back[1][1], QStringLiteral("鄧麗君"));
    EXPECT_EQ(back[2][1], QStringLiteral("王菲"));
    EXPECT_EQ(back[2][13], QStringLiteral("國語"));

    // A code page the system cannot read is named, not guessed at.
    const QString unknown = dir.filePath(QStringLiteral("unknown.dbf"));
    ASSERT_TRUE(fixtures::writeDbf(unknown, {fixtures::staffRow(QStringLiteral("张三"), QStringLiteral("430102001"))}, 14,
                                   "X-NO-SUCH-PAGE"));
    const StaffImportResult refused = importStaffFile(unknown, {});
    EXPECT_EQ(refused.status, StaffImportResult::Refused);
    EXPECT_TRUE(refused.message.contains(QStringLiteral("文件标明的代码页是“X-NO-SUCH-PAGE”"))) << refused.message.toStdString();
}

RUVO_DB_TEST_SUITE(OtherProgramsImportTest);

} // namespace
