// Printing through the application's printer service: straight to the
// printer with a cancel box, through the print dialog, on the paper of the
// printer set-up, and the PDF a print becomes when there is no printer.
#include "PdfTools.h"
#include "Samples.h"

#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "platform/report/Printing.h"
#include "platform/report/PrintService.h"

#include <QDir>
#include <QFileInfo>
#include <QRectF>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rpt;

namespace {

class PrintingTest : public ::testing::Test {
protected:
    Report roster() // three pages: a site per page
    {
        Report r(samples::roster(), samples::rosterRows(3, 1, 5));
        // The title serves twice: as the document name of the print job and as the file name
        // proposed when the print is saved as PDF.
        r.setTitle("考点工作人员名册");
        return r;
    }

    // These take the place of the printer, the message boxes and the file dialogs. A test sets the
    // answers before it prints and afterwards reads what was asked, shown or printed.
    ScriptedPrinting printing;
    platform::ScriptedMessages messages;
    platform::ScriptedFileDialogs files;
    QTemporaryDir dir;
};

TEST_F(PrintingTest, PrintsEveryPageOnTheApplicationPrinterWithoutADialog)
{
    EXPECT_EQ(print(roster()), PrintResult::Printed);
    EXPECT_EQ(printing.service().printDialogs, 0);
    EXPECT_TRUE(messages.shown().empty());
    ASSERT_EQ(printing.jobs().size(), 1u);
    const auto &job = printing.jobs()[0];
    EXPECT_EQ(job.documentName, "考点工作人员名册");
    EXPECT_TRUE(job.finished);
    EXPECT_FALSE(job.aborted);
    EXPECT_EQ(job.pages, 3);
    // The pages are counted in the file as well as in the job's own record, so the two have to
    // agree.
    EXPECT_EQ(pdftest::pageCount(job.file), 3);
    EXPECT_TRUE(pdftest::pageText(job.file, 3).contains("第3考点"));
}

TEST_F(PrintingTest, TheReportsPaperGoesToThePrinter)
{
    Report badge(samples::badge(), samples::badgeRows());
    ASSERT_EQ(print(badge), PrintResult::Printed);
    // The full rectangle is the whole sheet without margins, here the badge's 95 by 125
    // millimetres and not a standard size.
    const QSizeF mm = printing.jobs()[0].layout.fullRect(QPageLayout::Millimeter).size();
    EXPECT_NEAR(mm.width(), 95, 0.01);
    EXPECT_NEAR(mm.height(), 125, 0.01);
}

TEST_F(PrintingTest, CancelBoxStopsTheJob)
{
    // The cancel comes at page 2, so only page 1 is counted, and the job ends as aborted and never
    // as finished.
    printing.service().cancelAtPage = 2;
    EXPECT_EQ(print(roster()), PrintResult::Cancelled);
    ASSERT_EQ(printing.jobs().size(), 1u);
    EXPECT_TRUE(printing.jobs()[0].aborted);
    EXPECT_FALSE(printing.jobs()[0].finished);
    EXPECT_EQ(printing.jobs()[0].pages, 1);
}

TEST_F(PrintingTest, PrintDialogChoosesPagesAndCopiesOrCancels)
{
    // The first dialog asks for two copies of pages 2 to 3. The job therefore counts two pages,
    // with the copies kept apart, and its first page shows the second site.
    printing.service().printAnswers.push_back(PrintChoice{2, 2, 3});
    // No choice stands for a dialog that was cancelled. Answers are used in the order they were
    // added, so this one meets the second print.
    printing.service().printAnswers.push_back(std::nullopt);
    EXPECT_EQ(print(roster(), {.dialog = true}), PrintResult::Printed);
    ASSERT_EQ(printing.jobs().size(), 1u);
    EXPECT_EQ(printing.jobs()[0].copies, 2);
    EXPECT_EQ(printing.jobs()[0].pages, 2);
    EXPECT_TRUE(pdftest::pageText(printing.jobs()[0].file, 1).contains("第2考点"));

    EXPECT_EQ(print(roster(), {.dialog = true}), PrintResult::Cancelled);
    EXPECT_EQ(printing.service().printDialogs, 2);
    EXPECT_EQ(printing.jobs().size(), 1u) << "a cancelled dialog prints nothing";
}

TEST_F(PrintingTest, WithoutAPrinterThePrintBecomesAPdfTheUserSaves)
{
    printing.service().printer = false;
    const QString path = dir.filePath("名册"); // the extension is added
    files.answer(path);
    EXPECT_EQ(print(roster()), PrintResult::SavedAsPdf);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_TRUE(messages.shown()[0].text.contains("PDF"));
    ASSERT_EQ(files.asked().size(), 1u);
    EXPECT_EQ(files.asked()[0].kind, platform::FileRequest::Save);
    // The proposed name comes from the report's title and already has its extension; the user's
    // answer has none, and the file is found under that answer with .pdf added.
    EXPECT_TRUE(files.asked()[0].directory.endsWith("考点工作人员名册.pdf"));
    EXPECT_TRUE(printing.jobs().empty());
    EXPECT_EQ(pdftest::pageCount(path + ".pdf"), 3);
}

// A print saved as PDF holds what an export holds: the owner's alone, also
// when saved over a file others could read, whatever the process's umask.
TEST_F(PrintingTest, APrintSavedAsPdfIsReadableByItsOwnerAlone)
{
    printing.service().printer = false;
    // All the rights that do not belong to the owner. Masking with these must leave 0, whichever
    // rights the owner has.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const bool over : {false, true}) {
        SCOPED_TRACE(over ? "over a readable file" : "a new file");
        const QString path = dir.filePath(over ? "old.pdf" : "new.pdf");
        if (over) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("x");
            old.close();
            // The rights are set outright, since those of a newly made file depend on the umask
            // and the old file might not be readable by others at all.
            ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        files.answer(path);
        EXPECT_EQ(print(roster()), PrintResult::SavedAsPdf);
        const QFileDevice::Permissions p = QFile::permissions(path);
        EXPECT_TRUE(p & QFileDevice::ReadOwner);
        EXPECT_EQ(int(p & others), 0) << std::hex << int(p);
        EXPECT_EQ(pdftest::pageCount(path), 3);
        // Written straight, as the archives and badges are.
        const QString direct = dir.filePath(over ? "direct-old.pdf" : "direct-new.pdf");
        if (over)
            ASSERT_TRUE(QFile::copy(path, direct) && QFile::setPermissions(direct, QFile::permissions(path) | QFileDevice::ReadOther));
        ASSERT_TRUE(writePdf(roster(), direct));
        EXPECT_EQ(int(QFile::permissions(direct) & others), 0) << std::hex << int(QFile::permissions(direct));
    }
}

