#include "services/page_range.h"

#include <gtest/gtest.h>

namespace {

struct RangeCase {
    const char* text;
    int pageCount;
    QList<int> expected;
};

class PageRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(PageRangeTest, SelectsTheExpectedIndices) {
    const RangeCase& c = GetParam();
    EXPECT_EQ(vellumor::parsePageRange(QString::fromUtf8(c.text), c.pageCount), c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, PageRangeTest,
    ::testing::Values(
        RangeCase{"1-3, 7, 12-", 15, {0, 1, 2, 6, 11, 12, 13, 14}},
        RangeCase{"5-3", 10, {}},           // start after end
        RangeCase{"0", 10, {}},
        RangeCase{"abc", 10, {}},
        RangeCase{"99", 10, {}},            // beyond the document
        RangeCase{"2;4", 10, {1, 3}},
        RangeCase{"3 - 99999", 10, {2, 3, 4, 5, 6, 7, 8, 9}},
        RangeCase{"-3", 10, {0, 1, 2}},
        RangeCase{"-", 4, {0, 1, 2, 3}},
        RangeCase{"0-2", 10, {0, 1}},       // the part before page 1 is dropped
        RangeCase{"4, 2-4, 4 ,, ;", 10, {1, 2, 3}},  // duplicates collapse, empty items skipped
        RangeCase{"  7  ", 10, {6}},
        RangeCase{"1-2-3, x-2, 1.5", 10, {}},
        RangeCase{"", 10, {}},
        RangeCase{"1-", 0, {}},             // nothing to select in an empty document
        // Numbers too large for any integer fall back to the open end.
        RangeCase{"8-999999999999999999999999", 10, {7, 8, 9}},
        RangeCase{"3-2147483650", 5, {2, 3, 4}}));

}  // namespace
