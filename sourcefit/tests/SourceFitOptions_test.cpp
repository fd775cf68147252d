// The option walk of sourcefit: each case gives the arguments and how the expected values differ
// from the defaults.
#include "SourceFitOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace {

SourceFitOptions Parse(const std::vector<std::string>& args,
                       SourceFitOptionMessages* messages = nullptr)
{
    std::vector<const char*> argv = {"sourcefit"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    SourceFitOptions o;
    ParseSourceFitOptions(static_cast<int>(argv.size()), argv.data(), &o, messages);
    return o;
}

// The messages of the walk as one text.
std::string Said(const SourceFitOptionMessages& m)
{
    // The lines are joined without a separator because each message already ends in its own '\n',
    // as the expected texts in the tests below show.
    std::string text;
    for (const std::string& line : m.lines)
        text += line;
    return text;
}

// Splits on whitespace only. An empty case text therefore gives no arguments at all, and an empty
// argument can never come from here: the empty-argument test passes its vector directly.
std::vector<std::string> Split(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

// Compares every field one by one. Most are read straight from text, so exact equality holds.
// zMomentValue is derived rather than copied (-M 100 gives 10.0), so it is compared with
// EXPECT_DOUBLE_EQ.
void ExpectSame(const SourceFitOptions& e, const SourceFitOptions& a)
{
    EXPECT_EQ(e.inclination, a.inclination);
    EXPECT_EQ(e.declination, a.declination);
    EXPECT_EQ(e.startDepth, a.startDepth);
    EXPECT_EQ(e.backgroundOrder, a.backgroundOrder);
    EXPECT_EQ(e.targetName, a.targetName);
    EXPECT_EQ(e.shiftFlag, a.shiftFlag);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(e.gradientDirection[k], a.gradientDirection[k]) << "direction " << k;
    EXPECT_EQ(e.fieldMode, a.fieldMode);
    EXPECT_EQ(e.derivativeOption, a.derivativeOption);
    EXPECT_EQ(e.inducedFlag, a.inducedFlag);
    EXPECT_EQ(e.finiteFlag, a.finiteFlag);
    EXPECT_EQ(e.separation, a.separation);
    EXPECT_EQ(e.azimuth, a.azimuth);
    EXPECT_EQ(e.pointDirections, a.pointDirections);
    EXPECT_EQ(e.fixedLineName, a.fixedLineName);
    EXPECT_EQ(e.evaluationLimit, a.evaluationLimit);
    EXPECT_EQ(e.zMomentFlag, a.zMomentFlag);
    EXPECT_DOUBLE_EQ(e.zMomentValue, a.zMomentValue);
    EXPECT_EQ(e.pipeFlag, a.pipeFlag);
    EXPECT_EQ(e.pipeFile, a.pipeFile);
    EXPECT_EQ(e.overlayRoot, a.overlayRoot);
    EXPECT_EQ(e.syntheticGridFile, a.syntheticGridFile);
    EXPECT_EQ(e.dipoleFile, a.dipoleFile);
    EXPECT_EQ(e.linearOnly, a.linearOnly);
    // ASSERT rather than EXPECT: a size mismatch ends the helper before the loop below indexes
    // past the end of the shorter vector.
    ASSERT_EQ(e.fixes.size(), a.fixes.size());
    for (std::size_t k = 0; k < e.fixes.size(); ++k) {
        EXPECT_EQ(e.fixes[k].parameter, a.fixes[k].parameter) << "fix " << k;
        EXPECT_EQ(e.fixes[k].value, a.fixes[k].value) << "fix " << k;
    }
}

// args is the space-separated command line. expect edits a default-constructed SourceFitOptions
// into the expected result, so each case states only what differs from the defaults.
struct OptionCase {
    const char* args;
    std::function<void(SourceFitOptions&)> expect;
};

// Appends rather than sets, so a case lists its fixes in command-line order. kSourceFitFixCurrent
// is the value expected when an argument has no "_value" part.
void Fix(SourceFitOptions& o, int k, double v)
{
    SourceFitFix f;
    f.parameter = k;
    f.value = v;
    o.fixes.push_back(f);
}

const OptionCase kCases[] = {
    {"", [](SourceFitOptions&) {}},
    // Each option on its own.
    {"-I 70.5 -D 3.25 -Z 4.5 -Az 45", [](SourceFitOptions& o) {
         // Plain numbers are copied as read; -Az replaces the default azimuth of 90.
         o.inclination = 70.5; o.declination = 3.25; o.startDepth = 4.5; o.azimuth = 45; }},
    {"-Bg 0", [](SourceFitOptions& o) { o.backgroundOrder = 0; }},
    {"-Bg 2", [](SourceFitOptions& o) { o.backgroundOrder = 2; }},
    {"-Bg 3", [](SourceFitOptions& o) { o.backgroundOrder = 3; }},  // no background, as without -Bg
    {"-Tg wreck7 -FixedLine L12", [](SourceFitOptions& o) { o.targetName = "wreck7"; o.fixedLineName = "L12"; }},
    {"-S -Ind -CustomGradient -LinearOnly", [](SourceFitOptions& o) {
         // Options without a value set their flag to 1; -CustomGradient is the one that sets
         // pointDirections.
         o.shiftFlag = 1; o.inducedFlag = 1; o.pointDirections = 1; o.linearOnly = 1; }},
    {"-niter 50", [](SourceFitOptions& o) { o.evaluationLimit = 50; }},
    {"-M 100", [](SourceFitOptions& o) { o.zMomentFlag = 1; o.zMomentValue = 10.0; }},
    {"-Pipe p.txt -Pipeout root -SyntGrid g.grd -Dipoles d.txt", [](SourceFitOptions& o) {
         // Only -Pipe sets pipeFlag, and it also stores the file name. The next case shows that
         // -Pipeout alone leaves pipeFlag at its default.
         o.pipeFlag = 1; o.pipeFile = "p.txt"; o.overlayRoot = "root";
         o.syntheticGridFile = "g.grd"; o.dipoleFile = "d.txt"; }},
    {"-Pipeout root", [](SourceFitOptions& o) { o.overlayRoot = "root"; }},  // no pipe flag
    {"-AnnotInterval 5 -S", [](SourceFitOptions& o) { o.shiftFlag = 1; }},
    // Field mode: -Finite overrides; otherwise the last gradient option wins.
    {"-G 0 1 0", [](SourceFitOptions& o) {
         // -G reads three numbers and switches to field mode 2. The default direction is (0, 0,
         // 1), so all three components are written here to state the new one.
         o.fieldMode = 2; o.gradientDirection[0] = 0; o.gradientDirection[1] = 1; o.gradientDirection[2] = 0; }},
    {"-AbsGrad", [](SourceFitOptions& o) { o.fieldMode = 4; }},
    {"-AbsFiniteGrad 0.25", [](SourceFitOptions& o) { o.fieldMode = 5; o.separation = 0.25; }},
    {"-Finite 0.5", [](SourceFitOptions& o) { o.fieldMode = 3; o.finiteFlag = 1; o.separation = 0.5; }},
    {"-Finite 0.5 -AbsGrad", [](SourceFitOptions& o) { o.fieldMode = 3; o.finiteFlag = 1; o.separation = 0.5; }},
    {"-AbsGrad -G 1 0 0 -Finite 2", [](SourceFitOptions& o) {
         // -Finite comes last and wins the field mode, yet the -G direction (1, 0, 0) is still
         // stored. Against the default (0, 0, 1), only components 0 and 2 differ.
         o.fieldMode = 3; o.finiteFlag = 1; o.separation = 2; o.gradientDirection[0] = 1; o.gradientDirection[2] = 0; }},
    {"-AbsFiniteGrad 2 -G 1 0 0", [](SourceFitOptions& o) {
         // A later -G takes the field mode back to 2, but the separation read by -AbsFiniteGrad
         // stays stored as 2.
         o.fieldMode = 2; o.separation = 2.0; o.gradientDirection[0] = 1; o.gradientDirection[2] = 0; }},
    {"-G 1 0 0 -AbsGrad", [](SourceFitOptions& o) {
         o.fieldMode = 4; o.gradientDirection[0] = 1; o.gradientDirection[2] = 0; }},
    {"-AbsGrad -AbsFiniteGrad 3", [](SourceFitOptions& o) { o.fieldMode = 5; o.separation = 3; }},
    {"-AbsFiniteGrad 3 -AbsGrad", [](SourceFitOptions& o) { o.fieldMode = 4; o.separation = 3; }},
    {"-Finite 0.5 -AbsFiniteGrad 3", [](SourceFitOptions& o) { o.fieldMode = 3; o.finiteFlag = 1; o.separation = 3; }},
    {"-AbsFiniteGrad 3 -Finite 0.5", [](SourceFitOptions& o) { o.fieldMode = 3; o.finiteFlag = 1; o.separation = 0.5; }},
    // Derivative option: outside 1..3 it becomes 1.
    {"-Deriv 7", [](SourceFitOptions& o) { o.derivativeOption = 1; }},
    {"-Deriv 0", [](SourceFitOptions& o) { o.derivativeOption = 1; }},
    {"-Deriv -2", [](SourceFitOptions& o) { o.derivativeOption = 1; }},
    {"-Deriv 2", [](SourceFitOptions& o) { o.derivativeOption = 2; }},
    {"-Deriv 3", [](SourceFitOptions&) {}},
    // A value is the next argument, whatever it looks like.
    {"-Tg -S", [](SourceFitOptions& o) { o.targetName = "-S"; }},
    {"-FixedLine -LinearOnly", [](SourceFitOptions& o) { o.fixedLineName = "-LinearOnly"; }},
    {"-AnnotInterval -S", [](SourceFitOptions&) {}},
    // A later value wins.
    {"-Z 3 -Z 4 -Tg a -Tg b", [](SourceFitOptions& o) { o.startDepth = 4; o.targetName = "b"; }},
    // Unknown arguments and arguments without '-' are ignored.
    {"S 5 -s -i 9 -Sx --S -bg 2 -GG -", [](SourceFitOptions&) {}},
    {"-z 9 -Z 1", [](SourceFitOptions& o) { o.startDepth = 1; }},
    // Values missing at the end: the option is ignored, nothing is read past the arguments.
    {"-Z", [](SourceFitOptions&) {}},
    {"-S -Tg", [](SourceFitOptions& o) { o.shiftFlag = 1; }},
    {"-Finite", [](SourceFitOptions&) {}},
    {"-AbsFiniteGrad", [](SourceFitOptions&) {}},
    {"-M", [](SourceFitOptions&) {}},
    {"-Pipe", [](SourceFitOptions&) {}},
    {"-Fix", [](SourceFitOptions&) {}},
    {"-G 1 0", [](SourceFitOptions&) {}},
    {"-G", [](SourceFitOptions&) {}},
    {"-G 1 -S", [](SourceFitOptions& o) { o.shiftFlag = 1; }},
    // Fixes, in command-line order.
    {"-Fix 2_5.0", [](SourceFitOptions& o) { Fix(o, 2, 5.0); }},
    {"-Fix 0", [](SourceFitOptions& o) { Fix(o, 0, kSourceFitFixCurrent); }},
    {"-Fix 1_-3.5 -Fix 3_1e1 -Fix 4.0", [](SourceFitOptions& o) {
         // "1e1" is read as 10. "4.0" has no '_', so it is parameter 4 with kSourceFitFixCurrent;
         // a whole-number field accepts 4.0 but not 1.5.
         Fix(o, 1, -3.5); Fix(o, 3, 10.0); Fix(o, 4, kSourceFitFixCurrent); }},
    // Numbers read whole; whole-number options take a number without a fraction.
    {"-Z 1.5d1 -I 2e1 -D -0.5", [](SourceFitOptions& o) {
         // The 'd' exponent is read like 'e': "1.5d1" gives 15.0, "2e1" gives 20.0.
         o.startDepth = 15.0; o.inclination = 20.0; o.declination = -0.5; }},
    {"-niter 1e5 -Bg 1.0 -Deriv 2", [](SourceFitOptions& o) {
         // Whole-number options accept exponent and fraction forms whose value is whole: "1e5"
         // gives 100000 and "1.0" gives 1.
         o.evaluationLimit = 100000; o.backgroundOrder = 1; o.derivativeOption = 2; }},
    {"-AnnotInterval abc", [](SourceFitOptions&) {}},  // read, never used
    // A separation that the field mode does not use is not looked at.
    {"-AbsFiniteGrad 0 -G 0 0 1", [](SourceFitOptions& o) { o.fieldMode = 2; o.separation = 0.0; }},
};

}  // namespace

// For every row, the defaults are edited by the row's expect function and compared field by field
// with the parse. SCOPED_TRACE names the arguments in any failure. No row may stop the walk; if
// one does, its messages are printed.
TEST(SourceFitOptions, CasesTable)
{
    for (const OptionCase& c : kCases) {
        SCOPED_TRACE(std::string("arguments: \"") + c.args + "\"");
        SourceFitOptions expected;
        c.expect(expected);
        SourceFitOptionMessages said;
        ExpectSame(expected, Parse(Split(c.args), &said));
        EXPECT_FALSE(said.stop) << Said(said);
    }
}

TEST(SourceFitOptions, ValuesThatAreNoNumbersStopTheRun)
{
    // Every row must stop the run and say exactly one message, so nothing else, not even an
    // unknown-option line, may appear. The separation rows show the check happens after the walk,
    // on the separation the final field mode uses. It names the option that set that separation
    // last: "-Finite 1 -AbsFiniteGrad 0" ends in mode 3 with separation 0 from -AbsFiniteGrad.
    // "1e400" overflows and is refused like inf.
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"-Z nan", "Option -Z needs a finite number, not \"nan\". Stop.\n"},
        {"-I inf", "Option -I needs a finite number, not \"inf\". Stop.\n"},
        {"-M 1e400", "Option -M needs a finite number, not \"1e400\". Stop.\n"},
        {"-Az abc", "Option -Az needs a finite number, not \"abc\". Stop.\n"},
        {"-D 12,5", "Option -D needs a finite number, not \"12,5\". Stop.\n"},
        {"-Finite 0.5x", "Option -Finite needs a finite number, not \"0.5x\". Stop.\n"},
        {"-AbsFiniteGrad *", "Option -AbsFiniteGrad needs a finite number, not \"*\". Stop.\n"},
        {"-G 0 x 1", "Option -G needs a finite number, not \"x\". Stop.\n"},
        // The value is the next argument, whatever it looks like: here it is no number.
        {"-I -D 5", "Option -I needs a finite number, not \"-D\". Stop.\n"},
        {"-G -S -Ind 7", "Option -G needs a finite number, not \"-S\". Stop.\n"},
        {"-Bg abc", "Option -Bg needs a whole number, not \"abc\". Stop.\n"},
        {"-Bg 1.5", "Option -Bg needs a whole number, not \"1.5\". Stop.\n"},
        {"-Deriv x", "Option -Deriv needs a whole number, not \"x\". Stop.\n"},
        {"-niter 1e10", "Option -niter needs a whole number, not \"1e10\". Stop.\n"},
        {"-Fix 0_nan", "Option -Fix needs number or number_value (a whole parameter number, a "
                       "finite value), not \"0_nan\". Stop.\n"},
        {"-Fix x", "Option -Fix needs number or number_value (a whole parameter number, a finite "
                   "value), not \"x\". Stop.\n"},
        {"-Fix 4_", "Option -Fix needs number or number_value (a whole parameter number, a "
                    "finite value), not \"4_\". Stop.\n"},
        {"-Fix 3_1_2", "Option -Fix needs number or number_value (a whole parameter number, a "
                       "finite value), not \"3_1_2\". Stop.\n"},
        {"-Fix 1.5_2", "Option -Fix needs number or number_value (a whole parameter number, a "
                       "finite value), not \"1.5_2\". Stop.\n"},
        // Separations that would make the whole model 0.
        {"-Finite 0", "Option -Finite needs a separation above 0, not \"0\". Stop.\n"},
        {"-AbsFiniteGrad -1", "Option -AbsFiniteGrad needs a separation above 0, not \"-1\". Stop.\n"},
        {"-Finite 1 -AbsFiniteGrad 0", "Option -AbsFiniteGrad needs a separation above 0, not \"0\". Stop.\n"},
        {"-AbsFiniteGrad 0 -AbsGrad -Finite 0.0", "Option -Finite needs a separation above 0, not \"0.0\". Stop.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        SourceFitOptionMessages said;
        Parse(Split(c.args), &said);
        EXPECT_TRUE(said.stop);
        EXPECT_EQ(Said(said), c.message);
    }
}

