// Reading staff lists from workbooks, text and dBase files.
#include "Fixtures.h"
#include "registers/staff/import/StaffImport.h"

#include <QDir>
#include <xlsxwriter.h>
#include <cstring>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace registers;
using fixtures::Sheet;
using fixtures::staffRow;

namespace {

// Writes small staff files into a temporary folder, imports them with importStaffFile and compares
// the resulting cells, or the status and message of a refusal. A refused or cancelled import must
// return no rows, even when good rows came before the bad one. Cells are indexed from 0 while
// messages count rows and columns from 1, so cells[7] is reported as column 8. The scanner tests
// further down need no files: scan feeds XmlScanner from memory in chosen chunk sizes and turns
// its tokens into strings that can be compared.
class StaffImportTest : public ::testing::Test {
protected:
    // Builds a name without creating the file, so it also serves for files that must be missing.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Column 1 holds the person's name, which is enough to tell which rows were read.
    static QStringList names(const StaffImportResult &r)
    {
        QStringList out;
        for (const auto &row : r.rows)
            out << row.cells[1];
        return out;
    }
    // Googletest builds a new fixture for each test, so a test starts with an empty folder, which
    // is removed again when the fixture is destroyed.
    QTemporaryDir m_dir;
};

// Names two of the fourteen columns, yet the tests expect the columns beyond them to be read from
// the rows below it as well.
const QStringList Heading{QStringLiteral("编号"), QStringLiteral("姓名")};

TEST_F(StaffImportTest, EveryFormatReadsTheSameRows)
{
    // The two people differ in name and unit, so rows that were swapped or read twice would show.
    const QList<QStringList> people{staffRow(QStringLiteral("张三"), QStringLiteral("430102001")),
                                    staffRow(QStringLiteral("李四"), QStringLiteral("430102002"))};
    QList<QStringList> withHeading{Heading};
    withHeading += people;

    struct Case {
        const char *file;
        std::function<bool(const QString &)> write;
    };
    // The workbooks carry a heading row while the text and dBase files hold the people alone; all
    // of them must give the same two rows.
    const std::vector<Case> cases{
        {"a.xlsx", [&](const QString &p) { return fixtures::writeXlsx(p, {{QStringLiteral("人员"), withHeading, true}}); }},
        {"a.xls", [&](const QString &p) { return fixtures::writeXls(p, {{QStringLiteral("人员"), withHeading, true}}); }},
        {"utf8.txt", [&](const QString &p) { return fixtures::writeText(p, people); }},
        {"bom.txt", [&](const QString &p) { return fixtures::writeText(p, people, fixtures::TextCharset::Utf8Bom); }},
        {"gbk.txt", [&](const QString &p) { return fixtures::writeText(p, people, fixtures::TextCharset::Gbk); }},
        {"utf16.txt", [&](const QString &p) { return fixtures::writeText(p, people, fixtures::TextCharset::Utf16Le); }},
        {"utf8.dbf", [&](const QString &p) { return fixtures::writeDbf(p, people); }},
        {"gbk.dbf", [&](const QString &p) { return fixtures::writeDbf(p, people, 14, "LDID/77"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = path(QString::fromLatin1(c.file));
        // Stops here if the fixture cannot write the file, so that this is not taken for an import
        // error.
        ASSERT_TRUE(c.write(file));
        const auto r = importStaffFile(file, {});
        ASSERT_EQ(r.status, StaffImportResult::Imported) << r.message.toStdString();
        ASSERT_EQ(r.rows.size(), 2u);
        // Starts at column 1: the number in column 0 was left blank and is checked on its own
        // below.
        for (int i = 0; i < 2; ++i)
            for (int col = 1; col < StaffColumnCount; ++col)
                EXPECT_EQ(r.rows[i].cells[col], people[i][col]) << "column " << col;
        // Accepts an invalid or a null value for the blank number and fails on a real one, such as
        // a 0 made from empty text.
        EXPECT_FALSE(r.rows[0].value(0).isValid() && !r.rows[0].value(0).isNull());
    }
}

// The first row of a sheet or text is looked at: the register's headings
// are no person and name the columns, in any order; a row without any of
// them is a person; anything else is refused naming the column.
TEST_F(StaffImportTest, FirstRowIsHeadingsOrAPerson)
{
    // Taken from the register's own column table, so the test follows a change of its headings.
    QStringList headings;
    for (const StaffColumn &c : staffColumns())
        headings << QString::fromUtf8(c.header);
    // The two people have different identity numbers and, from the next lines on, different
    // phones, so values landing in each other's columns would be noticed.
    const QStringList a = staffRow(QStringLiteral("甲"), QStringLiteral("430102001"), QStringLiteral("430102196001011234"));
    QStringList b = staffRow(QStringLiteral("乙"), QStringLiteral("430102001"), QStringLiteral("430102196001015678"));
    b[8] = QStringLiteral("13900139000");
    // The columns in reverse order, as a sheet with its headings rearranged.
    auto reversed = [](QStringList row) {
        // The row comes in as a copy, so headings, a and b keep their order for the other cases.
        std::reverse(row.begin(), row.end());
        return row;
    };
    // The grid's own two-line headings, as the export writes them.
    QStringList exported = headings;
    // This heading and the one at index 9 contain a blank that the names quoted in messages lack;
    // the blank must not stop them from being recognised.
    exported[4] = QStringLiteral("开户银行 地(市州)分行");
    exported[9] = QStringLiteral("聘为考试 工作人员");
    QStringList ownWords = headings; // some columns named in the clerk's own words
    ownWords[3] = QStringLiteral("身份证");
    ownWords[8] = QStringLiteral("电话");
    // The clerk's words over columns in each other's places: taken by what
    // they mean, never by where they stand.
    QStringList swappedWords = headings;
    // The rows below these headings are swapped in the same way, and the import must put identity
    // number and phone back at 3 and 8.
    swappedWords[3] = QStringLiteral("手机");
    swappedWords[8] = QStringLiteral("身份证");
    auto swapped = [](QStringList row) {
        row.swapItemsAt(3, 8);
        return row;
    };
    QStringList unknownWord = headings; // a word of two meanings
    // It could mean the branch at index 4 or the sub-branch at index 5, so the import must refuse
    // it rather than pick one. Index 4 is named as column 5.
    unknownWord[4] = QStringLiteral("开户银行");
    QStringList unknownMoved = reversed(headings);
    unknownMoved[5] = QStringLiteral("住址");
    QStringList twice = headings;
    // The same heading now stands at indexes 3 and 8, reported as columns 4 and 9.
    twice[8] = QStringLiteral("身份证号");
    QStringList remarkHeading = a; // a person whose remark reads like a heading
    remarkHeading[13] = QStringLiteral("备注");
    QStringList namedLikeHeading = a; // a person named 姓名
    namedLikeHeading[1] = QStringLiteral("姓名");
    QStringList branchHeading = a; // a person whose bank branch reads 工作单位
    branchHeading[5] = QStringLiteral("工作单位");
    // Three cells equal to the headings of their own columns still do not turn the row into a
    // heading row while the other cells hold a person's data.
    QStringList everyHeading = a; // a person named like every heading that fits its column
    for (int col : {1, 5, 13})
        everyHeading[col] = headings[col];
    // An extra blank heading in front shifts the fourteen real ones to the right, and the row
    // below has a value under it. The value is reported at row 2, column 1 instead of being
    // dropped.
    QStringList withoutHeading = reversed(headings);
    withoutHeading.prepend(QString());
    QStringList underNoHeading = reversed(a);
    underNoHeading.prepend(QStringLiteral("多"));

    struct Case {
        const char *what;
        QList<QStringList> rows;
        const char *refusal; // nullptr: first (a when empty) and b are read
        // Set for the cases without headings whose first row is itself the odd person; that row
        // must come back unchanged as the first result.
        QStringList first = {};
    };
    const Case cases[] = {
        {"no heading row", {a, b}, nullptr},
        {"the register's headings", {headings, a, b}, nullptr},
        {"the export's headings", {exported, a, b}, nullptr},
        {"headings in another order", {reversed(headings), reversed(a), reversed(b)}, nullptr},
        {"some headings in the clerk's own words", {ownWords, a, b}, nullptr},
        {"the clerk's words over swapped columns", {swappedWords, swapped(a), swapped(b)}, nullptr},
        {"a word the register does not know", {unknownWord, a, b}, "第1行第5列的标题“开户银行”不是人员名册的列标题"},
        {"an unknown heading, the others moved", {unknownMoved, reversed(a), reversed(b)},
         "第1行第6列的标题“住址”不是人员名册的列标题"},
        {"a heading twice", {twice, a, b}, "第1行第4列和第9列的标题都是“身份证号”"},
        {"a person whose remark is a heading", {remarkHeading, b}, nullptr, remarkHeading},
        {"a person named 姓名", {namedLikeHeading, b}, nullptr, namedLikeHeading},
        {"a person whose branch is 工作单位", {branchHeading, b}, nullptr, branchHeading},
        {"a person named like every heading", {everyHeading, b}, nullptr, everyHeading},
        {"data under no heading", {withoutHeading, underNoHeading},
         "第2行第1列有数据，但第1行中这一列没有标题"},
    };
    for (const Case &c : cases) {
        for (const char *file : {"f.xlsx", "f.xls", "f.txt"}) {
            SCOPED_TRACE(std::string(c.what) + " " + file);
            const QString p = path(QString::fromLatin1(file));
            const QString name = QString::fromLatin1(file);
            // The test for ".xls" does not match "f.xlsx", whose last four characters are "xlsx",
            // so the order of these choices does no harm.
            ASSERT_TRUE(name.endsWith(QLatin1String(".txt")) ? fixtures::writeText(p, c.rows)
                        : name.endsWith(QLatin1String(".xls")) ? fixtures::writeXls(p, {{QStringLiteral("S"), c.rows}})
                                                               : fixtures::writeXlsx(p, {{QStringLiteral("S"), c.rows}}));
            const StaffImportResult r = importStaffFile(p, {});
            if (c.refusal) {
                EXPECT_EQ(r.status, StaffImportResult::Refused);
                EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.refusal))) << r.message.toStdString();
                continue;
            }
            ASSERT_EQ(r.status, StaffImportResult::Imported) << r.message.toStdString();
            ASSERT_EQ(r.rows.size(), 2u);
            // Whatever the order in the file, the expected cells are in register order.
            const QStringList &first = c.first.isEmpty() ? a : c.first;
            for (int col = 1; col < StaffColumnCount; ++col) {
                EXPECT_EQ(r.rows[0].cells[col], first[col]) << col;
                EXPECT_EQ(r.rows[1].cells[col], b[col]) << col;
            }
        }
    }
}

TEST_F(StaffImportTest, OnlyTheActiveSheetIsRead)
{
    const Sheet first{QStringLiteral("一"), {Heading, staffRow(QStringLiteral("第一表"), QStringLiteral("430102001"))}};
    const Sheet second{QStringLiteral("二"), {Heading, staffRow(QStringLiteral("第二表"), QStringLiteral("430102001"))}};
    // The same two sheets are written twice with another one active, so a reader that took the
    // first sheet regardless would fail in the second round.
    for (int active : {0, 1}) {
        ASSERT_TRUE(fixtures::writeXlsx(path("t.xlsx"), {first, second}, active));
        ASSERT_TRUE(fixtures::writeXls(path("t.xls"), {first, second}, active));
        const QString want = active == 0 ? QStringLiteral("第一表") : QStringLiteral("第二表");
        EXPECT_EQ(names(importStaffFile(path("t.xlsx"), {})), QStringList{want});
        EXPECT_EQ(names(importStaffFile(path("t.xls"), {})), QStringList{want});
    }
}

TEST_F(StaffImportTest, NumbersFromWorkbooksBecomeTheirPlainDigits)
{
    QStringList row = staffRow(QStringLiteral("王五"), QStringLiteral("430102001"));
    row[0] = QStringLiteral("12");
    ASSERT_TRUE(fixtures::writeXlsx(path("n.xlsx"), {{QStringLiteral("S"), {Heading, row}, true}}));
    const auto r = importStaffFile(path("n.xlsx"), {});
    ASSERT_EQ(r.rows.size(), 1u);
    // Eleven digits stored as a number must come back in full, not rounded or in exponent form.
    EXPECT_EQ(r.rows[0].cells[8], QStringLiteral("13800138000"));
    // value(0) gives the number column as an integer, while cells keeps the text that was read.
    EXPECT_EQ(r.rows[0].value(0), QVariant(12));
    EXPECT_EQ(r.rows[0].cells[10], QStringLiteral("01")); // written as text: no leading zero lost
}

// None of these files exists, so Unsupported shows that the ending is judged before the file is
// opened; a missing file with a known ending is Refused instead. The match is case-sensitive,
// which is why "a.XLS" and "a.TXT" fail.
TEST_F(StaffImportTest, ReaderIsChosenByTheExactEnding)
{
    for (const char *name : {"a.XLS", "a.Xlsx", "a.csv", "a.TXT", "a"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(importStaffFile(path(QString::fromLatin1(name)), {}).status, StaffImportResult::Unsupported);
    }
    EXPECT_EQ(importFormatOf(QStringLiteral("/x/y.xlsx")), ImportFormat::Xlsx);
    EXPECT_EQ(importFormatOf(QStringLiteral("/x/y.xls")), ImportFormat::Xls);
}

TEST_F(StaffImportTest, EmptyCellsStayEmpty)
{
    QStringList row = staffRow(QStringLiteral("赵六"), QStringLiteral("430102001"));
    row[9].clear();  // cjks
    row[12].clear(); // ms
    row[13].clear(); // bz, the last column
    ASSERT_TRUE(fixtures::writeXlsx(path("e.xlsx"), {{QStringLiteral("S"), {Heading, row}}}));
    const auto r = importStaffFile(path("e.xlsx"), {});
    ASSERT_EQ(r.rows.size(), 1u);
    // A blank cell must become null rather than empty text, also in the last column, where the row
    // simply ends earlier.
    EXPECT_TRUE(r.rows[0].value(9).isNull());
    EXPECT_TRUE(r.rows[0].value(12).isNull());
    EXPECT_TRUE(r.rows[0].value(13).isNull());
}

// Every kind of bad input refuses the whole file with its place.
TEST_F(StaffImportTest, BadRowsRefuseTheWholeFile)
{
    auto good = [](const char *xm) { return staffRow(QString::fromUtf8(xm), QStringLiteral("430102001")); };
    // (The remark alone may be left off a line: two fields short is wrong.)
    QStringList shortRow = good("短");
    // Two fields are taken off, which leaves the 12 of 14 columns that the message reports.
    shortRow.removeLast();
    shortRow.removeLast();
    QStringList longCode = good("长");
    // Three characters in a column that holds two; index 10 is reported as column 11.
    longCode[10] = QStringLiteral("012");
    QStringList textNumber = good("字");
    textNumber[0] = QStringLiteral("abc");
    QStringList longName = good("名");
    // This constructor repeats the character 17 times, which is more than the name column takes.
    longName[1] = QString(17, u'名');
    QStringList extra = good("多");
    extra << QStringLiteral("第15列");
    QStringList letteredAccount = good("账");
    // The full-width digits are acceptable by themselves; the letter at the end is what gets the
    // account refused. The message quotes the cell as it was written, before any conversion.
    letteredAccount[6] = QStringLiteral("６２２２０２１２３４５６７８９０１2A");

    struct Case {
        const char *what;
        QString file;
        QList<QStringList> rows;
        QString expected;
    };
    // Places are counted in the file's own terms. A text file has no heading here, so its third
    // line is row 3; in a sheet the heading is row 1, which puts the third list entry at row 3
    // too; a dBase file counts records.
    const std::vector<Case> cases{
        {"column count", QStringLiteral("c.txt"), {good("甲"), good("乙"), shortRow}, QStringLiteral("第3行有12列，应为14列（编号、姓名、性别、身份证号、开户银行地(市州)分行、开户银行县(市区)支行或分理处、银行账号、工作单位、手机号码、聘为考试工作人员、可聘岗位1、可聘岗位2、聘为面试考官、备注）；这一行的各列是：“”、“短”、“1”")},
        {"code too long", QStringLiteral("k.txt"), {good("甲"), longCode}, QStringLiteral("第2行第11列（可聘岗位1）“012”超过2个字符")},
        {"no number", QStringLiteral("n.txt"), {textNumber}, QStringLiteral("第1行第1列（编号）“abc”不是整数")},
        {"name too long", QStringLiteral("m.txt"), {longName}, QStringLiteral("第1行第2列（姓名）")},
        {"sheet too wide", QStringLiteral("w.xlsx"), {Heading, good("甲"), extra}, QStringLiteral("第3行第15列有数据")},
        {"dbf row", QStringLiteral("d.dbf"), {good("甲"), longCode}, QStringLiteral("第2条记录第11列（可聘岗位1）")},
        {"account the mask refuses", QStringLiteral("a.xlsx"), {Heading, good("甲"), letteredAccount},
         QStringLiteral("第3行第7列（银行账号）“６２２２０２１２３４５６７８９０１2A”：银行账号只能填写数字")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path(c.file);
        if (c.file.endsWith(QLatin1String(".txt")))
            ASSERT_TRUE(fixtures::writeText(file, c.rows));
        else if (c.file.endsWith(QLatin1String(".dbf")))
            ASSERT_TRUE(fixtures::writeDbf(file, c.rows));
        else
            ASSERT_TRUE(fixtures::writeXlsx(file, {{QStringLiteral("S"), c.rows}}));
        const auto r = importStaffFile(file, {});
        EXPECT_EQ(r.status, StaffImportResult::Refused);
        // The good rows ahead of the bad one must not be handed back, or a caller could store half
        // a file.
        EXPECT_TRUE(r.rows.empty());
        EXPECT_TRUE(r.message.contains(c.file)) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(c.expected)) << r.message.toStdString();
        EXPECT_TRUE(r.message.endsWith(QStringLiteral("没有导入任何人员。"))) << r.message.toStdString();
    }
}

// Accounts and phones in full-width digits (an input method's) are taken as
// their ASCII digits, at the column's full length, as typing takes them.
TEST_F(StaffImportTest, FullWidthDigitsOfAccountsAndPhonesAreTakenAsAscii)
{
    QStringList row = staffRow(QStringLiteral("王五"), QStringLiteral("430102001"));
    // A full-width digit is one character like its ASCII form, so the 19 digits still fit the
    // column after conversion.
    row[6] = QStringLiteral("６２２２０２１２３４５６７８９０１２３"); // 19
    // Four digits, a dash, eight digits, one word character and six digits make 20.
    row[8] = QStringLiteral("０７３１－８８８８８８８８转１２３４５６"); // 20
    for (const QString &file : {path("f.xlsx"), path("f.txt")}) {
        SCOPED_TRACE(file.toStdString());
        if (file.endsWith(QLatin1String(".txt")))
            ASSERT_TRUE(fixtures::writeText(file, {row}));
        else
            ASSERT_TRUE(fixtures::writeXlsx(file, {{QStringLiteral("S"), {Heading, row}}}));
        const auto r = importStaffFile(file, {});
        ASSERT_EQ(r.rows.size(), 1u) << r.message.toStdString();
        EXPECT_EQ(r.rows[0].cells[6], QStringLiteral("6222021234567890123"));
        // Digits are converted and nothing else: the full-width dash and the character before the
        // extension stay as typed.
        EXPECT_EQ(r.rows[0].cells[8], QStringLiteral("0731－88888888转123456"));
    }
}

TEST_F(StaffImportTest, UnreadableFilesAreRefusedWithTheReason)
{
    QFile junk(path("junk.xlsx"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is no workbook");
    // Closed before it is copied, so that the text has reached the disk and the copy is not empty.
    junk.close();
    QFile::copy(path("junk.xlsx"), path("junk.xls"));
    ASSERT_TRUE(fixtures::writeXls(path("locked.xls"), {{QStringLiteral("S"), {Heading}}}, 0, true));
    // A password-protected .xlsx is a compound file, not a zip package.
    ASSERT_TRUE(fixtures::writeXls(path("locked.xlsx"), {{QStringLiteral("S"), {Heading}}}));
    // One field fewer than the register has columns; a dBase file is refused by its field count.
    ASSERT_TRUE(fixtures::writeDbf(path("narrow.dbf"), {staffRow(QStringLiteral("甲"), QStringLiteral("430102001"))}, 13));

    struct Case {
        const char *file;
        QString expected;
    };
    // For the missing files no particular reason is expected, so the checks come down to the
    // refusal and the file name in the message.
    for (const Case &c : {Case{"junk.xlsx", QStringLiteral("不是有效的")}, Case{"junk.xls", QStringLiteral("不是有效的")},
                          Case{"locked.xls", QStringLiteral("密码")}, Case{"locked.xlsx", QStringLiteral("密码")},
                          Case{"missing.xlsx", QString()}, Case{"missing.txt", QString()},
                          Case{"narrow.dbf", QStringLiteral("有13个字段，应为14个")}}) {
        SCOPED_TRACE(c.file);
        const auto r = importStaffFile(path(QString::fromLatin1(c.file)), {});
        EXPECT_EQ(r.status, StaffImportResult::Refused);
        EXPECT_TRUE(r.message.contains(QString::fromLatin1(c.file))) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(c.expected)) << r.message.toStdString();
    }
}

TEST_F(StaffImportTest, UnitUserMayImportOnlyTheOwnUnit)
{
    // The first member restricts the import to the unit given after it. The default scope used
    // elsewhere in these tests has no such limit.
    const ImportScope own{true, QStringLiteral("430102001")};
    const QList<QStringList> ownRows{staffRow(QStringLiteral("甲"), QStringLiteral("430102001")),
                                     staffRow(QStringLiteral("乙"), QStringLiteral("430102001"))};
    ASSERT_TRUE(fixtures::writeText(path("own.txt"), ownRows));
    EXPECT_EQ(importStaffFile(path("own.txt"), own).rows.size(), 2u);

    QList<QStringList> mixed = ownRows;
    mixed << staffRow(QStringLiteral("丙"), QStringLiteral("430102009"));
    ASSERT_TRUE(fixtures::writeText(path("mixed.txt"), mixed));
    // One row of another unit refuses the whole file, including the two rows of the own unit.
    const auto r = importStaffFile(path("mixed.txt"), own);
    EXPECT_EQ(r.status, StaffImportResult::Refused);
    EXPECT_TRUE(r.rows.empty());
    EXPECT_TRUE(r.message.contains(QStringLiteral("第3行第8列（工作单位）“430102009”不是本单位")))
        << r.message.toStdString();
    // The same file is fine for an authority user.
    EXPECT_EQ(importStaffFile(path("mixed.txt"), {}).rows.size(), 3u);
}

TEST_F(StaffImportTest, RowsOfUnitsOutsideTheRegisterAreRefused)
{
    // Given as the third member of the scope. Without it units are not looked up: the preceding
    // test imports 430102009 under the default scope.
    const QSet<QString> register_{QStringLiteral("430102001"), QStringLiteral("430102002")};
    struct Case {
        const char *unit;
        const char *problem; // empty: imported
    };
    const Case cases[] = {
        {"430102002", ""},
        {"430102009", "第2行第8列（工作单位）“430102009”不是学校(单位)一览表中的代码"},
        {"", "第2行第8列（工作单位）没有填写学校(单位)代码"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unit);
        ASSERT_TRUE(fixtures::writeText(path("units.txt"), {staffRow(QStringLiteral("甲"), QStringLiteral("430102001")),
                                                           staffRow(QStringLiteral("乙"), QString::fromUtf8(c.unit))}));
        // The first person has a known unit in each case, so the outcome depends on the second
        // row, which is the one the messages name.
        const auto r = importStaffFile(path("units.txt"), {false, {}, register_});
        if (*c.problem) {
            EXPECT_EQ(r.status, StaffImportResult::Refused);
            EXPECT_TRUE(r.rows.empty());
            EXPECT_TRUE(r.message.contains(QStringLiteral("units.txt")) && r.message.contains(QString::fromUtf8(c.problem)))
                << r.message.toStdString();
        } else {
            EXPECT_EQ(r.rows.size(), 2u);
        }
    }
}

TEST_F(StaffImportTest, ProgressIsReportedAndCanCancel)
{
    QList<QStringList> many;
    // Enough rows for progress to be reported several times on the way; a short file might give
    // too few reports to check their order or to cancel in between.
    for (int i = 0; i < 20000; ++i)
        many << staffRow(QStringLiteral("人%1").arg(i), QStringLiteral("430102001"));
    ASSERT_TRUE(fixtures::writeText(path("many.txt"), many));
    QList<int> seen;
    // The callback's return value decides whether reading goes on; true lets it run to the end.
    const auto done = importStaffFile(path("many.txt"), {}, [&](int p) {
        seen << p;
        return true;
    });
    EXPECT_EQ(done.rows.size(), 20000u);
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen.last(), 100);
    // Repeated values are allowed, a step back is not.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    // Answers false at the first report of 30 or more. The rows read up to then are dropped.
    const auto cancelled = importStaffFile(path("many.txt"), {}, [](int p) { return p < 30; });
    EXPECT_EQ(cancelled.status, StaffImportResult::Cancelled);
    EXPECT_TRUE(cancelled.rows.empty());
}

} // namespace

// ---- the scanner of the large workbook parts ----

#include "platform/formats/xlsx/XmlScanner.h"

namespace {

using formats::XmlScanner;

// `fused`: after each start tag <c>, a value alone is read at once
// (childTextThenEnd), its tokens listed as next() gives them.
QStringList scan(const QByteArray &xml, qint64 chunk, bool fused = false)
{
    // Shared by reference with the reader below, so it must outlive the scanner.
    qint64 at = 0;
    XmlScanner s([&](char *data, qint64 max) {
        // Hands out at most one chunk and never more than is asked for or left: 10 bytes in chunks
        // of 3 go out as 3, 3, 3, 1 and then 0, which marks the end.
        const qint64 n = std::min({max, chunk, qint64(xml.size()) - at});
        memcpy(data, xml.constData() + at, size_t(n));
        at += n;
        return n;
    });
    QStringList out;
    for (auto t = s.next(); t != XmlScanner::EndOfDocument; t = s.next()) {
        switch (t) {
        case XmlScanner::StartElement:
            // Names come without their prefix, so <x:row> is listed as <row>, and a missing
            // attribute gives nothing after "r=".
            out << QStringLiteral("<%1 r=%2>").arg(QString::fromUtf8(s.name()), QString::fromUtf8(s.attribute("r")));
            // When this succeeds the scanner has already passed the value and the cell's end tag,
            // so those tokens are listed here. When it fails it must have consumed nothing, or the
            // following next() calls would miss tokens.
            if (fused && s.nameIs("c") && s.childTextThenEnd("v")) {
                const QString text = QString::fromUtf8(s.text());
                out << QStringLiteral("<v r=>");
                // An empty value produces no text token in the plain reading, so none is listed
                // here either.
                if (!text.isEmpty())
                    out << text;
                // After the joint read name() is that of the cell again, as it would be at its end
                // tag.
                out << QStringLiteral("</v>") << QStringLiteral("</%1>").arg(QString::fromUtf8(s.name()));
            }
            break;
        case XmlScanner::EndElement:
            out << QStringLiteral("</%1>").arg(QString::fromUtf8(s.name()));
            break;
        case XmlScanner::Text:
            out << QString::fromUtf8(s.text());
            break;
        default:
            // An error ends the list with an entry starting with "!", which is how the tests below
            // recognise it.
            out << QStringLiteral("!") + s.error();
            return out;
        }
    }
    return out;
}

TEST(XmlScanner, ReadsTheMarkupOfWorkbookParts)
{
    const QByteArray xml = "<?xml version=\"1.0\"?><!-- note --><x:row r='2'><x:c r=\"A2\"/>"
                           "<v>a&amp;b &lt;&#26481;&#x4E1C;&quot;&apos;&gt;</v><![CDATA[<raw>]]></x:row>";
    // The declaration and the note give no tokens, the self-closed cell gives a start and an end,
    // and CDATA is passed on as plain text. 26481 and 4E1C are one character each, written in
    // decimal and in hexadecimal.
    const QStringList expected{QStringLiteral("<row r=2>"), QStringLiteral("<c r=A2>"), QStringLiteral("</c>"),
                               QStringLiteral("<v r=>"), QStringLiteral("a&b <東东\"'>"), QStringLiteral("</v>"),
                               QStringLiteral("<raw>"), QStringLiteral("</row>")};
    // The same tokens whatever the chunks the source hands out.
    for (qint64 chunk : {1, 3, 7, 4096})
        EXPECT_EQ(scan(xml, chunk), expected) << chunk;
    // An entity that XML does not define is an error, and so is input that ends inside a tag, as
    // in the next line.
    EXPECT_TRUE(scan("<v>&bogus;</v>", 5).last().startsWith(u'!'));
    EXPECT_TRUE(scan("<c r=\"A1", 5).last().startsWith(u'!'));
}

TEST(XmlScanner, AValueAloneReadAtOnceGivesTheSameTokens)
{
    // Plain values, entities, a '>' in the text, an empty value, a prefixed
    // cell; and what must go the long way: spaces in a tag, a prefixed or
    // other child, more than one child, an empty cell, a wrong end tag.
    const QByteArray xml = "<row><c r=\"A1\"><v>12</v></c><c r=\"B1\"><v>a&amp;b&#x4E1C;</v></c><c><v>a>b</v></c>"
                           "<c><v></v></c><x:c r=\"C1\"><v>𠮷</v></x:c><c> <v>1</v></c><c><v >2</v></c>"
                           "<c><x:v>3</x:v></c><c><is><t>4</t></is></c><c><f>A1</f><v>5</v></c><c><v>6</v><f>x</f></c>"
                           "<c/><c><v>7</v></c ><c><v>8</v></row>";
    // The small chunks split tags, entities and multi-byte characters at many places, so the joint
    // read must cope with a cell that is not yet complete in its buffer.
    for (qint64 chunk : {1, 2, 3, 5, 11, 4096}) {
        SCOPED_TRACE(chunk);
        const QStringList plain = scan(xml, chunk);
        EXPECT_TRUE(plain.last().startsWith(u'!')) << plain.join(u' ').toStdString(); // the last cell is not closed
        // Compares the whole lists including the final error, so the joint read may neither hide
        // the wrong end tag nor report it at another point.
        EXPECT_EQ(scan(xml, chunk, true), plain);
    }
    EXPECT_EQ(scan("<c><v>&bogus;</v></c>", 3, true), scan("<c><v>&bogus;</v></c>", 3));
}

TEST(XmlScanner, DocumentsMustEndWellFormed)
{
    // One root, each end tag closing the open element, all closed at the end.
    const QStringList sound = scan("<?xml version=\"1.0\"?>\n<a><b/></a>\n", 3);
    EXPECT_TRUE(sound.contains(QStringLiteral("</a>")) && !sound.last().startsWith(u'!')) << sound.join(u' ').toStdString();
    // The last one has matching local names but different prefixes: end tags are compared by their
    // full name, although name() leaves the prefix out.
    for (const char *broken : {"", "<a><b></b>", "<a></b></a>", "<a/><b/>", "<a></a>text", "<x:a></y:a>"}) {
        SCOPED_TRACE(broken);
        const QStringList tokens = scan(broken, 2);
        // last() needs a non-empty list, so this is asserted first.
        ASSERT_FALSE(tokens.isEmpty());
        EXPECT_TRUE(tokens.last().startsWith(u'!')) << tokens.join(u' ').toStdString();
    }
}

TEST_F(StaffImportTest, InlineAndRichStringsOfWorkbooks)
{
    // constant_memory mode writes inline strings instead of shared ones.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(path("inline.xlsx")).constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    // The name contains characters that XML must escape, and they have to come back as typed.
    const QStringList row = staffRow(QStringLiteral("钱<七>&"), QStringLiteral("430102001"));
    for (int c = 0; c < row.size(); ++c) {
        worksheet_write_string(ws, 0, lxw_col_t(c), staffColumns()[size_t(c)].header, nullptr);
        if (!row[c].isEmpty())
            worksheet_write_string(ws, 1, lxw_col_t(c), row[c].toUtf8().constData(), nullptr);
    }
    // Closing writes the file and frees the workbook, so it has to come before the import, and wb
    // may be used again only after a new workbook is assigned.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    auto r = importStaffFile(path("inline.xlsx"), {});
    ASSERT_EQ(r.rows.size(), 1u) << r.message.toStdString();
    EXPECT_EQ(r.rows[0].cells[1], QStringLiteral("钱<七>&"));

    wb = workbook_new(QFile::encodeName(path("rich.xlsx")).constData());
    ws = workbook_add_worksheet(wb, nullptr);
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    // One name in two runs, the first bold and the second without a format. The cast is needed
    // because the library's struct holds a non-const pointer.
    lxw_rich_string_tuple a{bold, const_cast<char *>("孙")}, b{nullptr, const_cast<char *>("八")};
    // The library finds the end of the runs by the null pointer.
    lxw_rich_string_tuple *parts[] = {&a, &b, nullptr};
    // Column 1 is left out because the rich string goes there. Nothing is written to the sheet's
    // first row, so the person stands in the second with no headings above.
    for (int c = 0; c < row.size(); ++c)
        if (c != 1 && !row[c].isEmpty())
            worksheet_write_string(ws, 1, lxw_col_t(c), row[c].toUtf8().constData(), nullptr);
    worksheet_write_rich_string(ws, 1, 1, parts, nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    r = importStaffFile(path("rich.xlsx"), {});
    ASSERT_EQ(r.rows.size(), 1u) << r.message.toStdString();
    // The runs are joined without a gap, and the unit checked next shows that the other cells kept
    // their columns.
    EXPECT_EQ(r.rows[0].cells[1], QStringLiteral("孙八"));
    EXPECT_EQ(r.rows[0].cells[7], QStringLiteral("430102001"));
}

} // namespace
