/*
 * Exercises the parameter container CMagObject by building objects with given linear and nonlinear
 * counts, driving the single-parameter setters, the bulk getters and setters by kind, the name
 * accessors, min-max tracking, copying and reference counting, and comparing results with expected
 * arrays and printed text. Buffers are prefilled with kSentinel, so any slot a call leaves alone
 * stays recognisable. Several checks depend on call order: fixed flags change the free counts only
 * after CountFreeParameters, and the seen extremes change only on UpdateMinMax.
 */
#include "CMagObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StreamText_helpers.h"

namespace {

// No call under test writes this value, so an entry still equal to it proves that a copy stopped
// before that slot.
const double kSentinel = -777.0;

std::vector<double> Filled(int n) { return std::vector<double>(n, kSentinel); }

// Writes values 10, 11, 12, ... into the value arrays so that copies are recognisable.
void NumberValues(CMagObject& obj, int nL, int nN)
{
    // The middle argument is the fixed flag, and 0 keeps every parameter free so that free-only
    // copies return all of them; linear values start at 10 and nonlinear ones at 20, so the two
    // arrays can't be mistaken for each other.
    for (int i = 0; i < nL; ++i) obj.SetLinearParam(i, 0, 10.0 + i);
    for (int i = 0; i < nN; ++i) obj.SetNonlinearParam(i, 0, 20.0 + i);
}

// A fully constructed object is valid and has every parameter free, offsets of -1, no references
// and no derivative kind, and its free counts already equal the totals without a recount.
TEST(CMagObjectTest, FullConstructorStartsFreeWithInitialArrays)
{
    CMagObject obj(0, 2, 3, "cls", "obj");
    EXPECT_EQ(obj.IsValid(), 1);
    EXPECT_EQ(obj.GetTotalLinearCount(), 2);
    EXPECT_EQ(obj.GetTotalNonlinearCount(), 3);
    EXPECT_EQ(obj.GetLinearCount(), 2);
    EXPECT_EQ(obj.GetNonlinearCount(), 3);
    EXPECT_EQ(obj.GetLinearOffset(), -1);
    EXPECT_EQ(obj.GetNonlinearOffset(), -1);
    EXPECT_EQ(obj.GetReferenceCount(), 0);
    EXPECT_EQ(obj.GetLinearDerivativeKind(), DerivNone);
    EXPECT_EQ(obj.GetNonlinearDerivativeKind(), DerivNone);
    EXPECT_EQ(obj.GetFieldModeFilter(), 0);
    EXPECT_EQ(obj.ContributesToModel(), 0);

    // Initial content of each kind: values and errors start at 0, limits at the open bounds of
    // plus or minus 1e38, and the seen extremes are inverted (max at -1e38, min at 1e38) so that
    // the first UpdateMinMax replaces both.
    const struct { int kind; double initial; } kinds[] = {
        {ParamValue, 0.0},        {ParamError, 0.0},     {ParamUpperLimit, 1e38},
        {ParamLowerLimit, -1e38}, {ParamMaxSeen, -1e38}, {ParamMinSeen, 1e38},
    };
    for (const auto& k : kinds) {
        std::vector<double> lin = Filled(2), non = Filled(3);
        ASSERT_EQ(obj.GetLinearParams(lin.data(), 2, k.kind), 1) << k.kind;
        ASSERT_EQ(obj.GetNonlinearParams(non.data(), 3, k.kind), 1) << k.kind;
        EXPECT_EQ(lin, std::vector<double>(2, k.initial)) << k.kind;
        EXPECT_EQ(non, std::vector<double>(3, k.initial)) << k.kind;
        // GetNonlinearEntry reads one slot directly; index 2 is the last of the three nonlinear
        // parameters.
        EXPECT_EQ(obj.GetNonlinearEntry(2, k.kind), k.initial) << k.kind;
    }
    for (int i = 0; i < 2; ++i) EXPECT_EQ(obj.IsLinearFixed(i), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(obj.IsNonlinearFixed(i), 0);
}

// A default-constructed object has no arrays: every setter and bulk call returns 0, fixed queries
// return -1, buffers stay untouched, single reads give 0.0, and Print falls back to the generic
// names.
TEST(CMagObjectTest, DefaultObjectIsNotValidAndRefuses)
{
    CMagObject obj;
    EXPECT_EQ(obj.IsValid(), 0);
    EXPECT_EQ(obj.SetLinearParam(0, 0, 1.0), 0);
    EXPECT_EQ(obj.SetNonlinearParam(0, 0, 1.0), 0);
    EXPECT_EQ(obj.SetLinearLimits(0, 1.0, -1.0), 0);
    EXPECT_EQ(obj.IsLinearFixed(0), -1);
    EXPECT_EQ(obj.IsNonlinearFixed(0), -1);
    double buf[2] = {kSentinel, kSentinel};
    EXPECT_EQ(obj.GetLinearParams(buf, 2, ParamValue), 0);
    EXPECT_EQ(obj.SetNonlinearParams(buf, 2, ParamValue), 0);
    EXPECT_EQ(obj.GetAllNonlinearValues(buf, 2), 0);
    EXPECT_EQ(buf[0], kSentinel);
    EXPECT_EQ(obj.GetNonlinearEntry(0, ParamValue), 0.0);
    EXPECT_EQ(CaptureText([&](FILE* f) { obj.Print(f); }), "CMagObject Name: NoNameObject\n");
}

TEST(CMagObjectTest, NegativeCountGivesAnInvalidEmptyObject)
{
    // One negative count makes the whole object invalid and zeroes both totals, even the nonlinear
    // one that was given as 2.
    CMagObject obj(0, -1, 2, "cls", "obj");
    EXPECT_EQ(obj.IsValid(), 0);
    EXPECT_EQ(obj.GetTotalLinearCount(), 0);
    EXPECT_EQ(obj.GetTotalNonlinearCount(), 0);
    EXPECT_EQ(obj.SetNonlinearParam(0, 0, 1.0), 0);
}

TEST(CMagObjectTest, FixedParameterCountsOnlyAfterRecount)
{
    CMagObject obj(0, 3, 0, nullptr, nullptr);
    NumberValues(obj, 3, 0);
    ASSERT_EQ(obj.SetLinearParam(1, 1, 11.0), 1);
    EXPECT_EQ(obj.IsLinearFixed(1), 1);
    EXPECT_EQ(obj.GetLinearCount(), 3);  // stale until recounted
    obj.CountFreeParameters();
    EXPECT_EQ(obj.GetLinearCount(), 2);

    std::vector<double> buf = Filled(3);
    // A free-only copy: with parameter 1 fixed, values 10 and 12 fill the first two slots and slot
    // 2 keeps the sentinel even though the buffer has room for it.
    ASSERT_EQ(obj.GetLinearParams(buf.data(), 3, ParamValue), 1);
    EXPECT_EQ(buf, (std::vector<double>{10.0, 12.0, kSentinel}));
}

TEST(CMagObjectTest, CopiesStopAtTheGivenSize)
{
    // Each case pairs the size passed to the copy with the buffer expected afterwards; size 0 and
    // negative sizes copy nothing but still return 1.
    const struct { int size; std::vector<double> got; } cases[] = {
        {4, {20.0, 21.0, 23.0, kSentinel}},  // parameter 2 fixed: three free entries
        {2, {20.0, 21.0, kSentinel, kSentinel}},
        {0, {kSentinel, kSentinel, kSentinel, kSentinel}},
        {-3, {kSentinel, kSentinel, kSentinel, kSentinel}},
    };
    CMagObject obj(0, 0, 4, nullptr, nullptr);
    NumberValues(obj, 0, 4);
    // Fixing parameter 2 (value 22) makes free-only copies skip it, so size 4 returns 20, 21, 23
    // and leaves the last slot alone.
    obj.SetNonlinearParam(2, 1, 22.0);
    for (const auto& c : cases) {
        std::vector<double> buf = Filled(4);
        EXPECT_EQ(obj.GetNonlinearParams(buf.data(), c.size, ParamValue), 1) << c.size;
        EXPECT_EQ(buf, c.got) << c.size;
    }
    // The setter obeys the same size and skips the fixed entry.
    const double in[4] = {1.0, 2.0, 3.0, 4.0};
    // The rows run in order on one object, so each expectation includes earlier writes: size -1
    // writes nothing, size 2 puts 1 and 2 into parameters 0 and 1, and size 4 hands the input out
    // in free order, so parameter 3 gets 3.0 and fixed parameter 2 keeps 22.
    const struct { int size; std::vector<double> values; } sets[] = {
        {-1, {20.0, 21.0, 22.0, 23.0}},
        {2, {1.0, 2.0, 22.0, 23.0}},
        {4, {1.0, 2.0, 22.0, 3.0}},
    };
    for (const auto& s : sets) {
        EXPECT_EQ(obj.SetNonlinearParams(in, s.size, ParamValue), 1) << s.size;
        std::vector<double> all = Filled(4);
        EXPECT_EQ(obj.GetAllNonlinearValues(all.data(), 4), 1);
        EXPECT_EQ(all, s.values) << s.size;
    }
}

TEST(CMagObjectTest, KindOutsideRangeIsRefused)
{
    CMagObject obj(0, 2, 2, nullptr, nullptr);
    // -1, 6 and 100 are refused by every bulk call, leave the buffer equal to a fresh Filled(2),
    // and make GetNonlinearEntry return 0.0.
    for (int kind : {-1, 6, 100}) {
        std::vector<double> buf = Filled(2);
        EXPECT_EQ(obj.GetLinearParams(buf.data(), 2, kind), 0) << kind;
        EXPECT_EQ(obj.GetNonlinearParams(buf.data(), 2, kind), 0) << kind;
        EXPECT_EQ(obj.SetLinearParams(buf.data(), 2, kind), 0) << kind;
        EXPECT_EQ(obj.SetNonlinearParams(buf.data(), 2, kind), 0) << kind;
        EXPECT_EQ(buf, Filled(2)) << kind;
        EXPECT_EQ(obj.GetNonlinearEntry(0, kind), 0.0) << kind;
    }
}

TEST(CMagObjectTest, SingleParameterOperationsCheckTheIndex)
{
    CMagObject obj(0, 2, 3, nullptr, nullptr);
    NumberValues(obj, 2, 3);
    // Indices one below zero and one past the end (3 nonlinear, 2 linear) are refused; the checks
    // after the loops confirm that no value and no fixed flag changed.
    for (int i : {-1, 3}) {
        EXPECT_EQ(obj.SetNonlinearParam(i, 1, 5.0), 0) << i;
        EXPECT_EQ(obj.SetNonlinearLimits(i, 1.0, 0.0), 0) << i;
        EXPECT_EQ(obj.IsNonlinearFixed(i), -1) << i;
        EXPECT_EQ(obj.GetNonlinearEntry(i, ParamValue), 0.0) << i;
    }
    for (int i : {-1, 2}) {
        EXPECT_EQ(obj.SetLinearParam(i, 1, 5.0), 0) << i;
        EXPECT_EQ(obj.SetLinearLimits(i, 1.0, 0.0), 0) << i;
        EXPECT_EQ(obj.IsLinearFixed(i), -1) << i;
    }
    std::vector<double> all = Filled(3);
    obj.GetAllNonlinearValues(all.data(), 3);
    EXPECT_EQ(all, (std::vector<double>{20.0, 21.0, 22.0}));
    obj.CountFreeParameters();
    // None of the refused SetNonlinearParam calls fixed anything, so all three nonlinear
    // parameters are still free after the recount.
    EXPECT_EQ(obj.GetNonlinearCount(), 3);
}

TEST(CMagObjectTest, LimitsGoToTheirArrays)
{
    CMagObject obj(0, 2, 2, nullptr, nullptr);
    // Arguments are index, upper, lower; only the named slot changes, and its neighbours keep the
    // open 1e38 defaults.
    ASSERT_EQ(obj.SetNonlinearLimits(1, 50.0, -5.0), 1);
    ASSERT_EQ(obj.SetLinearLimits(0, 7.0, 3.0), 1);
    EXPECT_EQ(obj.GetNonlinearEntry(1, ParamUpperLimit), 50.0);
    EXPECT_EQ(obj.GetNonlinearEntry(1, ParamLowerLimit), -5.0);
    EXPECT_EQ(obj.GetNonlinearEntry(0, ParamUpperLimit), 1e38);
    double lin[2];
    obj.GetLinearParams(lin, 2, ParamUpperLimit);
    EXPECT_EQ(lin[0], 7.0);
    EXPECT_EQ(lin[1], 1e38);
    obj.GetLinearParams(lin, 2, ParamLowerLimit);
    EXPECT_EQ(lin[0], 3.0);
    EXPECT_EQ(lin[1], -1e38);
}

TEST(CMagObjectTest, AllNonlinearValuesIncludeFixedOnesAndStopAtSize)
{
    CMagObject obj(0, 0, 3, nullptr, nullptr);
    NumberValues(obj, 0, 3);
    // GetAllNonlinearValues ignores fixed flags, unlike GetNonlinearParams, so the fixed parameter
    // 0 still appears first.
    obj.SetNonlinearParam(0, 1, 20.0);
    std::vector<double> buf = Filled(4);
    EXPECT_EQ(obj.GetAllNonlinearValues(buf.data(), 4), 1);
    EXPECT_EQ(buf, (std::vector<double>{20.0, 21.0, 22.0, kSentinel}));
    buf = Filled(4);
    EXPECT_EQ(obj.GetAllNonlinearValues(buf.data(), 2), 1);
    EXPECT_EQ(buf, (std::vector<double>{20.0, 21.0, kSentinel, kSentinel}));
    // A null buffer with size 0 is accepted and returns 1.
    EXPECT_EQ(obj.GetAllNonlinearValues(nullptr, 0), 1);
}

TEST(CMagObjectTest, NameLimits)
{
    // Class names hold at most 19 characters and object names at most 79; one more character is
    // refused.
    const std::string c19(19, 'c'), c20(20, 'c'), o79(79, 'o'), o80(80, 'o');
    CMagObject obj(0, 1, 1, "start", "first");
    // The cases run in order, and a refused name leaves the previous one in place, which is why
    // the 20-character class name expects the 19-character one; an empty class name is accepted.
    const struct { bool isClass; std::string name; int result; std::string kept; } cases[] = {
        {true, c19, 1, c19},   {true, c20, 0, c19},   {true, "", 1, ""},
        {false, o79, 1, o79},  {false, o80, 0, o79},  {false, "line 7", 1, "line 7"},
    };
    for (const auto& c : cases) {
        const int r = c.isClass ? obj.SetClassName(c.name.c_str()) : obj.SetObjectName(c.name.c_str());
        EXPECT_EQ(r, c.result) << c.name.size();
        EXPECT_EQ(c.isClass ? obj.ClassName() : obj.ObjectName(), c.kept) << c.name.size();
    }
    EXPECT_EQ(obj.SetClassName(nullptr), 0);
    EXPECT_EQ(obj.SetObjectName(nullptr), 0);
    EXPECT_EQ(obj.ObjectName(), "line 7");

    // The getters check the buffer size against the name's full room rather than the current
    // name's length: 79 is refused even for the six-character object name, and 80 is needed; on
    // refusal the buffer is untouched.
    char buf[100] = "untouched";
    EXPECT_EQ(obj.GetObjectName(buf, 79), 0);
    EXPECT_STREQ(buf, "untouched");
    EXPECT_EQ(obj.GetObjectName(buf, 80), 1);
    EXPECT_STREQ(buf, "line 7");
    EXPECT_EQ(obj.GetClassName(buf, 19), 0);
    EXPECT_EQ(obj.GetClassName(buf, 20), 1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(obj.GetClassName(nullptr, 20), 0);
}

TEST(CMagObjectTest, ConstructorNamesAndPrint)
{
    // Print writes the class name, " Name: " and the object name; null constructor names print as
    // empty strings.
    CMagObject named(0, 0, 0, "dipole", "CMagDipole");
    EXPECT_EQ(CaptureText([&](FILE* f) { named.Print(f); }), "dipole Name: CMagDipole\n");
    CMagObject unnamed(0, 0, 0, nullptr, nullptr);
    EXPECT_EQ(CaptureText([&](FILE* f) { unnamed.Print(f); }), " Name: \n");
    // A constructor name longer than its room keeps what fits.
    CMagObject longName(0, 0, 0, std::string(25, 'x').c_str(), nullptr);
    EXPECT_EQ(longName.ClassName(), std::string(19, 'x'));
}

TEST(CMagObjectTest, MinMaxTracksEveryParameter)
{
    CMagObject obj(0, 1, 1, nullptr, nullptr);
    // Each value goes into both arrays before UpdateMinMax records it; the sequence 2, 5, 3 gives
    // min 2 and max 5, and the printout shows the current value 3 beside them.
    for (double v : {2.0, 5.0, 3.0}) {
        obj.SetLinearParam(0, 0, v);
        obj.SetNonlinearParam(0, 0, v);
        obj.UpdateMinMax();
    }
    EXPECT_EQ(obj.GetNonlinearEntry(0, ParamMinSeen), 2.0);
    EXPECT_EQ(obj.GetNonlinearEntry(0, ParamMaxSeen), 5.0);
    double lin;
    obj.GetLinearParams(&lin, 1, ParamMinSeen);
    EXPECT_EQ(lin, 2.0);
    obj.GetLinearParams(&lin, 1, ParamMaxSeen);
    EXPECT_EQ(lin, 5.0);
    EXPECT_EQ(CaptureText([&](FILE* f) { obj.PrintMinMax(f); }),
              "Non-linear min-max:\n"
              "Param: 3 Min 2 Max 5\n"
              "Linear min-max:\n"
              "Param: 3 Min 2 Max 5\n");

    // ResetMinMax restores the inverted extremes from construction.
    obj.ResetMinMax();
    EXPECT_EQ(obj.GetNonlinearEntry(0, ParamMinSeen), 1e38);
    EXPECT_EQ(obj.GetNonlinearEntry(0, ParamMaxSeen), -1e38);
    EXPECT_EQ(CaptureText([&](FILE* f) { obj.PrintMinMax(f); }),
              "Non-linear min-max:\n"
              "Param: 3 Min 1e+038 Max -1e+038\n"
              "Linear min-max:\n"
              "Param: 3 Min 1e+038 Max -1e+038\n");
}

// The base object models nothing: ComputeField gives 0.0, and both derivative calls return 0 and
// write a count of 0, which is reset to 99 between the calls to prove that each call writes it.
TEST(CMagObjectTest, BaseModelOperationsGiveNothing)
{
    CMagObject obj(0, 2, 2, nullptr, nullptr);
    const double ctx[10] = {};
    EXPECT_EQ(obj.ComputeField(1, ctx, 1, 2, 3, 0, 0, 0, 0, 0, 1, 0), 0.0);
    double out[4], grad3[3];
    int count = 99, offset = 99;
    EXPECT_EQ(obj.GetLinearDerivatives(1, ctx, out, 4, grad3, 1, 2, 3, 0, 0, 0, 0, 0, 1, 0, &count,
                                       &offset), 0);
    EXPECT_EQ(count, 0);
    count = 99;
    EXPECT_EQ(obj.GetNonlinearDerivatives(1, ctx, out, 4, grad3, 1, 2, 3, 0, 0, 0, 0, 0, 1, 0,
                                          &count, &offset), 0);
    EXPECT_EQ(count, 0);
}

TEST(CMagObjectTest, CopyFromIsDeepAndKeepsTheReferenceCount)
{
    CMagObject source(1, 2, 3, "src", "source");
    NumberValues(source, 2, 3);
    source.SetNonlinearParam(1, 1, 21.0);
    source.SetLinearLimits(0, 9.0, -9.0);
    source.SetLinearDerivativeKind(DerivAnalytic);
    source.SetNonlinearDerivativeKind(DerivNumeric);
    source.CountFreeParameters();
    // The first argument becomes the nonlinear offset and the second the linear one.
    source.SetGlobalOffsets(4, 11);

    // Built on the heap because ReleaseObject deletes the object once its count reaches zero.
    CMagObject* target = new CMagObject(0, 1, 1, "old", "old");
    target->AddReference();
    target->AddReference();
    ASSERT_EQ(target->CopyFrom(&source), 1);
    EXPECT_EQ(target->GetReferenceCount(), 2);
    // The source was built with 1 as its first argument, which the copy reports as induced-only.
    EXPECT_EQ(target->IsInducedOnly(), 1);
    EXPECT_EQ(target->GetTotalLinearCount(), 2);
    EXPECT_EQ(target->GetTotalNonlinearCount(), 3);
    EXPECT_EQ(target->GetNonlinearCount(), 2);
    EXPECT_EQ(target->IsNonlinearFixed(1), 1);
    EXPECT_EQ(target->GetNonlinearOffset(), 4);
    EXPECT_EQ(target->GetLinearOffset(), 11);
    EXPECT_EQ(target->GetLinearDerivativeKind(), DerivAnalytic);
    EXPECT_EQ(target->GetNonlinearDerivativeKind(), DerivNumeric);
    EXPECT_EQ(target->ClassName(), "src");
    EXPECT_EQ(target->ObjectName(), "source");
    double lin[2];
    target->GetLinearParams(lin, 2, ParamUpperLimit);
    EXPECT_EQ(lin[0], 9.0);

    // Deep: changing the copy leaves the source alone.
    target->SetNonlinearParam(0, 0, -1.0);
    EXPECT_EQ(source.GetNonlinearEntry(0, ParamValue), 20.0);

    // Self-copy keeps everything.
    ASSERT_EQ(target->CopyFrom(target), 1);
    EXPECT_EQ(target->GetNonlinearEntry(2, ParamValue), 22.0);
    EXPECT_EQ(target->GetReferenceCount(), 2);
    EXPECT_EQ(target->CopyFrom(nullptr), 0);

    // The holders still own it: two releases delete it (checked by the sanitizer build).
    CMagObject::ReleaseObject(target);
    // ReleaseObject lowers the count before deleting, so the second call takes it to zero and
    // frees the object; target must not be touched after it.
    EXPECT_EQ(target->GetReferenceCount(), 1);
    CMagObject::ReleaseObject(target);
}

// FreeParameters drops both arrays and the reference count, leaving an object that refuses calls
// the way a default-constructed one does.
TEST(CMagObjectTest, FreeParametersEmptiesTheObject)
{
    CMagObject obj(0, 2, 2, nullptr, nullptr);
    obj.AddReference();
    obj.FreeParameters();
    EXPECT_EQ(obj.GetTotalLinearCount(), 0);
    EXPECT_EQ(obj.GetTotalNonlinearCount(), 0);
    EXPECT_EQ(obj.GetReferenceCount(), 0);
    double buf[2];
    EXPECT_EQ(obj.GetLinearParams(buf, 2, ParamValue), 0);
    EXPECT_EQ(obj.SetLinearParam(0, 0, 1.0), 0);
}

}  // namespace