TEST(SourceFitOptions, UnknownOptionsAreNamedOnceAndIgnored)
{
    SourceFitOptionMessages said;
    // "-s" appears twice but is named once. Arguments without a leading '-' ("5", and "2" after
    // the unknown -bg) are skipped silently, and an unknown option does not consume the argument
    // after it.
    SourceFitOptions o = Parse(Split("-s -Z 3 5 -bg 2 -s --S -"), &said);
    EXPECT_FALSE(said.stop);
    EXPECT_EQ(Said(said), "Unknown option -s ignored\n"
                          "Unknown option -bg ignored\n"
                          "Unknown option --S ignored\n"
                          "Unknown option - ignored\n");
    // -bg does not match -Bg, so backgroundOrder keeps its default of -1.
    EXPECT_EQ(o.startDepth, 3.0);
    EXPECT_EQ(o.backgroundOrder, -1);
    // The walk ends at a bad value: what follows it is not looked at.
    SourceFitOptionMessages stopped;
    // The stop ends the walk, so "-y" after the bad value is never named; "-x" before it is.
    Parse(Split("-x -Z nan -y"), &stopped);
    EXPECT_EQ(Said(stopped), "Unknown option -x ignored\n"
                             "Option -Z needs a finite number, not \"nan\". Stop.\n");
}

