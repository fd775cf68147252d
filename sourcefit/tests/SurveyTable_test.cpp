// Reading the survey table into survey lines held by the data collection and the object list.
#include "SurveyTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CMagDataCollection.h"
#include "CMagGradProfile.h"
#include "CMagObjectList.h"

namespace {

struct TableRead {
    std::unique_ptr<CMagDataCollection> collection = std::make_unique<CMagDataCollection>();
    std::unique_ptr<CMagObjectList> list = std::make_unique<CMagObjectList>();
    SurveyTableSummary summary;
    std::string messages;
    int status = -1;

    CMagGradProfile* Line(int i) const
    {
        return dynamic_cast<CMagGradProfile*>(list->GetItem(i));
    }
};

std::unique_ptr<TableRead> Read(const std::string& text, const SourceFitOptions& options = {})
{
    auto r = std::make_unique<TableRead>();
    FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (text.empty())
        in = fopen("/dev/null", "r");  // fmemopen refuses an empty buffer
    char* buf = nullptr;
    std::size_t size = 0;
    FILE* messages = open_memstream(&buf, &size);
    r->status = ReadSurveyTable(in, options, r->collection.get(), r->list.get(), &r->summary, messages);
    fclose(messages);
    fclose(in);
    r->messages.assign(buf, size);
    free(buf);
    return r;
}

const char kHeader[] = "X Y Z ALT T FID LINE\n";

// Names and point counts of the lines, as "A:2 B:1".
std::string Shape(const TableRead& r)
{
    std::string s;
    for (int i = 0; i < r.list->GetItemCount(); ++i) {
        CMagGradProfile* line = r.Line(i);
        if (line == nullptr)
            return "not a gradient line";
        if (!s.empty())
            s += " ";
        s += line->ObjectName() + ":" + std::to_string(line->GetCount());
    }
    return s;
}

}  // namespace

TEST(SurveyTable, ReturningNameStartsFurtherLine)
{
    auto r = Read(std::string(kHeader) +
                  "1 10 2 0 50 0 A\n"
                  "2 10 2 0 51 0 A\n"
                  "3 20 2 0 52 0 B\n"
                  "4 10 2 0 53 0 A\n");
    EXPECT_EQ(r->status, 1);
    EXPECT_EQ(Shape(*r), "A:2 B:1 A:1");
    EXPECT_EQ(r->summary.lineCount, 3);
    EXPECT_EQ(r->summary.pointCount, 4);
    // The collection holds the same lines in the same order, each with two holders.
    ASSERT_EQ(r->collection->GetSetCount(), 3);
    r->collection->RewindSets();
    for (int i = 0; i < 3; ++i) {
        CMagData* set = r->collection->NextSet();
        EXPECT_EQ(set, static_cast<CMagData*>(r->Line(i)));
        EXPECT_EQ(set->GetReferenceCount(), 2);
    }
    EXPECT_EQ(r->collection->GetPointCount(), 4);
    EXPECT_EQ(r->Line(2)->GetX(0), 4.0);
    EXPECT_EQ(r->Line(2)->GetValue(0), 53.0);
    EXPECT_EQ(r->messages, "");
}

TEST(SurveyTable, CommentAndEmptyRowsKeepLineWhole)
{
    auto r = Read(std::string(kHeader) +
                  "1 0 2 0 50 0 A\n"
                  "# a remark between two rows of A\n"
                  "\n"
                  " \t \n"
                  "#B\n"
                  "2 0 2 0 51 0 A\n");
    EXPECT_EQ(Shape(*r), "A:2");
    EXPECT_EQ(r->summary.pointCount, 2);
    EXPECT_EQ(r->messages, "");
}

TEST(SurveyTable, FirstRowIsAlwaysHeader)
{
    auto r = Read("5 5 5 0 99 0 H\n"
                  "1 0 2 0 50 0 A\n");
    EXPECT_EQ(Shape(*r), "A:1");
    EXPECT_EQ(r->summary.largestValue, 50.0);
}

TEST(SurveyTable, BlankThenHashIsNoComment)
{
    // Only a '#' in the first character makes a comment: behind a blank it is a row, here one
    // whose X is no number, so it is reported rather than passed over in silence.
    auto r = Read(std::string(kHeader) + " #x 10 1.5 0 7 0 A\n 3 10 1.5 0 7 0 A\n");
    ASSERT_EQ(Shape(*r), "A:1");
    EXPECT_EQ(r->messages, "Line 2 column 1 (X): \"#x\" is not a finite number: row skipped\n");
    CMagGradProfile* line = r->Line(0);
    EXPECT_EQ(line->GetX(0), 3.0);
    EXPECT_EQ(line->GetY(0), 10.0);
    EXPECT_EQ(line->GetZ(0), 1.5);
    EXPECT_EQ(line->GetValue(0), 7.0);
}

