// The staff register's exports imported back: the text and dBase exports
// through the register's own import, saved and read again from the
// database, give the values that were exported; the CSV export (which the
// import does not read) reads back exactly in an outside CSV reader. Where a
// format cannot hold a value, the export refuses it naming row and column.
#include "registers/staff/import/StaffColumns.h"
#include "registers/staff/import/StaffImport.h"
#include "registers/staff/StaffRegister.h"
#include "tests/support/EventWaits.h"
#include "tests/support/TestDb.h"

#include "platform/MessageService.h"
#include "platform/grid/GridExport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

using namespace registers;

namespace {

// The hard values, in the grid's columns from 姓名 to 备注: names beyond GBK
// (䶮) and beyond the basic plane (𠮷), a name of the full 16 characters,
// accounts of 19 digits with leading zeros, remarks that begin with a quote,
// hold tabs, CR LF and quotes, end in a line break, begin or end with
// blanks, and a remark of the full 50 characters; NULLs in the columns that
// may be left empty (every person has the name, ID and unit a save asks for).
constexpr int Fields = 13;
const char *const people[][Fields] = {
    {"王\u4DAE", "1", "43010219800101001X", "01", "长沙市芙蓉区支行", "0012345678901234567", "430102001", "13800000001", "1",
     "01", "02", "0", "\"以引号开头"},
    {"\U00020BB7陈陈陈陈陈陈陈陈陈陈陈陈陈陈陈", "2", "430102198001010020", "02", "开福区分理处", "9999999999999999999",
     "430102002", "0731-8888888", "0", "02", nullptr, "1", "制表\t符，回车\r\n换行"},
    {"张三", nullptr, "430102198503050013", nullptr, nullptr, "0000000000000000001", "430102001", nullptr, "1", nullptr, nullptr,
     nullptr, "末尾换行\n"},
    {"李四", "1", "430102196001011234", "01", "城东支行", "6222020000000000000", "430102001", "13800000004", "1", "01",
     "02", "0", "  前有空格"},
    {"赵六", "2", "430102196001011235", "01", "城东支行", "6222020000000000001", "430102001", "13800000005", "1", "01",
     "02", "0",
     "长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长\U00020BB7"},
    {"钱七", "1", "430102196001011236", "01", "城东支行", "6222020000000000002", "430102001", "13800000006", "1", "01",
     "02", "0", "a,\"b\",c\"\""},
    {"孙八", "1", "430102196001011237", "01", "城东支行", "6222020000000000003", "430102001", "13800000007", "1", "01",
     "02", "0", "尾随空格  "},
    {"周九", nullptr, "430102197006150027", nullptr, nullptr, nullptr, "430102002", nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr},
};
constexpr int People = int(std::size(people));

class StaffRoundTripTest : public testsupport::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES ('430102001', '一中', '1'), "
                  "('430102002', '二中', '1')");
        // The bank branches and posts the people name (a save checks them).
        db().exec("INSERT INTO t_khh (khh_xh, khh_mc) VALUES ('01', '工商银行'), ('02', '农业银行')");
        db().exec("INSERT INTO t_gzgw (gzgwdm, gzgwmc) VALUES ('02', '巡考员')");
        for (const auto &p : people) {
            db::Params params;
            for (const char *v : p)
                params.push_back(v ? QVariant(QString::fromUtf8(v)) : QVariant());
            db().exec("INSERT INTO t_gzry (xm, xbdm, sfzh, khh_xh, khh, yhzh, gzdwdm, jtdh, cjks, kpgw1, kpgw2, ms, bz) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                      params);
        }
        db().commit();
        owned = std::make_unique<StaffRegister>(sqlca(), everyone);
        ASSERT_TRUE(reg().open());
        ASSERT_EQ(reg().grid().rowCount(), People);
    }
    StaffRegister &reg() { return *owned; }
    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }

    // The grid's values, row by row, columns 1 to 13 (NULL as empty).
    static QList<QStringList> values(dw::Grid &grid, int from = 1)
    {
        QList<QStringList> out;
        for (int r = from; r <= grid.rowCount(); ++r) {
            QStringList row;
            for (int c = 1; c <= Fields; ++c)
                row << grid.item(r, c).toString();
            out << row;
        }
        return out;
    }

    // Imports the file into the register, saves, and gives the saved rows
    // as the database gives them back.
    QList<QStringList> importSaveAndReread(const QString &file)
    {
        StaffImportResult r = importStaffFile(file, {});
        EXPECT_EQ(r.status, StaffImportResult::Imported) << r.message.toStdString();
        const int before = reg().grid().rowCount();
        reg().append(std::move(r.rows));
        { const core::WriteOutcome saved = reg().save(); EXPECT_EQ(saved.result, core::WriteResult::Done) << saved.refusal.toStdString(); }
        StaffRegister again(sqlca(), everyone);
        EXPECT_TRUE(again.open());
        return values(again.grid(), before + 1);
    }

    // Each export of the register imported back and compared (below).
    void exportsImportBack();

    static inline const StaffScope everyone{false, {}};
    std::unique_ptr<StaffRegister> owned;
    QTemporaryDir dir;
    platform::ScriptedMessages messages;
};