TEST(SourceFitOptions, CombinationsThatCannotBeFittedAreNamed)
{
    const std::string finite =
        "Pipe-line models (-Pipe) can not be fitted to finite gradients (-Finite, -AbsFiniteGrad). Stop.\n";
    // UnsupportedOption returns an empty string for every combination it accepts. Only a pipe
    // together with -Finite or -AbsFiniteGrad yields the stop text. Dipoles with -Finite and a
    // pipe with -AbsGrad are accepted.
    EXPECT_EQ(UnsupportedOption(Parse({})), "");
    EXPECT_EQ(UnsupportedOption(Parse({"-Pipe", "p.txt"})), "");
    EXPECT_EQ(UnsupportedOption(Parse({"-Pipe", "p.txt", "-Finite", "0.5"})), finite);
    EXPECT_EQ(UnsupportedOption(Parse({"-Pipe", "p.txt", "-AbsFiniteGrad", "1"})), finite);
    EXPECT_EQ(UnsupportedOption(Parse({"-Pipe", "p.txt", "-AbsGrad"})), "");
    EXPECT_EQ(UnsupportedOption(Parse({"-Dipoles", "d.txt", "-Finite", "1"})), "");
    EXPECT_EQ(UnsupportedOption(Parse({"-SyntGrid", "g.grd"})), "");
    EXPECT_EQ(UnsupportedOption(Parse({"-Pipeout", "root"})), "");
}