TEST(SurveyTable, ColumnsAndIgnoredTokens)
{
    // Column 4 and 6 are not read, nor anything behind LINE.
    auto r = Read(std::string(kHeader) + "12.5 -3e1 4.25 999 1.5d2 888 L7 extra tokens\n"
                                         "3 1 2 x 4 z L7\n");
    ASSERT_EQ(Shape(*r), "L7:2");
    CMagGradProfile* line = r->Line(0);
    EXPECT_EQ(line->GetX(0), 12.5);
    EXPECT_EQ(line->GetY(0), -30.0);
    EXPECT_EQ(line->GetZ(0), 4.25);
    EXPECT_EQ(line->GetValue(0), 150.0);
    EXPECT_EQ(line->GetX(1), 3.0);
    EXPECT_EQ(line->GetValue(1), 4.0);
    EXPECT_EQ(line->GetTimeOffset(0), 0.0);
    EXPECT_EQ(r->messages, "");
}

TEST(SurveyTable, CustomGradientColumns)
{
    SourceFitOptions options;
    options.pointDirections = 1;
    options.fieldMode = 2;
    const std::string row = "1 2 3 x 5 0.1 0.2 0.3 y L1\n";
    auto r = Read(kHeader + row + "4 5 6 x 7 0 0 2 y L1\n", options);
    ASSERT_EQ(Shape(*r), "L1:2");
    CMagGradProfile* line = r->Line(0);
    EXPECT_EQ(line->GetValue(0), 5.0);
    EXPECT_EQ(line->GetFieldMode(), 2);
    double d[3];
    ASSERT_EQ(line->GetDirection(0, d), 1);
    EXPECT_EQ(d[0], 0.1);  // per-point directions are taken as given, not normalised
    EXPECT_EQ(d[1], 0.2);
    EXPECT_EQ(d[2], 0.3);
    ASSERT_EQ(line->GetDirection(1, d), 1);
    EXPECT_EQ(d[2], 2.0);
    double x, y, z, value, context[10] = {};
    ASSERT_EQ(line->GetPoint(1, &x, &y, &z, &value, context, 10, 0), 1);
    EXPECT_EQ(context[5], 2.0);

    // The same row without -CustomGradient: column 7 is the name, the -G direction is used.
    SourceFitOptions plain;
    plain.gradientDirection[0] = 0.0;
    plain.gradientDirection[1] = 3.0;
    plain.gradientDirection[2] = 4.0;
    auto p = Read(kHeader + row, plain);
    ASSERT_EQ(Shape(*p), "0.2:1");
    ASSERT_EQ(p->Line(0)->GetDirection(0, d), 1);
    EXPECT_DOUBLE_EQ(d[0], 0.0);
    EXPECT_DOUBLE_EQ(d[1], 0.6);
    EXPECT_DOUBLE_EQ(d[2], 0.8);
}

TEST(SurveyTable, LinesTakeModeSeparationAndFittedAxes)
{
    SourceFitOptions options;
    options.fieldMode = 3;
    options.separation = 0.5;
    // Line E runs due east, line N (the last, closed at the end of input) due north.
    auto r = Read(std::string(kHeader) +
                  "0 0 1 0 1 0 E\n1 0 1 0 1 0 E\n2 0 1 0 1 0 E\n"
                  "5 0 1 0 1 0 N\n5 1 1 0 1 0 N\n5 2 1 0 1 0 N\n", options);
    ASSERT_EQ(Shape(*r), "E:3 N:3");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(r->Line(i)->GetFieldMode(), 3);
        EXPECT_EQ(r->Line(i)->separation, 0.5);
    }
    double m[3][3];
    r->Line(0)->GetShiftAxes(m);
    EXPECT_NEAR(m[0][0], 1.0, 1e-12);
    EXPECT_NEAR(m[0][1], 0.0, 1e-12);
    r->Line(1)->GetShiftAxes(m);
    EXPECT_NEAR(m[0][0], 0.0, 1e-12);
    EXPECT_NEAR(m[0][1], 1.0, 1e-12);
    EXPECT_NEAR(m[1][0], 1.0, 1e-12);
}

TEST(SurveyTable, CentroidAndLargestValue)
{
    auto r = Read(std::string(kHeader) +
                  "1 10 0 0 -5 0 A\n"
                  "2 20 0 0 -3 0 A\n"
                  "6 60 0 0 -7 0 B\n");
    EXPECT_EQ(r->summary.pointCount, 3);
    EXPECT_DOUBLE_EQ(r->summary.sumX, 9.0);
    EXPECT_DOUBLE_EQ(r->summary.centroidX, 3.0);
    EXPECT_DOUBLE_EQ(r->summary.centroidY, 30.0);
    EXPECT_EQ(r->summary.largestValue, -3.0);  // not 0 and not the start value
}