// Trailing blanks are not kept by an import (the register's texts compare
// without them): the one change a round trip makes.
QList<QStringList> withoutTrailingBlanks(QList<QStringList> rows)
{
    for (QStringList &row : rows)
        for (QString &cell : row)
            while (cell.endsWith(u' '))
                cell.chop(1);
    return rows;
}

// Text and workbook, each with and without the heading row: every person
// comes back, every column in its place, and each import says how many rows
// it read, took and refused.
void StaffRoundTripTest::exportsImportBack()
{
    struct Export {
        const char *file;
        dw::SaveFormat format;
        bool headings;
    };
    const Export exports[] = {
        {"staff.txt", dw::SaveFormat::Text, false},
        {"headings.txt", dw::SaveFormat::TextWithHeadings, true},
        {"staff.xlsx", dw::SaveFormat::Excel, true},
        {"plain.xlsx", dw::SaveFormat::ExcelNoHeadings, false},
    };
    for (const Export &e : exports) {
        SCOPED_TRACE(e.file);
        const QList<QStringList> exported = values(reg().grid());
        QString error;
        ASSERT_TRUE(dw::saveGrid(reg().grid(), path(e.file), e.format, &error)) << error.toStdString();
        const StaffImportResult read = importStaffFile(path(e.file), {});
        ASSERT_EQ(read.status, StaffImportResult::Imported) << read.message.toStdString();
        ASSERT_EQ(int(read.rows.size()), People);
        for (int r = 0; r < People; ++r)
            EXPECT_EQ(read.rows[size_t(r)].cells[0], reg().grid().item(r + 1, 0).toString());
        EXPECT_EQ(importSummary(path(e.file), read),
                  QStringLiteral("从文件“%1”读取了%2行%3，导入了%4个人员，拒绝了0行。导入的人员按“保存”后才存入人员名册。")
                      .arg(QString::fromLatin1(e.file))
                      .arg(People + (e.headings ? 1 : 0))
                      .arg(e.headings ? QStringLiteral("（其中标题行1行）") : QString())
                      .arg(People));

        const int before = reg().grid().rowCount();
        const QList<QStringList> back = importSaveAndReread(path(e.file));
        const QList<QStringList> expected = withoutTrailingBlanks(exported.mid(0, People));
        ASSERT_EQ(back.size(), People);
        for (int r = 0; r < People; ++r)
            EXPECT_EQ(back[r], expected[r]) << "row " << r + 1;
        EXPECT_EQ(back[6][12], QStringLiteral("尾随空格"));
        // (The next export holds the people as first written, no more.)
        while (reg().grid().rowCount() > before)
            reg().grid().deleteRow(reg().grid().rowCount());
        ASSERT_EQ(reg().save().result, core::WriteResult::Done);
    }
}

TEST_P(StaffRoundTripTest, TextAndWorkbookExportsImportBackIntoTheSameValues)
{
    exportsImportBack();
}

