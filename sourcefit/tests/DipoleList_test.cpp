// Reading dipole list files: what each kind of line gives, file order, and the stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CMagDipole.h"
#include "CMagObjectList.h"
#include "DipoleList.h"
#include "StreamText_helpers.h"
#include "TestFiles.h"

namespace {

// The result of one call and what it wrote on its message stream.
struct Reading {
    int status = -1;
    std::string messages;
};

Reading Read(const std::string& path, CMagObjectList* list, int fieldMode = 1)
{
    Reading r;
    r.messages = CaptureText(
        [&](FILE* err) { r.status = ReadDipoles(path.c_str(), list, fieldMode, err); });
    return r;
}

// What a dipole of the list is: position, kind and fixed coordinates.
struct Expected {
    double x, y, z;
    int induced;
    int fixed[3];
};

void ExpectDipole(CMagObject* obj, const Expected& e)
{
    CMagDipole* d = dynamic_cast<CMagDipole*>(obj);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetNonlinearEntry(0, ParamValue), e.x);
    EXPECT_EQ(d->GetNonlinearEntry(1, ParamValue), e.y);
    EXPECT_EQ(d->GetNonlinearEntry(2, ParamValue), e.z);
    EXPECT_EQ(d->IsInducedOnly(), e.induced);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d->IsNonlinearFixed(i), e.fixed[i]) << i;
    char name[200];
    ASSERT_TRUE(d->GetObjectName(name, static_cast<int>(sizeof name)));
    EXPECT_STREQ(name, "dipole");
}

}  // namespace

// One line alone in a file: the dipole it gives, or the message it leaves.
TEST(DipoleList, WhatEachLineGives)
{
    const std::string longLine = "1 2 3" + std::string(995, ' ');  // 1000 characters
    const std::string longestLine = "1 2 3" + std::string(994, ' ');  // 999
    struct Case {
        const char* what;
        std::string text;
        std::vector<Expected> dipoles;
        std::string messages;
        int status;
    };
    const Case cases[] = {
        {"all fields", "10 20 3 1 0 0 1\n", {{10, 20, 3, 1, {0, 0, 1}}}, "", 1},
        {"position only", "10 20 3\n", {{10, 20, 3, 0, {0, 0, 0}}}, "", 1},
        {"some fixes", "1.5 -2 4 0 1\n", {{1.5, -2, 4, 0, {1, 0, 0}}}, "", 1},
        {"any non-zero flag", "1 2 3 -2 5 0 7", {{1, 2, 3, 1, {1, 0, 1}}}, "", 1},
        {"tabs, CR LF, D exponent", "\t1d1\t2 3e0 0 0 1 0\r\n", {{10, 2, 3, 0, {0, 1, 0}}}, "", 1},
        {"words after the position", "1 2 3 yes 1 1 1\n", {{1, 2, 3, 0, {0, 0, 0}}}, "", 1},
        {"a flag ends at its digits", "1 2 3 1.5 1 1 1\n", {{1, 2, 3, 1, {0, 0, 0}}}, "", 1},
        {"text behind a NUL", std::string("1 2 3\0 4 5 6 1 1 1 1\n", 21), {{1, 2, 3, 0, {0, 0, 0}}},
         "", 1},
        {"longest line", longestLine + "\n", {{1, 2, 3, 0, {0, 0, 0}}}, "", 1},
        {"longest line, CR LF", longestLine + "\r\n", {{1, 2, 3, 0, {0, 0, 0}}}, "", 1},
        {"empty line", "\n", {}, "", 1},
        {"blanks", "  \t \r\n", {}, "", 1},
        {"empty file", "", {}, "", 1},
        {"two numbers", "5 6\n", {},
         "Dipole list line 1 has 2 of the 3 numbers needed: line skipped\n", 1},
        {"a comment", "# x y z\n", {},
         "Dipole list line 1 has 0 of the 3 numbers needed: line skipped\n", 1},
        {"over-long line", longLine + "\n", {},
         "Dipole list line 1 is longer than 999 characters: line skipped\n", 1},
        {"not a number", "nan 2 3\n", {},
         "Dipole list line 1 holds a position that is not finite. Stop.\n", 0},
        {"infinite", "1 -inf 3 0\n", {},
         "Dipole list line 1 holds a position that is not finite. Stop.\n", 0},
        {"overflow", "1 2 1e999\n", {},
         "Dipole list line 1 holds a position that is not finite. Stop.\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMagObjectList list;
        const Reading r = Read(WriteTestFile("dipoles.txt", c.text), &list);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.messages, c.messages);
        ASSERT_EQ(list.GetItemCount(), static_cast<int>(c.dipoles.size()));
        for (std::size_t i = 0; i < c.dipoles.size(); ++i)
            ExpectDipole(list.GetItem(static_cast<int>(i)), c.dipoles[i]);
    }
}

// Dipoles follow the list's earlier members in file order; skipped lines count in the numbering,
// and a line longer than the limit is one line however many pieces it takes.
TEST(DipoleList, FileOrderAndLineNumbers)
{
    CMagObjectList list;
    CMagDipole* first = new CMagDipole(0);
    list.Add(first);
    const std::string text =
        "1 2 3\n\n4 5\n" + std::string(2500, '9') + "\n7 8 9 1\n-1 -2 -3 0 1 1 1";
    const Reading r = Read(WriteTestFile("dipoles.txt", text), &list);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.messages,
              "Dipole list line 3 has 2 of the 3 numbers needed: line skipped\n"
              "Dipole list line 4 is longer than 999 characters: line skipped\n");
    ASSERT_EQ(list.GetItemCount(), 4);
    EXPECT_EQ(list.GetItem(0), first);
    ExpectDipole(list.GetItem(1), {1, 2, 3, 0, {0, 0, 0}});
    ExpectDipole(list.GetItem(2), {7, 8, 9, 1, {0, 0, 0}});
    ExpectDipole(list.GetItem(3), {-1, -2, -3, 0, {1, 1, 1}});
}

// A stop keeps what was read before it: the caller's list releases those dipoles.
TEST(DipoleList, StopKeepsEarlierDipoles)
{
    CMagObjectList list;
    const std::string path = WriteTestFile("dipoles.txt", "1 2 3\n4 5 6\n7 nan 9\n10 11 12\n");
    const Reading r = Read(path, &list);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.messages, "Dipole list line 3 holds a position that is not finite. Stop.\n");
    EXPECT_EQ(list.GetItemCount(), 2);
}

TEST(DipoleList, FileThatCannotBeRead)
{
    for (const std::string& path : {TestFolder() + "missing.txt", TestFolder()}) {
        SCOPED_TRACE(path);
        CMagObjectList list;
        const Reading r = Read(path, &list);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.messages, "Can not open file with dipoles. Stop.\n");
        EXPECT_EQ(list.GetItemCount(), 0);
    }
}

// In the absolute finite gradient mode the positions have numerical derivatives only.
TEST(DipoleList, FieldModeFiveDeclaresNumericalPositionDerivatives)
{
    for (int mode : {1, 5}) {
        CMagObjectList list;
        EXPECT_EQ(Read(WriteTestFile("dipoles.txt", "1 2 3\n4 5 6 1\n"), &list, mode).status, 1);
        ASSERT_EQ(list.GetItemCount(), 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(list.GetItem(i)->GetNonlinearDerivativeKind(),
                      mode == 5 ? DerivNumeric : DerivAnalytic);
    }
}