TEST(SurveyTable, FixedLineIsTheLastLineOfThatName)
{
    SourceFitOptions options;
    options.fixedLineName = "B";
    auto r = Read(std::string(kHeader) + "1 0 0 0 1 0 A\n2 0 0 0 1 0 B\n3 0 0 0 1 0 A\n4 0 0 0 1 0 B\n",
                  options);
    ASSERT_EQ(Shape(*r), "A:1 B:1 A:1 B:1");
    EXPECT_EQ(r->summary.fixedLine, r->Line(3));

    options.fixedLineName = "C";
    auto none = Read(std::string(kHeader) + "1 0 0 0 1 0 A\n", options);
    EXPECT_EQ(none->summary.fixedLine, nullptr);
}

TEST(SurveyTable, ShortRowIsSkippedWithItsLineNumber)
{
    auto r = Read(std::string(kHeader) +
                  "1 0 0 0 1 0 A\n"
                  "2 0 0 0 1 0\n"          // line 3: no LINE column
                  "\n"
                  "3 0 0 0 1 0 A\n"
                  "7\n");                   // line 6
    EXPECT_EQ(Shape(*r), "A:2");
    EXPECT_EQ(r->summary.pointCount, 2);
    EXPECT_EQ(r->summary.shortRows, 2);
    EXPECT_EQ(r->messages,
              "Line 3 has 6 of the 7 columns needed (X Y Z in 1-3, the value in 5, the line name "
              "in 7): row skipped\n"
              "Line 6 has 1 of the 7 columns needed (X Y Z in 1-3, the value in 5, the line name "
              "in 7): row skipped\n");

    SourceFitOptions options;
    options.pointDirections = 1;
    auto c = Read(std::string(kHeader) + "1 0 0 0 1 0 A\n", options);
    EXPECT_EQ(Shape(*c), "");
    EXPECT_EQ(c->messages,
              "Line 2 has 7 of the 10 columns needed (X Y Z in 1-3, the value in 5, DIR_X DIR_Y "
              "DIR_Z in 6-8, the line name in 10): row skipped\n");
}

TEST(SurveyTable, NoDataRow)
{
    for (const char* text : {"", "X Y Z ALT T FID LINE\n", "X Y Z\n# only a remark\n\n"}) {
        auto r = Read(text);
        EXPECT_EQ(r->status, 1);
        EXPECT_EQ(r->summary.pointCount, 0);
        EXPECT_EQ(r->summary.lineCount, 0);
        EXPECT_EQ(r->list->GetItemCount(), 0);
        EXPECT_EQ(r->collection->GetSetCount(), 0);
        EXPECT_EQ(r->summary.centroidX, 0.0);
        EXPECT_EQ(r->summary.largestValue, -1e30);
    }
}

TEST(SurveyTable, CrLfReadsAsLf)
{
    const std::string lf = std::string(kHeader) +
                           "1 0 0 0 1 0 A\n"
                           "\n"
                           "2 0 0 0 2 0 A\n"
                           "3 0 0 0 3 0 B\n"
                           "4 0 0 0 4\n";
    std::string crlf;
    for (char c : lf) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    auto a = Read(lf);
    auto b = Read(crlf);
    EXPECT_EQ(Shape(*a), "A:2 B:1");
    EXPECT_EQ(Shape(*b), Shape(*a));  // no "B\r", and the empty row is still empty
    EXPECT_EQ(b->messages, a->messages);
    EXPECT_EQ(b->summary.pointCount, a->summary.pointCount);
    EXPECT_EQ(b->summary.largestValue, a->summary.largestValue);
}

TEST(SurveyTable, LongTextLineIsOneRow)
{
    // However long a text line is, it is one row: a long line name is one name, and a long run
    // of blanks inside a row splits nothing.
    const std::string longName(3000, 'L');
    std::string wide = "1 0 0 0 1" + std::string(2000, ' ') + "0 A";
    auto r = Read(std::string(kHeader) + "1 0 0 0 1 0 " + longName + "\n" + "2 0 0 0 2 0 " +
                  longName + " trailing words\n" + wide + "\n" + "5 5\n");
    EXPECT_EQ(r->summary.pointCount, 3);
    ASSERT_EQ(r->list->GetItemCount(), 2);
    EXPECT_EQ(r->Line(0)->GetCount(), 2);
    EXPECT_EQ(r->Line(0)->ObjectName(), longName.substr(0, kSurveyLineNameLength));
    EXPECT_EQ(Shape(*r).substr(Shape(*r).size() - 4), " A:1");
    EXPECT_EQ(r->messages,
              "Line 5 has 2 of the 7 columns needed (X Y Z in 1-3, the value in 5, the line name "
              "in 7): row skipped\n");
}