TEST(SourceFitOptions, DefaultsAreThoseOfTheProgram)
{
    SourceFitOptions o = Parse({});
    EXPECT_EQ(o.inclination, 65.6);
    EXPECT_EQ(o.declination, -12.27);
    EXPECT_EQ(o.startDepth, 2.0);
    EXPECT_EQ(o.backgroundOrder, -1);
    EXPECT_EQ(o.fieldMode, 1);
    EXPECT_EQ(o.derivativeOption, 3);
    EXPECT_EQ(o.separation, 1.0);
    EXPECT_EQ(o.azimuth, 90.0);
    EXPECT_EQ(o.evaluationLimit, 10000);
    EXPECT_EQ(o.gradientDirection[0], 0.0);
    EXPECT_EQ(o.gradientDirection[1], 0.0);
    EXPECT_EQ(o.gradientDirection[2], 1.0);
    EXPECT_TRUE(o.targetName.empty());
    EXPECT_TRUE(o.fixes.empty());
}

TEST(SourceFitOptions, LongValuesAndManyFixesAreKeptWhole)
{
    // Values far longer than typical names must survive unchanged. Fix k has parameter k % 7 and
    // value k, so the last, k = 1499, has parameter 1 (1499 = 7 * 214 + 1) and value 1499.
    std::string longName(300, 'n');
    std::string longFile(5000, 'f');
    std::vector<std::string> args = {"-Tg", longName, "-FixedLine", longName, "-Pipe", longFile,
                                     "-Pipeout", longFile, "-SyntGrid", longFile, "-Dipoles", longFile};
    for (int k = 0; k < 1500; ++k) {
        args.push_back("-Fix");
        args.push_back(std::to_string(k % 7) + "_" + std::to_string(k));
    }
    SourceFitOptions o = Parse(args);
    EXPECT_EQ(o.targetName, longName);
    EXPECT_EQ(o.fixedLineName, longName);
    EXPECT_EQ(o.pipeFile, longFile);
    EXPECT_EQ(o.overlayRoot, longFile);
    EXPECT_EQ(o.syntheticGridFile, longFile);
    EXPECT_EQ(o.dipoleFile, longFile);
    ASSERT_EQ(o.fixes.size(), 1500u);
    EXPECT_EQ(o.fixes[1499].parameter, 1499 % 7);
    EXPECT_EQ(o.fixes[1499].value, 1499.0);
}

