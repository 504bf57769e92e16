// The staff list on paper and in files that other programs read: the widest
// register grid prints every column, and the exports read back exactly, or
// are refused whole when a value cannot be written.
#include "registers/staff/StaffRegister.h"
#include "tests/platform/report/PdfTools.h"
#include "tests/support/TestDb.h"

#include "cipher/Cipher.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "platform/grid/GridExport.h"
#include "platform/report/PrintGrid.h"
#include "platform/report/PrintService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <shapefil.h>

using namespace registers;

namespace {

// The hard values: an ID ending in X, accounts of 19 digits with leading
// zeros, names beyond GBK (U+4DAE) and beyond the basic plane (U+2C79F),
// remarks with commas, quotes, tabs and line breaks, and NULLs.
struct Person {
    // The order is shared: it matches the column list of the INSERT in SetUp, and it matches
    // export columns 1 to 13, since column 0 holds the person's number. A null pointer stands for
    // a database NULL.
    const char *xm, *xbdm, *sfzh, *khh_xh, *khh, *yhzh, *gzdwdm, *jtdh, *cjks, *kpgw1, *kpgw2, *ms, *bz;
};
// The tests rely on there being three people in this order: the printed total, the row counts and
// the numbers 1 to 3 are written out in them, and the DBF test filters down to the third, the one
// whose name fits its code page.
const Person people[] = {
    {"王\u4DAE", "1", "43010219800101001X", "01", "长沙市芙蓉区支行", "0012345678901234567", "430102001",
     "13800000001", "1", "01", "02", "0", "备注, 有\"引号\"\t制表\n换行"},
    {"陈\U0002C79F", "2", "430102198001010020", "02", "开福区分理处", "0000000000000000001", "430102002",
     "0731-8888888", "0", "02", nullptr, "1", nullptr},
    {"张三", nullptr, "430102198503050013", nullptr, nullptr, nullptr, "430102001", nullptr, "1", nullptr, nullptr,
     nullptr, "逗号,结尾,"},
};

// Seeds the code tables and the people, then gives each test a register that is built but not
// opened, so a test can add rows of its own before it calls open().
class StaffOutputTest : public testsupport::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The units, banks and post that the people name by code go in first, so that the grid has
        // a text to show for each code.
        db().exec("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES ('430102001', '一中', '1'), "
                  "('430102002', '二中', '1')");
        db().exec("INSERT INTO t_khh (khh_xh, khh_mc) VALUES ('01', '长沙分行'), ('02', '株洲分行')");
        // Only post 02 is added. The people also name 01, which the print test expects to read as
        // 监考员, so the test database has to bring that one itself.
        db().exec("INSERT INTO t_gzgw (gzgwdm, gzgwmc) VALUES ('02', '主考')");
        for (const Person &p : people) {
            db::Params params;
            // The values are bound by position, so this list must keep the order of the INSERT's
            // columns. A null pointer becomes an empty QVariant and is stored as NULL, not as an
            // empty text.
            for (const char *v : {p.xm, p.xbdm, p.sfzh, p.khh_xh, p.khh, p.yhzh, p.gzdwdm, p.jtdh, p.cjks, p.kpgw1,
                                  p.kpgw2, p.ms, p.bz})
                params.push_back(v ? QVariant(QString::fromUtf8(v)) : QVariant());
            db().exec("INSERT INTO t_gzry (xm, xbdm, sfzh, khh_xh, khh, yhzh, gzdwdm, jtdh, cjks, kpgw1, kpgw2, ms, bz) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                      params);
        }
        db().commit();
        // With false and no unit code the scope limits nothing, so people of both units are
        // listed.
        static const StaffScope everyone{false, {}};
        owned = std::make_unique<StaffRegister>(sqlca(), everyone);
    }
    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Held by pointer because it needs sqlca(), which is asked for only after DbTest::SetUp() has
    // run.
    std::unique_ptr<StaffRegister> owned;
    StaffRegister &reg() { return *owned; }
    QTemporaryDir dir;
    platform::ScriptedMessages messages;
};