TEST(SurveyTable, NumberColumnsMustReadWholeAsFiniteNumbers)
{
    // Each bad text in each number column: the row is skipped with its line, column and text,
    // and the rest reads as the same table without it.
    const char* const badTexts[] = {"nan", "inf", "-inf", "1e400", "abc", "12,5", "11.0abc", "*"};
    const struct {
        int column;  // 1-based
        const char* name;
    } columns[] = {{1, "X"}, {2, "Y"}, {3, "Z"}, {5, "value"}};
    const std::string good1 = "1 0 0 0 1 0 A\n", good2 = "2 0 0 0 2 0 A\n";
    auto clean = Read(std::string(kHeader) + good1 + good2);
    for (const auto& c : columns)
        for (const char* bad : badTexts) {
            std::vector<std::string> row = {"9", "9", "9", "0", "99", "0", "A"};
            row[c.column - 1] = bad;
            std::string text;
            for (const std::string& t : row)
                text += (text.empty() ? "" : " ") + t;
            SCOPED_TRACE(text);
            // Between two rows of line A, and named B: it must neither split A nor start a line.
            auto r = Read(std::string(kHeader) + good1 + text + "\n" + good2);
            EXPECT_EQ(r->messages, std::string("Line 3 column ") + std::to_string(c.column) +
                                       " (" + c.name + "): \"" + bad +
                                       "\" is not a finite number: row skipped\n");
            EXPECT_EQ(Shape(*r), "A:2");
            EXPECT_EQ(r->summary.badRows, 1);
            EXPECT_EQ(r->summary.pointCount, 2);
            EXPECT_EQ(r->summary.sumX, clean->summary.sumX);
            EXPECT_EQ(r->summary.largestValue, clean->summary.largestValue);
        }
    // Columns the layout does not read are not looked at; 'd' exponents still read.
    auto ignored = Read(std::string(kHeader) + "1d0 0 0 abc 1 nan A\n");
    EXPECT_EQ(ignored->messages, "");
    EXPECT_EQ(Shape(*ignored), "A:1");

    SourceFitOptions options;
    options.pointDirections = 1;
    auto d = Read(std::string(kHeader) + "1 0 0 0 1 0 0 1 0 A\n1 0 0 0 1 0 nan 1 0 A\n",
                  options);
    EXPECT_EQ(d->messages, "Line 3 column 7 (DIR_Y): \"nan\" is not a finite number: row skipped\n");
    EXPECT_EQ(Shape(*d), "A:1");
}

TEST(SurveyTable, LongNamesNeitherOverflowNorMerge)
{
    std::string common(90, 'n');
    std::string name1 = common + "1";
    std::string name2 = common + "2";
    std::string name30 = "LINE_2026_12_15_NORTH_BLOCK_07";  // longer than 19, kept whole
    auto r = Read(std::string(kHeader) + "1 0 0 0 1 0 " + name1 + "\n" + "2 0 0 0 1 0 " + name2 +
                  "\n" + "3 0 0 0 1 0 " + name30 + "\n");
    ASSERT_EQ(r->list->GetItemCount(), 3);
    EXPECT_EQ(r->Line(0)->ObjectName(), common.substr(0, kSurveyLineNameLength));
    EXPECT_EQ(r->Line(1)->ObjectName(), common.substr(0, kSurveyLineNameLength));
    EXPECT_EQ(r->Line(2)->ObjectName(), name30);

    SourceFitOptions options;
    options.fixedLineName = name2;
    auto f = Read(std::string(kHeader) + "1 0 0 0 1 0 " + name1 + "\n" + "2 0 0 0 1 0 " + name2 + "\n",
                  options);
    EXPECT_EQ(f->summary.fixedLine, f->Line(1));
}

TEST(SurveyTable, RowEndsAtItsFirstNulByte)
{
    // What follows a NUL byte in a row is not part of it: a name with a NUL tail is the same
    // name, a row that starts with NUL bytes is empty, and a NUL-padded end of file is no row.
    std::string text = std::string(kHeader) + "1 0 2 0 50 0 A";
    text += '\0';
    text += "junk 7 7\n";
    text += "2 0 2 0 51 0 A\n";
    text += std::string(3, '\0') + "9 9 9 0 99 0 B\n";
    text += std::string(40, '\0');
    auto r = Read(text);
    EXPECT_EQ(Shape(*r), "A:2");
    EXPECT_EQ(r->summary.pointCount, 2);
    EXPECT_EQ(r->summary.largestValue, 51.0);
    EXPECT_EQ(r->messages, "");
}