TEST_F(PrintingTest, WithoutAPrinterCancellingTheSaveWritesNothing)
{
    printing.service().printer = false;
    files.cancel();
    // A dialog is asked for, but without a printer there is none to show, so its count stays 0.
    // The message comes before the question for a file, which is why it is there even after a
    // cancel.
    EXPECT_EQ(print(roster(), {.dialog = true}), PrintResult::Cancelled);
    EXPECT_EQ(messages.shown().size(), 1u) << "the operator is told why a file is asked for";
    EXPECT_EQ(printing.service().printDialogs, 0);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(PrintingTest, AFileThatCannotBeWrittenIsReported)
{
    printing.service().printer = false;
    // The folder does not exist, so the write has to fail. Two messages result: first the one
    // about the PDF, then the error.
    files.answer(dir.filePath("no/such/folder/x.pdf"));
    EXPECT_EQ(print(roster()), PrintResult::Failed);
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(messages.shown()[1].icon, platform::Icon::StopSign);
    EXPECT_TRUE(messages.shown()[1].text.startsWith("报表保存失败"));
}

TEST_F(PrintingTest, LaterReportsWithoutPaperOfTheirOwnUseThePrinterSetUp)
{
    printing.service().layout = QPageLayout(QPageSize(QPageSize::A3), QPageLayout::Landscape, QMarginsF());
    ReportDef d = samples::roster();
    // Both have to be cleared, as the sample may bring its own size and direction, and either
    // would keep the printer's set-up from being used in full.
    d.pageSize.reset();
    d.orientation.reset();
    Report r(d, samples::rosterRows(1, 1, 1));
    ASSERT_EQ(print(r), PrintResult::Printed);
    const QSizeF mm = printing.jobs()[0].layout.fullRect(QPageLayout::Millimeter).size();
    // The rectangle is already turned, so the long side of A3, 420 millimetres, is the width.
    EXPECT_NEAR(mm.width(), 420, 0.5);
    EXPECT_NEAR(mm.height(), 297, 0.5);
}

} // namespace