TEST_P(StaffOutputTest, StaffGridPrintsEveryColumnOnThePaper)
{
    ASSERT_TRUE(reg().open());
    rpt::ScriptedPrinting printing;
    const QString pdf = path("staff.pdf");
    QString error;
    ASSERT_TRUE(rpt::printGridToPdf(reg().grid(), pdf, &error)) << error.toStdString();
    // The temporary directory goes away with the test, so naming a folder in this variable keeps a
    // copy to look at. QFile::copy does not overwrite, so remove an earlier copy first.
    if (!qEnvironmentVariableIsEmpty("RUVO_KEEP_PDF"))
        QFile::copy(pdf, QDir(qEnvironmentVariable("RUVO_KEEP_PDF")).filePath("d_gzry_yh.pdf"));
    // The paper shows display texts, not stored ones: unit 430102001 prints as 一中, and account
    // 0012345678901234567 in groups of four as 0012-3456-7890-1234-567. The list below therefore
    // holds the displayed forms.
    const QString text = pdftest::text(pdf, true);
    // Every heading (two-line headings by their lines) and a value of every column.
    for (const char *shown : {"编号", "姓名", "性别", "身份证号", "开户银行", "地(市州)分行", "县(市区)支行或分理处", "银行账号",
                              "工作单位", "手机号码", "聘为考试", "工作人员", "可聘", "岗位1", "岗位2", "聘为", "面试考官",
                              "备注", "43010219800101001X", "长沙分行", "长沙市芙蓉区支行", "0012-3456-7890-1234-567",
                              "一中", "13800000001", "监考员", "主考", "王\u4DAE", "陈\U0002C79F", "总人数: 3"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.toStdString();
    // A remark prints on its row's one line.
    const QString remark = text.section(QStringLiteral("制表"), 1).section(QLatin1Char('\n'), 0, 0);
    // The stored remark has a line break between 制表 and 换行. The text was cut at the end of the
    // printed line, so 换行 is found only if the break did not start a new line.
    EXPECT_TRUE(remark.contains("换行")) << text.toStdString();
    // Check boxes print their state.
    EXPECT_TRUE(pdftest::inOrder(text, {"13800000001", "√", "监考员", "主考", "×", "0731-8888888", "×", "主考", "√"}))
        << text.toStdString();
    const QSizeF page = pdftest::pageSize(pdf);
    const std::vector<pdftest::Word> words = pdftest::words(pdf);
    for (const pdftest::Word &w : words)
        EXPECT_LE(w.xMax, page.width()) << w.text.toStdString() << " runs off the paper";
    const pdftest::Word *footer = pdftest::find(words, "第");
    ASSERT_NE(footer, nullptr);
    EXPECT_LT(footer->xMax, page.width());
}

// The register's .xlsx export imports back into the same values, which are
// stored so: quotes, tabs, line breaks with carriage returns, text that reads
// like the format's escapes, names beyond the basic plane, 19-digit
// accounts, texts as long as their columns.
TEST_P(StaffOutputTest, XlsxExportImportsBackIntoTheSameValues)
{
    // Unescaped, _x000D_ would be read back from the .xlsx as a carriage return and _x005F_ as an
    // underscore. _x0041 lacks the closing underscore, so it is no escape and must stay as it is.
    const QString remark = QStringLiteral("回车_x0041\r\n换行\t制表\"引号\"_x000D__x005F_") + QString(17, u'长');
    ASSERT_EQ(remark.size(), 50);
    db().exec("INSERT INTO t_gzry (xm, xbdm, sfzh, khh_xh, khh, yhzh, gzdwdm, jtdh, cjks, kpgw1, kpgw2, ms, bz) "
              "VALUES (?, '2', '43010219800101002X', '01', ?, '9999999999999999999', '430102002', ?, '1', '01', "
              "'02', '1', ?)",
              {QString::fromUtf8("阿依古丽·买买提\U00020BB7"), QString(40, u'行'), QStringLiteral("0731-8888888 转 1234"),
               remark});
    db().commit();
    ASSERT_TRUE(reg().open());
    const int people = reg().grid().rowCount();
    ASSERT_EQ(people, 4);
    // Reads a row in the order of staffColumns(), so index c here is the same column as cells[c]
    // of an imported row.
    auto cellsOf = [](dw::Grid &grid, int row) {
        QStringList cells;
        for (const StaffColumn &c : staffColumns())
            cells << grid.itemText(row, QString::fromLatin1(c.name));
        return cells;
    };
    ASSERT_TRUE(dw::saveGrid(reg().grid(), path("staff.xlsx"), dw::SaveFormat::Excel));
    const StaffImportResult back = importStaffFile(path("staff.xlsx"), {});
    ASSERT_EQ(back.status, StaffImportResult::Imported) << back.message.toStdString();
    ASSERT_EQ(int(back.rows.size()), people);
    // Imported rows count from 0 and grid rows from 1, hence r + 1. Column 0, the person's number,
    // is left out of the comparison.
    for (int r = 0; r < people; ++r) {
        const QStringList stored = cellsOf(reg().grid(), r + 1);
        for (int c = 1; c < StaffColumnCount; ++c)
            EXPECT_EQ(back.rows[size_t(r)].cells[size_t(c)], stored[c]) << "row " << r + 1 << " column " << c;
    }
    // Stored as new people, they read back as the first four.
    EXPECT_EQ(reg().append(back.rows), people);
    { const core::WriteOutcome saved = reg().save(); ASSERT_EQ(saved.result, core::WriteResult::Done) << saved.refusal.toStdString(); }
    // A second register reads the rows from the database, so the check does not rest on what the
    // first grid still holds in memory.
    static const StaffScope everyone{false, {}};
    StaffRegister again(sqlca(), everyone);
    ASSERT_TRUE(again.open());
    ASSERT_EQ(again.grid().rowCount(), 2 * people);
    // Row people + r is the imported copy of row r, for example row 5 of row 1. mid(1) drops the
    // number, which differs between the two.
    for (int r = 1; r <= people; ++r)
        EXPECT_EQ(cellsOf(again.grid(), people + r).mid(1), cellsOf(again.grid(), r).mid(1)) << "person " << r;
    // Compared with the literal, because the loop above sets one grid row against another and
    // would miss a change that both had suffered.
    EXPECT_EQ(again.grid().itemText(2 * people, u"bz"), remark);
}

// RFC 4180 fields of a comma- or tab-separated file, written here apart from
// the exporter: quoted fields may hold separators, doubled quotes and line breaks.
QList<QStringList> parseDelimited(const QString &text, QChar separator)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Tested before the closing quote: a doubled quote inside a quoted field is one quote
            // character, so "a""b" gives a"b, and ++i steps over the second.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"' && field.isEmpty()) {
            // A quote opens a quoted field only while the field is still empty; further on it is
            // kept as an ordinary character.
            quoted = any = true;
        } else if (c == separator) {
            row << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            // Outside quotes CRLF and LF both end a row, so the CR is dropped. Inside quotes it is
            // kept as data.
            continue;
        } else if (c == u'\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    // Takes in a last row that has no line break after it. After a final line break both are
    // empty, and no extra row appears.
    if (!field.isEmpty() || !row.isEmpty())
        rows << (row << field);
    return rows;
}

TEST_P(StaffOutputTest, CsvAndTextReadBackExactly)
{
    ASSERT_TRUE(reg().open());
    // The CSV file starts with a row of headings and the text file does not, which shifts the data
    // rows by one.
    for (const auto &[format, name, separator, headings] :
         {std::tuple{dw::SaveFormat::Csv, "staff.csv", u',', true}, std::tuple{dw::SaveFormat::Text, "staff.txt", u'\t', false}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(dw::saveGrid(reg().grid(), path(name), format));
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The UTF-8 byte order mark is required, and mid(3) then removes it so that it does not
        // stick to the first cell.
        ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        const QList<QStringList> rows = parseDelimited(QString::fromUtf8(bytes.mid(3)), separator);
        ASSERT_EQ(rows.size(), 3 + (headings ? 1 : 0));
        if (headings)
            EXPECT_EQ(rows[0].mid(0, 4), (QStringList{"编号", "姓名", "性别", "身份证号"}));
        for (int r = 0; r < 3; ++r) {
            const QStringList &cells = rows[r + (headings ? 1 : 0)];
            ASSERT_EQ(cells.size(), 14);
            const Person &p = people[r];
            // The empty first slot keeps the indexes level with the cells; the number in column 0
            // is checked on its own.
            const char *expected[] = {nullptr, p.xm, p.xbdm, p.sfzh, p.khh_xh, p.khh, p.yhzh,
                                      p.gzdwdm, p.jtdh, p.cjks, p.kpgw1, p.kpgw2, p.ms, p.bz};
            EXPECT_EQ(cells[0], QString::number(r + 1));
            // NULL is expected as an empty field, since these formats do not tell the two apart.
            for (int c = 1; c < 14; ++c)
                EXPECT_EQ(cells[c], QString::fromUtf8(expected[c] ? expected[c] : "")) << "row " << r << " column " << c;
        }
    }
}

TEST_P(StaffOutputTest, DbfRefusesNamesOutsideItsCodePageAndWritesNothing)
{
    ASSERT_TRUE(reg().open());
    platform::ScriptedFileDialogs dialogs;
    const QString file = path("staff.dbf");
    // The filter is picked by the format's enum value, so saveFilters() has to list its filters in
    // the order of SaveFormat.
    dialogs.answer(file, dw::saveFilters()[int(dw::SaveFormat::Dbf)]);
    EXPECT_EQ(dw::saveGridAs(reg().grid()), -1);
    ASSERT_EQ(messages.shown().size(), 1u);
    const QString message = messages.last()->text;
    EXPECT_TRUE(message.contains("第 1 行") && message.contains("“姓名”") && message.contains("\u4DAE")) << message.toStdString();
    EXPECT_TRUE(message.contains(".xlsx") && message.contains("CSV")) << message.toStdString();
    // The refusal comes from a name in the very first row, yet not even an empty or partial file
    // may be left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList()) << "nothing written";

    // Without the two, the rest reads back exactly with shapelib; empty dates
    // and texts stay empty. A text longer than a field's 254 bytes is refused
    // naming its row and column, never cut; one of 254 bytes is written whole.
    reg().grid().setFilter("xm = '张三'");
    // setFilter() only sets the condition and filter() applies it. 张三 is then row 1, the row
    // changed and exported below.
    reg().grid().filter();
    // In GBK the letter takes one byte and each 长 two: 1 + 127 × 2 = 255, one more than fits.
    const QString tooLong = u'a' + QString(127, u'长');
    reg().grid().setItem(1, u"bz", dw::Value::string(tooLong));
    QString error;
    ASSERT_FALSE(dw::saveGrid(reg().grid(), file, dw::SaveFormat::Dbf, &error));
    EXPECT_TRUE(error.contains("第 1 行“备注”列的文本有 255 个字节") && error.contains("254")) << error.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList()) << "nothing written";
    // 1 + 126 × 2 + 1 = 254 bytes, exactly the limit. The closing b would show a cut of even one
    // byte.
    const QString longText = u'a' + QString(126, u'长') + u'b';
    reg().grid().setItem(1, u"bz", dw::Value::string(longText));
    ASSERT_TRUE(dw::saveGrid(reg().grid(), file, dw::SaveFormat::Dbf, &error)) << error.toStdString();
    DBFHandle h = DBFOpen(QFile::encodeName(file).constData(), "rb");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(DBFGetRecordCount(h), 1);
    // Shapelib counts records and fields from 0. Field 0 is the number, so 1 is the name, 7 the
    // unit and 13 the remark.
    EXPECT_EQ(cipher::fromGbk(DBFReadStringAttribute(h, 0, 1)).trimmed(), "张三");
    EXPECT_EQ(DBFReadStringAttribute(h, 0, 7), QByteArray("430102001"));
    // Fields 2 and 4, the gender and the bank code, are NULL for 张三 and must read as NULL in the
    // file too.
    EXPECT_TRUE(DBFIsAttributeNULL(h, 0, 2));
    EXPECT_TRUE(DBFIsAttributeNULL(h, 0, 4));
    EXPECT_EQ(cipher::fromGbk(QByteArray(DBFReadStringAttribute(h, 0, 13))), longText);
    DBFClose(h);
}

RUVO_DB_TEST_SUITE(StaffOutputTest);

} // namespace
