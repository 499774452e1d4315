/*
 * Feeds SplitCommaText a table of rows, each named for the rule it shows, and compares the columns
 * it returns. The cases fix the rules: commas and runs of ASCII blanks or tabs separate columns,
 * and blanks alone give no column. A doubled quote inside a quoted column stands for one quote, an
 * unclosed quote takes the rest of the row, and the full-width space is no blank.
 */
#include "options/commatext.h"

#include <gtest/gtest.h>

using sorvane::SplitCommaText;

namespace {

struct SplitCase
{
    const char *name;
    QString row;
    QStringList columns;
};

class CommaTextTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(CommaTextTest, SplitsIntoColumns)
{
    EXPECT_EQ(SplitCommaText(GetParam().row), GetParam().columns);
}

// The lambda at the end turns each name into the test's suffix, so a failure names its rule. A
// trailing comma keeps an empty last column, but a comma followed by a blank does not.
INSTANTIATE_TEST_SUITE_P(Rows, CommaTextTest, ::testing::Values(
    SplitCase{"TwoColumns", QStringLiteral("1,ﾓﾉﾗﾙ"), {QStringLiteral("1"), QStringLiteral("ﾓﾉﾗﾙ")}},
    SplitCase{"Empty", QString(), {}},
    SplitCase{"OnlyBlanks", QStringLiteral(" \t  "), {}},
    SplitCase{"TrailingComma", QStringLiteral("a,b,"), {"a", "b", ""}},
    SplitCase{"TrailingCommaBlank", QStringLiteral("a,b, "), {"a", "b"}},
    SplitCase{"DoubleComma", QStringLiteral("a,,b"), {"a", "", "b"}},
    SplitCase{"BlanksSeparate", QStringLiteral("a b\tc"), {"a", "b", "c"}},
    SplitCase{"BlanksAroundComma", QStringLiteral("  a  ,  b  "), {"a", "b"}},
    SplitCase{"QuotedKeepsCommaAndBlank", QStringLiteral("\"x,y\",z"), {"x,y", "z"}},
    SplitCase{"QuotedWithBlank", QStringLiteral("\"a b\" c"), {"a b", "c"}},
    SplitCase{"DoubledQuoteInside", QStringLiteral("\"say \"\"hi\"\"\",x"), {"say \"hi\"", "x"}},
    SplitCase{"UnclosedQuote", QStringLiteral("\"x"), {"x"}},
    SplitCase{"UnclosedQuoteSwallowsRest", QStringLiteral("\"Voice,MP3,1"), {"Voice,MP3,1"}},
    SplitCase{"QuoteInsideColumn", QStringLiteral("ab\"c,d"), {"ab\"c", "d"}},
    SplitCase{"TextRightAfterQuotedColumn", QStringLiteral("\"a\"b"), {"a", "b"}},
    SplitCase{"LeadingComma", QStringLiteral(",a"), {"", "a"}},
    SplitCase{"FullWidthSpaceIsNoBlank", QStringLiteral("Ｍｙ　Ｖｏｉｃｅ,MP3"), {"Ｍｙ　Ｖｏｉｃｅ", "MP3"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
