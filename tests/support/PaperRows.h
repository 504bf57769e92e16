#pragma once
// Rows for the tests that lay reports out on paper, at the limits of what the
// database and the entry windows hold: exam names of 40 characters, unit and
// site names of 50 (one of them beyond the basic plane), posts of 10, duty
// records of 100, remarks of 20, bank names of 40, 19-digit accounts of the
// widest digit, amounts of 9,999,999.99; names of 16 with 𠮷; phone numbers of 20. And
// the layout check's findings as one text (empty when the report prints
// whole).
#include "platform/report/Fonts.h"
#include "platform/report/LayoutCheck.h"
#include "platform/report/PrintService.h"
#include "platform/report/Printing.h"

#include <QDir>

#include <QFontMetricsF>
#include <QString>
#include <gtest/gtest.h>
#include <string>

namespace papertest {

// t_ksjh.ksmc: 40.
inline const QString LongExam =
    QStringLiteral("2024年湖南省普通高等学校招生全国统一考试暨体育及艺术类专业统一考试笔试科目一");
// t_gzdw.gzdwmc: 50 (𠮷 counts one).
inline const QString LongUnit = QStringLiteral(
    "湖南省长沙市岳麓区湖南师范大学附属中学博才实验中学𠮷梅溪湖校区高中部暨国际部教育教学研究中心办公室一");
// An exam site is a unit: 50 as well.
inline const QString LongSite = QStringLiteral(
    "湖南省长沙市开福区长沙市第一中学𠮷金山桥校区国家教育考试标准化考点暨高中学业水平考试考点办公室一二三");
// t_gzgw.gzgwmc: 10.
inline const QString LongPost = QStringLiteral("考点保密室视频监控员");
// t_ksry.lzqk: 100.
inline const QString LongRecord = QStringLiteral(
    "按时到岗，认真履行监考职责，开考前逐一核对考生身份证件与准考证，考试中巡视考场发现并制止考生传递纸条一起，"
    "但收卷时清点试卷顺序有误，延误交卷五分钟，需在下次考试中改进收卷流程并加强与考务人员的沟通协调");
// t_ksry.bz: 20.
inline const QString LongRemark = QStringLiteral("因病缺考一场另行补发交通费及误餐补助费用");
// t_gzry.khh: 40.
inline const QString LongBank =
    QStringLiteral("中国建设银行股份有限公司湖南省分行长沙市芙蓉区五一大道支行营业部第一分理处一二三");
// Everyday values beside them.
inline const QString Site = QStringLiteral("长沙市第一中学");
inline const QString ShortUnit = QStringLiteral("长沙市雅礼中学");
// The largest amount the fee columns hold.
constexpr double LargestAmount = 9999999.99;

// The digit the report font draws widest.
inline QChar widestDigit()
{
    const QFontMetricsF fm(rpt::toQFont(rpt::Font{}));
    QChar widest = QLatin1Char('0');
    for (char c = '1'; c <= '9'; ++c)
        if (fm.horizontalAdvance(QLatin1Char(c)) > fm.horizontalAdvance(widest))
            widest = QLatin1Char(c);
    return widest;
}

// t_gzry.yhzh: 19 digits.
inline QString longAccount()
{
    return QString(19, widestDigit());
}

// t_gzry.xm: 16 (𠮷 counts one), each name told apart by its last
// character; every one carries 𠮷, one also U+20000 (extension B, which
// the CJK faces lack).
inline QString name(int i)
{
    static const QString stems[] = {QStringLiteral("欧阳𠮷阿卜杜热合曼买买提艾力克"), QStringLiteral("司马𠮷古丽娜扎尔热依汗阿依木汗"),
                                    QStringLiteral("诸葛𠮷穆罕默德伊敏江吐尔逊巴克"), QStringLiteral("上官𠮷迪丽努尔阿不都克热木阿依"),
                                    QStringLiteral("𠮷尔逊阿卜杜拉哈斯木江艾则孜\U00020000")};
    return stems[i % 5] + QString(QChar(0x5A00 + i % 200));
}

// t_gzry.jtdh: 20, of the widest digit.
inline QString phone(int i)
{
    return QString(19, widestDigit()) + QString(QChar(QLatin1Char('0' + i % 10)));
}

// Full-width digits, which rows stored before typing and import took them
// as their ASCII digits may still hold, each as wide as an ideograph: an
// account of 19 and a phone of 20.
inline QString fullWidth(const QString &digits)
{
    QString out = digits;
    for (QChar &c : out)
        if (c.isDigit() && c.unicode() < 0x80)
            c = QChar(char16_t(0xFF10 + (c.unicode() - '0')));
    return out;
}
inline QString fullWidthAccount()
{
    return fullWidth(QStringLiteral("8888888888888888888"));
}
inline QString fullWidthPhone(int i)
{
    return fullWidth(QStringLiteral("8888888888888888888") + QString(QChar(QLatin1Char('0' + i % 10))));
}

// The findings of the layout check. When RUVO_TEST_SHOTS names a folder, the
// report is also saved there as a PDF, named after the test, for looking at.
inline std::string faultsOf(const rpt::Report &r)
{
    const QString dir = qEnvironmentVariable("RUVO_TEST_SHOTS");
    if (!dir.isEmpty()) {
        static int n = 0;
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test's name carries its engine after a slash.
        const QString name = test ? QString::fromLatin1(test->name()).replace(u'/', u'-') : QStringLiteral("report");
        rpt::writePdf(r, QDir(dir).filePath(QStringLiteral("%1-%2.pdf").arg(name).arg(++n)));
    }
    const auto faults = rpt::checkLayout(r);
    return faults.empty() ? std::string() : rpt::describe(faults, 8).toStdString();
}

// Printing goes to the scripted stand-in.
class PaperTest : public ::testing::Test {
protected:
    rpt::ScriptedPrinting printing;
};

} // namespace papertest