TEST(SourceFitOptions, HelpWhereAnOptionStandsEndsTheWalk)
{
    // "--help" or "-h" in an option position sets help and ends the walk quietly. The third line
    // shows the walk never reaches "-Z nan", so nothing stops and no line is said.
    for (const std::vector<const char*>& args : std::vector<std::vector<const char*>>{
             {"sourcefit", "--help"}, {"sourcefit", "-h"}, {"sourcefit", "-Bg", "1", "-h", "-Z", "nan"}}) {
        SourceFitOptions o;
        SourceFitOptionMessages said;
        ParseSourceFitOptions(static_cast<int>(args.size()), args.data(), &o, &said);
        EXPECT_TRUE(said.help) << args.back();
        EXPECT_FALSE(said.stop) << args.back();
        EXPECT_TRUE(said.lines.empty()) << args.back();
    }
    // In a value position "-h" is just the target name. "-help" is not a help option and is
    // reported as unknown.
    const char* const asValue[] = {"sourcefit", "-Tg", "-h", "-help"};
    SourceFitOptions o;
    SourceFitOptionMessages said;
    ParseSourceFitOptions(4, asValue, &o, &said);
    EXPECT_FALSE(said.help);
    EXPECT_EQ(o.targetName, "-h");
    EXPECT_EQ(said.lines, std::vector<std::string>{"Unknown option -help ignored\n"});
}

