// The multichannel survey table: which lines are records, the channel groups, the texts, times
// and the rows passed over.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ArrayFitRun.h"
#include "ArraySurveyTable.h"
#include "CMagArray.h"
#include "SurveyTime.h"

namespace {

struct Read {
    ArrayTableStatus status;
    ArrayTableSummary summary;
    std::string messages;
};

Read ReadTable(const std::string& text, CMagArray* array, int channels, bool skipTsynt = false)
{
    ArrayFitOptions options;
    options.channels = channels;
    options.skipTsynt = skipTsynt ? 1 : 0;
    FILE* in = std::tmpfile();
    FILE* messages = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), in);
    std::rewind(in);
    Read r;
    r.status = ReadArraySurveyTable(in, options, array, &r.summary, messages);
    r.messages = ReadAll(messages);
    std::fclose(in);
    std::fclose(messages);
    return r;
}

TEST(ArraySurveyTable, RecordsAreLinesStartingWithADigitOrASign)
{
    CMagArray array;
    const Read r = ReadTable("1 2 3 4 5 L0\n"                  // the header, always skipped
                             "-5 0 1 2 10 L1\n"
                             "# 1 2 3 4 5 L1\n"
                             ".5 0 1 2 20 L1\n"
                             "word 0 1 2 30 L1\n"
                             "\n"
                             "+5 0 1 2 40 L2\n"
                             "7\t0\t1\t2\t50\tL3\r\n",
                             &array, 1);
    EXPECT_EQ(ArrayTableRead, r.status);
    EXPECT_EQ(3, r.summary.records);
    EXPECT_EQ(3, array.GetRecordCount());
    // One run is one line: the array is named after the first record's LINE.
    EXPECT_EQ("L1", array.ObjectName());
    EXPECT_EQ(1, array.GetChannelCount());
    EXPECT_EQ(-5.0, array.GetX(0));
    EXPECT_EQ(5.0, array.GetX(1));
    EXPECT_EQ(50.0, array.GetValue(2));
    EXPECT_TRUE(r.summary.oneDepth);
    EXPECT_EQ("", r.messages);
}

TEST(ArraySurveyTable, ChannelGroupsInOrder)
{
    CMagArray array;
    const Read r = ReadTable("h\n1 2 3 4 5 6 7 8 9 10 LINE\n", &array, 2);
    ASSERT_EQ(1, r.summary.records);
    EXPECT_EQ(1.0, array.GetX(0));
    EXPECT_EQ(2.0, array.GetY(0));
    EXPECT_EQ(3.0, array.GetZ(0));
    EXPECT_EQ(4.0, array.GetAltitude(0));
    EXPECT_EQ(5.0, array.GetValue(0));
    EXPECT_EQ(6.0, array.GetX(1));
    EXPECT_EQ(10.0, array.GetValue(1));
    EXPECT_FALSE(r.summary.oneDepth);

    CMagArray skipped;
    const Read s = ReadTable("h\n1 2 3 4 5 99 6 7 3 9 10 99 LINE\n", &skipped, 2, true);
    ASSERT_EQ(1, s.summary.records);
    EXPECT_EQ(6.0, skipped.GetX(1));
    EXPECT_EQ(10.0, skipped.GetValue(1));
    EXPECT_TRUE(s.summary.oneDepth);
}

TEST(ArraySurveyTable, MissingTokenStopsTheTable)
{
    struct Case {
        const char* row;
        int channels;
        bool skipTsynt;
    };
    const Case cases[] = {
        {"1 2 3 4 5 6 7 8 9 10 L1", 3, false},  // LINE read as the third X
        {"1 2 3 4 5", 1, false},                // no LINE
        {"1 2 3 4 5 L1", 1, true},              // Tsynt missing: the LINE is taken for it
    };
    for (const Case& k : cases) {
        CMagArray array;
        // A complete record follows: the table stops at the broken one all the same.
        const std::string text = std::string("h\n") + k.row + "\n" +
                                 "9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 L9\n";
        const Read r = ReadTable(text, &array, k.channels, k.skipTsynt);
        EXPECT_EQ(ArrayTableWrongChannels, r.status) << k.row;
        EXPECT_EQ(0, r.summary.records) << k.row;
    }
}

TEST(ArraySurveyTable, DateAndTimeTexts)
{
    CMagArray array;
    const Read r = ReadTable("h\n"
                             "1 0 1 2 5 L1 03/04/21 10:20:30.5 extra tokens\n"
                             "2 0 1 2 5 L1 03/04/21\n"          // a DATE without TIME: no time
                             "3 0 1 2 5 L1 13/45/21 10:20:30\n"  // invalid: time 0
                             "4 0 1 2 5 L1\n",
                             &array, 1);
    ASSERT_EQ(4, r.summary.records);
    EXPECT_EQ(TextToSeconds("03/04/21", "10:20:30.5"), array.GetTimeOffset(0));
    EXPECT_EQ(0.0, array.GetTimeOffset(1));
    EXPECT_EQ(0.0, array.GetTimeOffset(2));
    EXPECT_EQ(0.0, array.GetTimeOffset(3));
}

TEST(ArraySurveyTable, LongLineNameIsCut)
{
    CMagArray array;
    ReadTable("h\n1 0 1 2 5 ABCDEFGHIJKLMNOPQRSTUVWXYZ\n", &array, 1);
    EXPECT_EQ("ABCDEFGHIJKLMNOPQRS", array.ObjectName());
    CMagArray exact;
    ReadTable("h\n1 0 1 2 5 ABCDEFGHIJKLMNOPQRS\n", &exact, 1);
    EXPECT_EQ("ABCDEFGHIJKLMNOPQRS", exact.ObjectName());
}

TEST(ArraySurveyTable, ValuesThatAreNotFiniteNumbersSkipTheRow)
{
    CMagArray array;
    const Read r = ReadTable("h\n"
                             "1 0 1 2 5 1 0 1 2 5 L1\n"
                             "2 0 1 2 nan 2 0 1 2 5 L1\n"
                             "3 0 1 2 5 3 0 1e400 2 5 L1\n"
                             "4 0 1 2 5 4 abc 1 2 5 L1\n"
                             "5 0 1 2 5 5 0 1 2,5 5 L1\n"
                             "6 0 1 2 5 6 0 1 2 5 L1\n",
                             &array, 2);
    EXPECT_EQ(ArrayTableRead, r.status);
    EXPECT_EQ(2, r.summary.records);
    EXPECT_EQ(4, r.summary.skippedRows);
    EXPECT_EQ(6.0, array.GetX(2));
    EXPECT_EQ("Line 3: T of channel 1 is not a finite number (\"nan\"): row skipped\n"
              "Line 4: Z of channel 2 is not a finite number (\"1e400\"): row skipped\n"
              "Line 5: Y of channel 2 is not a finite number (\"abc\"): row skipped\n"
              "Line 6: ALT of channel 2 is not a finite number (\"2,5\"): row skipped\n",
              r.messages);
}

TEST(ArraySurveyTable, LongRecordStaysOneRecord)
{
    // Ten channels with Tsynt and long numbers: more than 1023 characters on one line.
    std::string row;
    for (int c = 0; c < 10; ++c)
        for (int k = 0; k < 6; ++k) row += "1234567.123456789 ";
    row += "L1\n";
    ASSERT_GT(row.size(), 1023u);
    CMagArray array;
    const Read r = ReadTable("h\n" + row + row, &array, 10, true);
    EXPECT_EQ(ArrayTableRead, r.status);
    EXPECT_EQ(2, r.summary.records);
}

}  // namespace