// The first person named like every heading that fits its column (name,
// bank branch and remark read 姓名, the branch's and the remark's headings):
// an export without headings still begins with a person, one with headings
// with its heading row, and both import back whole.
TEST_P(StaffRoundTripTest, AFirstPersonNamedLikeTheHeadingsImportsBackAsAPerson)
{
    const QVariant first = reg().grid().item(1, 0).toVariant();
    db().exec("UPDATE t_gzry SET xm = ?, khh = ?, bz = ? WHERE xh = ?",
              {QString::fromUtf8(staffColumns()[1].header), QString::fromUtf8(staffColumns()[5].header),
               QString::fromUtf8(staffColumns()[13].header), first});
    db().commit();
    owned = std::make_unique<StaffRegister>(sqlca(), everyone);
    ASSERT_TRUE(reg().open());
    ASSERT_EQ(reg().grid().item(1, 1).toString(), QString::fromUtf8(staffColumns()[1].header));
    exportsImportBack();
}

TEST_P(StaffRoundTripTest, CsvExportReadsBackExactlyInAnOutsideReader)
{
    const QList<QStringList> exported = values(reg().grid());
    ASSERT_TRUE(dw::saveGrid(reg().grid(), path("staff.csv"), dw::SaveFormat::Csv));
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f))))\n"),
                  path("staff.csv")});
    ASSERT_TRUE(python.waitForFinished(testsupport::WaitGuardMs));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    ASSERT_EQ(rows.size(), People + 1); // with the heading row
    EXPECT_EQ(rows[0].toArray()[1].toString(), QStringLiteral("姓名"));
    for (int r = 0; r < People; ++r) {
        const QJsonArray row = rows[r + 1].toArray();
        ASSERT_EQ(row.size(), Fields + 1);
        EXPECT_EQ(row[0].toString(), reg().grid().item(r + 1, 0).toString());
        for (int c = 1; c <= Fields; ++c)
            EXPECT_EQ(row[c].toString(), exported[r][c - 1]) << "row " << r + 1 << " column " << c;
    }
}

TEST_P(StaffRoundTripTest, DbfExportRefusesWhatItCannotHoldAndImportsTheRestBack)
{
    // Code page 936 has no 䶮 and no 𠮷: each is refused naming its row and
    // column, and nothing is written; with them replaced the table is written.
    struct Refusal {
        int row;
        const char *column, *field, *character, *replacement;
    };
    const Refusal refusals[] = {
        {1, "姓名", "xm", "\u4DAE", "王严"},
        {2, "姓名", "xm", "\U00020BB7", "吉陈陈陈陈陈陈陈陈陈陈陈陈陈陈陈"},
        {5, "备注", "bz", "\U00020BB7", "长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长吉"},
    };
    for (const Refusal &f : refusals) {
        QString error;
        ASSERT_FALSE(dw::saveGrid(reg().grid(), path("staff.dbf"), dw::SaveFormat::Dbf, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("第 %1 行“%2”列").arg(f.row).arg(QString::fromUtf8(f.column))) &&
                    error.contains(QString::fromUtf8(f.character)))
            << error.toStdString();
        EXPECT_FALSE(QFile::exists(path("staff.dbf")));
        reg().grid().setItem(f.row, QString::fromLatin1(f.field), dw::Value::string(QString::fromUtf8(f.replacement)));
    }
    const QList<QStringList> exported = values(reg().grid());
    QString error;
    ASSERT_TRUE(dw::saveGrid(reg().grid(), path("staff.dbf"), dw::SaveFormat::Dbf, &error)) << error.toStdString();
    const StaffImportResult read = importStaffFile(path("staff.dbf"), {});
    ASSERT_EQ(read.status, StaffImportResult::Imported) << read.message.toStdString();
    ASSERT_EQ(int(read.rows.size()), People);
    for (int r = 0; r < People; ++r)
        EXPECT_EQ(read.rows[size_t(r)].cells[0], reg().grid().item(r + 1, 0).toString());

    // The changed names are saved first, so that the rows read back compare
    // with what the database holds.
    ASSERT_EQ(reg().save().result, core::WriteResult::Done);
    const QList<QStringList> back = importSaveAndReread(path("staff.dbf"));
    const QList<QStringList> expected = withoutTrailingBlanks(exported);
    ASSERT_EQ(back.size(), People);
    for (int r = 0; r < People; ++r)
        EXPECT_EQ(back[r], expected[r]) << "row " << r + 1;
    EXPECT_EQ(back[3][12], QStringLiteral("  前有空格"));
    EXPECT_EQ(back[1][12], QStringLiteral("制表\t符，回车\r\n换行"));
}

RUVO_DB_TEST_SUITE(StaffRoundTripTest);

} // namespace