TEST(SourceFitOptions, EmptyArgumentIsIgnoredAndEmptyValueTaken)
{
    // An empty argument in an option position is passed over, while an empty argument after -Tg is
    // taken as its value. The "-S" that follows is therefore still read as an option.
    SourceFitOptions o = Parse({"", "-Tg", "", "-S"});
    EXPECT_EQ(o.targetName, "");
    EXPECT_EQ(o.shiftFlag, 1);
}

namespace {

// The usage the program is expected to print. "%s" marks where the program's name goes, and
// UsageFor fills it in.
const char kUsageText[] =
    "\nUsage: %s -I val -D val -Bg val -Z val < input > output\n"
    "-I  number  -  Inclination, degrees\n"
    "-D  number  -  Declination, degrees\n"
    "-Z  number  - initial depth below sea bottom, m [2 m]\n"
    "-Bg number  - background order (0, 1 or 2) [0]\n"
    "-Tg number  - target name\n"
    "-S          - shift all profiles except first\n"
    "-G nx ny nz - use gradient directed as nx, ny, nz\n"
    "-Ind        - assume induced mag. only\n"
    "-Deriv number - DNSL derivative type\n"
    "-Finite number - finite separation for gradient\n"
    "-AbsGrad       - compute for absolute gradient value\n"
    "-AbsFiniteGrad number- compute for absolute finite grad (only along x,y,z)\n"
    "-Az number     - local X axis azimuth\n"
    "-CustomGradient - input file has gradient direction defined in every point\n"
    "-FixedLine name - name of fixed profile (see -S option)\n"
    "-niter number - max number of iterations. Incl. num derivatives [10000]\n"
    "-M number     - Initial value for Z moment (cgs). May be needed for abs. gradient\n"
    "-Pipe file    - Use pipe object. File holds x1 y1 q x2 y2 (q unused, depth from -Z)\n"
    "-Pipeout  file - root name for pipe line output\n"
    "-SyntGrid file - synthtic grid file\n"
    "-Fix number[_value] - fix nonlinear parameter to the value. Use multiple times\n"
    "-AnnotInterval number - annotation interval for vorlane point file [-1 m]\n"
    "-Dipoles - file with dipoles. Format: x y z is_induced fix_x fix_y fix_z\n"
    "-LinearOnly - do not attempt non-linear inversion.\n";

// Replaces the single "%s" in kUsageText, so find never returns npos here.
std::string UsageFor(const std::string& name)
{
    std::string text = kUsageText;
    text.replace(text.find("%s"), 2, name);
    return text;
}

}  // namespace

