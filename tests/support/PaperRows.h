#pragma once
// Realistic rows for the tests that lay reports out on paper: long exam and
// unit names, four-character names, phone numbers; and the layout check's
// findings as one text (empty when the report prints whole).
#include "platform/report/LayoutCheck.h"
#include "platform/report/PrintService.h"

#include <QString>
#include <gtest/gtest.h>
#include <string>

namespace papertest {

inline const QString LongExam = QStringLiteral("2024年普通高等学校招生全国统一考试暨高中学业水平选择性考试");
inline const QString LongUnit = QStringLiteral("湖南师范大学附属中学博才实验中学");
inline const QString Site = QStringLiteral("长沙市第一中学");

inline QString name(int i)
{
    static const QString surnames[] = {QStringLiteral("欧阳"), QStringLiteral("司马"), QStringLiteral("诸葛"),
                                       QStringLiteral("上官")};
    return surnames[i % 4] + QStringLiteral("慕") + QString(QChar(0x5A00 + i % 200));
}

inline QString phone(int i)
{
    return QStringLiteral("1390731%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
}

inline std::string faultsOf(const rpt::Report &r)
{
    const auto faults = rpt::checkLayout(r);
    return faults.empty() ? std::string() : rpt::describe(faults, 8).toStdString();
}

// Printing goes to the scripted stand-in.
class PaperTest : public ::testing::Test {
protected:
    rpt::ScriptedPrinting printing;
};

} // namespace papertest
