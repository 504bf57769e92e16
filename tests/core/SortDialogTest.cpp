// The sort dialog: its expression.
#include "core/dialogs/SortExpression.h"

#include <gtest/gtest.h>

using namespace core::dialogs;

TEST(SortExpression, Table)
{
    const QList<SortColumn> columns{{QStringLiteral("xh"), QStringLiteral("编号")},
                                    {QStringLiteral("xm"), QStringLiteral("姓名")},
                                    {QStringLiteral("gzdwdm"), QStringLiteral("工作单位")}};
    struct Case {
        SortKey first, second;
        const char *expression;
    };
    const Case cases[] = {
        {{-1, true}, {-1, true}, ""},               // no first key
        {{-1, true}, {2, false}, ""},               // a second key alone is nothing
        {{1, true}, {-1, true}, "xm a"},
        {{1, false}, {-1, true}, "xm d"},
        {{1, true}, {2, false}, "xm a,gzdwdm d"},
        {{1, true}, {1, false}, "xm a"},            // the same column twice: the first alone
        {{0, false}, {1, true}, "xh d,xm a"},
        {{7, true}, {1, true}, ""},                 // out of range
    };
    for (const auto &c : cases)
        EXPECT_EQ(sortExpression(columns, c.first, c.second), QString::fromLatin1(c.expression))
            << c.first.column << " " << c.second.column;
}