TEST(SourceFitUsage, WithoutArgumentsTheProgramWritesUsageAndEndsWithZero)
{
    // Run with no arguments, the program exits with 0, leaves standard output empty and writes the
    // usage to standard error. The name it shows is its own name exactly as given, so a full path
    // is kept whole.
    for (const char* name : {"sourcefit", "/opt/survey/bin/sourcefit"}) {
        ProgramResult r = RunSourcefit({}, "X Y Z - T - LINE\n1 2 3 0 4 0 A\n", name);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.err, UsageFor(name));
        EXPECT_EQ(r.out, "");
    }
}

TEST(SourceFitUsage, UsageTextHasTwentyFiveLinesAfterTheBlankOne)
{
    std::string text = UsageFor("sourcefit");
    // Counts '\n': 26 means the leading empty line plus 25 text lines.
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    EXPECT_EQ(lines, 26);  // the leading empty line, then 25 lines of text
    char* buf = nullptr;
    std::size_t size = 0;
    // open_memstream collects everything PrintSourceFitUsage writes into a growing buffer. fclose
    // must come before buf and size are read so they hold the whole text. The buffer is then
    // released with free.
    FILE* f = open_memstream(&buf, &size);
    ASSERT_NE(f, nullptr);
    PrintSourceFitUsage(f, "sourcefit");
    fclose(f);
    EXPECT_EQ(std::string(buf, size), text);
    free(buf);
}
