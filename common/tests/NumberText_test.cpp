#include "NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct FormatCase {
    std::string expected;
    std::string actual;
};

TEST(FormatText, ConversionsMatchTheExpectedText)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const FormatCase cases[] = {
        {"1.5e+006", FormatText("%g", 1.5e6)},
        {"4.800000e+004", FormatText("%e", 48000.0)},
        {"1.49012e-008", FormatText("%lg", 1.49012e-8)},
        {"1e+100", FormatText("%g", 1e100)},
        {"1.000000e+100", FormatText("%le", 1e100)},
        {"1.000000e-300", FormatText("%e", 1e-300)},
        {"0", FormatText("%g", 0.0)},
        {"0.000000e+000", FormatText("%e", 0.0)},
        {"-0", FormatText("%g", -0.0)},
        {"123456", FormatText("%lg", 123456.0)},
        {"1.23457e+006", FormatText("%lg", 1234567.0)},
        {"0.0001", FormatText("%g", 1e-4)},
        {"1e-005", FormatText("%g", 1e-5)},
        {"2.5E+010", FormatText("%G", 2.5e10)},
        // Width is kept: the field grows only where the wider exponent needs it.
        {"   1.50e+006", FormatText("%12.2e", 1.5e6)},
        {"1.50e+006   |", FormatText("%-12.2e|", 1.5e6)},
        {"-0001.50e+006", FormatText("%013.2e", -1.5e6)},
        {"+1.5e+006", FormatText("%+g", 1.5e6)},
        {"1.5e+006", FormatText("%5g", 1.5e6)},
        {"      1e+010", FormatText("%12lg", 1e10)},
        {"1.000000e+000", FormatText("%le", 1.0)},
        {"       inf", FormatText("%10e", inf)},
        {"inf", FormatText("%g", inf)},
        {"-inf", FormatText("%e", -inf)},
        {"       nan", FormatText("%010g", nan)},
        {"3.141593", FormatText("%lf", 3.14159265)},
        {"  3.14", FormatText("%6.2f", 3.14159)},
        {"-42|  -42|-42  |-0042", FormatText("%d|%5i|%-5d|%05d", -42, -42, -42, -42)},
        {"4294967295", FormatText("%u", 4294967295u)},
        {"-9000000000", FormatText("%ld", -9000000000L)},
        {"abc|  abc|ab", FormatText("%s|%5s|%.2s", "abc", "abc", "abc")},
        {"x%y", FormatText("%c%%%c", 'x', 'y')},
        {"    7.5", FormatText("%*.*f", 7, 1, 7.5)},
        {"iter=3 discrepancy=0.250000\n", FormatText("iter=%d discrepancy=%lf\n", 3, 0.25)},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(c.expected, c.actual);
}

TEST(FormatText, AppendAndPrintGiveTheSameText)
{
    std::string s = "a=";
    EXPECT_EQ(8, AppendText(s, "%g", 1.5e6));
    EXPECT_EQ("a=1.5e+006", s);

    std::FILE* f = std::tmpfile();
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(13, PrintText(f, "%e", 48000.0));
    std::rewind(f);
    char buf[64] = {0};
    ASSERT_NE(nullptr, std::fgets(buf, sizeof buf, f));
    EXPECT_STREQ("4.800000e+004", buf);
    std::fclose(f);
    EXPECT_EQ(-1, PrintText(nullptr, "x"));
}

// The C library's own text with the exponent widened to three digits: the oracle of the fast
// formatters.
std::string LibraryText(const char* format, int precision, double v)
{
    char text[512];
    std::snprintf(text, sizeof text, format, precision, v);
    std::string s = text;
    const std::size_t e = s.find('e');
    if (e != std::string::npos && std::isfinite(v) && s.size() - e - 2 < 3)
        s.insert(e + 2, 3 - (s.size() - e - 2), '0');
    return s;
}

TEST(AppendFixed, PrintsWhatPrintfPrints)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, 0.0000005, 0.0000015, 0.0000025,
                                  -0.0000005, 1e-7, 999999.9999995, 123456789.123456789, 1e22,
                                  1e300, -1e300, 5e-324, 1.7976931348623157e308, 0.1, 0.3,
                                  48000.0, -12.27, inf, -inf,
                                  std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-12, 12);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int k = 0; k < 20000; ++k) values.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
    for (int k = 0; k < 2000; ++k) {
        const std::uint64_t b = bits(rng);
        double v;
        std::memcpy(&v, &b, sizeof v);
        values.push_back(v);
    }
    // Decimal ties at six places: the rounding of exact halves must agree too, and so must the
    // doubles next to them, whose rounded product by the power of ten is the half itself.
    for (int k = 0; k < 2000; ++k) {
        const double tie = (2 * k + 1) / 128.0;
        values.push_back(tie);
        values.push_back(std::nextafter(tie, 0.0));
        values.push_back(std::nextafter(tie, 1e9));
        values.push_back(-std::nextafter(tie, 1e9));
    }
    for (int k = 0; k < 4000; ++k) {
        const double tie = static_cast<double>(bits(rng) >> 20) / 1048576.0 + 0.5e-6;
        values.push_back(tie);
        values.push_back(std::nextafter(tie, 0.0));
        values.push_back(std::nextafter(tie, 1e300));
    }
    // Around the largest values rounded directly, for every precision below.
    for (const double edge : {2251799813685248.0, 2251799813685248e-3, 2251799813685248e-6})
        for (int k = -3; k <= 3; ++k) values.push_back(edge + k * edge * 1e-16);
    for (const double v : values)
        for (const int precision : {0, 1, 2, 3, 6, 7, 9}) {
            std::string fixed, exponent;
            AppendFixed(fixed, v, precision);
            AppendExponent(exponent, v, precision);
            ASSERT_EQ(LibraryText("%.*f", precision, v), fixed) << v;
            ASSERT_EQ(LibraryText("%.*e", precision, v), exponent) << v;
        }
    std::string both = "x=";
    AppendFixed(both, 3.14159265, 6);
    AppendExponent(both, 48000.0, 6);
    EXPECT_EQ("x=3.1415934.800000e+004", both);
}

TEST(FormatText, LongTextIsNotCut)
{
    std::string longName(5000, 'n');
    EXPECT_EQ(longName + "|", FormatText("%s|", longName.c_str()));
    EXPECT_EQ(400u, FormatText("%400.300e", 1.0).size());
}

struct ReadCase {
    const char* text;
    bool read;
    double value;
    int consumed;
};

void CheckReads()
{
    const ReadCase cases[] = {
        {"1.5d3", true, 1500.0, 5},
        {"2D-2", true, 0.02, 4},
        {"  7", true, 7.0, 3},
        {"abc", false, 0.0, 0},
        {"1e", true, 1.0, 1},
        {"1d", true, 1.0, 1},
        {"1.25e+2xyz", true, 125.0, 7},
        {"-3.5", true, -3.5, 4},
        {"3,5", true, 3.0, 1},
        {"", false, 0.0, 0},
        {".5", true, 0.5, 2},
    };
    for (const ReadCase& c : cases) {
        double v = -1.0;
        const char* end = nullptr;
        EXPECT_EQ(c.read, ReadNumber(c.text, &v, &end)) << c.text;
        EXPECT_DOUBLE_EQ(c.value, v) << c.text;
        EXPECT_EQ(c.consumed, end - c.text) << c.text;
        EXPECT_DOUBLE_EQ(c.value, TextToDouble(c.text)) << c.text;
    }
    EXPECT_EQ(0.0, TextToDouble(nullptr));
}

TEST(ReadNumber, FollowsStrtodWithTheDExponent)
{
    CheckReads();
}

// Whatever the text, ReadNumber reads what the C library's strtod reads (the 'd' exponent
// aside): the same double to the bit and the same length, for short plain decimals (read
// without strtod), for long ones, and for text around the plain form.
TEST(ReadNumber, GivesStrtodsDoubleToTheBit)
{
    std::vector<std::string> texts = {"0",       "-0",     "+0.0",    "-0.000",   "5.",
                                      "-.5",     ".",      "-",       "+",        "1..2",
                                      "0x1p3",   "0X10",   "1x",      "12abc",    "1e5",
                                      "1E-5",    "7e",     "inf",     "-nan",     "\t\v 3.25",
                                      "\n-4",    "+-5",    "999999999999999", "9999999999999999",
                                      "0.1",     "0.2",    "0.3",     "1.7976931348623157",
                                      "123456789012345678901234567890", "0.000000000000001",
                                      "0.0000000000000001", "1,5",  "48000.000"};
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<int> length(1, 18), digit(0, 9), point(0, 19), sign(0, 2);
    for (int k = 0; k < 30000; ++k) {
        std::string t = sign(rng) == 0 ? "-" : sign(rng) == 1 ? "+" : "";
        const int n = length(rng), at = point(rng);
        for (int i = 0; i < n; ++i) {
            if (i == at) t += '.';
            t += static_cast<char>('0' + digit(rng));
        }
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        char* libraryEnd = nullptr;
        const double expected = std::strtod(t.c_str(), &libraryEnd);
        const bool libraryRead = libraryEnd != t.c_str();
        double v = -1.0;
        const char* end = nullptr;
        ASSERT_EQ(libraryRead, ReadNumber(t.c_str(), &v, &end)) << t;
        ASSERT_EQ(libraryEnd - t.c_str(), end - t.c_str()) << t;
        if (!libraryRead) continue;
        ASSERT_EQ(std::signbit(expected), std::signbit(v)) << t;
        if (std::isnan(expected)) ASSERT_TRUE(std::isnan(v)) << t;
        else ASSERT_EQ(expected, v) << t;
    }
}

TEST(ReadNumber, IgnoresACommaDecimalLocale)
{
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8"};
    const char* chosen = nullptr;
    for (const char* n : names)
        if (std::setlocale(LC_NUMERIC, n)) {
            chosen = n;
            break;
        }
    if (!chosen) GTEST_SKIP() << "no comma-decimal locale installed";
    CheckReads();
    EXPECT_EQ("2.5", FormatText("%g", 2.5));
    std::setlocale(LC_NUMERIC, "C");
}

TEST(ReadFiniteNumber, TakesOnlyTextThatIsOneFiniteNumber)
{
    const struct {
        const char* text;
        bool whole;
        double value;
    } cases[] = {
        {"12.5", true, 12.5},   {"  -3", true, -3.0},   {"1.5d3", true, 1500.0},
        {"2e-400", true, 0.0},  {"nan", false, 0.0},    {"-inf", false, 0.0},
        {"inf", false, 0.0},    {"1e400", false, 0.0},  {"abc", false, 0.0},
        {"12,5", false, 0.0},   {"11.0abc", false, 0.0}, {"*", false, 0.0},
        {"", false, 0.0},       {"1 ", true, 1.0},      {"1d", false, 0.0},
        {"1 2", false, 0.0},
    };
    for (const auto& c : cases) {
        double v = -1.0;
        EXPECT_EQ(c.whole, ReadFiniteNumber(c.text, &v)) << c.text;
        EXPECT_DOUBLE_EQ(c.value, v) << c.text;
    }
    EXPECT_FALSE(ReadFiniteNumber(nullptr, nullptr));

    // Read in place, as a word of a longer row: the same answers, and what follows the word
    // never counts (white space that runs on into the next word included).
    for (const auto& c : cases) {
        if (std::string(c.text).find(' ') != std::string::npos) continue;
        for (const char* rest : {"\t99 L1", " 7", "\n", ""}) {
            const std::string row = std::string(c.text) + rest;
            double v = -1.0;
            EXPECT_EQ(c.whole, ReadFiniteNumber(row.c_str(), row.c_str() + std::strlen(c.text), &v))
                << c.text << rest;
            EXPECT_DOUBLE_EQ(c.value, v) << c.text << rest;
        }
    }
    const std::string row = "\r 6 3.5\r 8";
    double v = -1.0;
    EXPECT_FALSE(ReadFiniteNumber(row.c_str(), row.c_str() + 1, &v));
    EXPECT_EQ(0.0, v);
    EXPECT_TRUE(ReadFiniteNumber(row.c_str() + 4, row.c_str() + 8, &v));
    EXPECT_EQ(3.5, v);
}

TEST(TextToInt, ReadsLikeAtoi)
{
    EXPECT_EQ(12, TextToInt("12abc"));
    EXPECT_EQ(-7, TextToInt("  -7"));
    EXPECT_EQ(0, TextToInt("abc"));
    EXPECT_EQ(3, TextToInt("3.9"));
    EXPECT_EQ(0, TextToInt(nullptr));
    EXPECT_EQ(2147483647, TextToInt("99999999999"));
    EXPECT_EQ(-2147483647 - 1, TextToInt("-99999999999"));
}

std::FILE* FileWith(const std::string& text)
{
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

TEST(ReadLine, RemovesCrBeforeLf)
{
    std::FILE* f = FileWith("one\r\ntwo\n\r\nlast");
    std::string line;
    ASSERT_TRUE(ReadLine(f, line));
    EXPECT_EQ("one", line);
    ASSERT_TRUE(ReadLine(f, line));
    EXPECT_EQ("two", line);
    ASSERT_TRUE(ReadLine(f, line));
    EXPECT_EQ("", line);
    ASSERT_TRUE(ReadLine(f, line));
    EXPECT_EQ("last", line);
    EXPECT_FALSE(ReadLine(f, line));
    std::fclose(f);
}

TEST(ReadLinePiece, LongLinesComeBackInPieces)
{
    std::FILE* f = FileWith("abcdefgh\r\nxyz\nabcd\n");
    std::string piece;
    bool ended = false;
    ASSERT_TRUE(ReadLinePiece(f, piece, 3, &ended));
    EXPECT_EQ("abc", piece);
    EXPECT_FALSE(ended);
    ASSERT_TRUE(ReadLinePiece(f, piece, 3, &ended));
    EXPECT_EQ("def", piece);
    ASSERT_TRUE(ReadLinePiece(f, piece, 3, &ended));
    EXPECT_EQ("gh", piece);
    EXPECT_TRUE(ended);
    ASSERT_TRUE(ReadLinePiece(f, piece, 3, &ended));
    EXPECT_EQ("xyz", piece);  // a piece that exactly fills the room ends its line
    EXPECT_TRUE(ended);
    ASSERT_TRUE(ReadLinePiece(f, piece, 3, &ended));
    EXPECT_EQ("abc", piece);
    EXPECT_FALSE(ended);
    ASSERT_TRUE(ReadLinePiece(f, piece, 3, &ended));
    EXPECT_EQ("d", piece);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(ReadLinePiece(f, piece, 3, &ended));
    std::fclose(f);
}

}  // namespace

namespace {

// The pieces the rules give for data read with pieces of at most maxChars bytes (0: no limit):
// up to a line end (taken, not kept) or maxChars bytes; a full piece takes a line end right
// behind it; a piece at the end of the data ends its line; an ended piece drops one CR.
std::vector<std::pair<std::string, bool>> PiecesByTheRules(const std::string& data, std::size_t maxChars)
{
    std::vector<std::pair<std::string, bool>> pieces;
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t room = data.size() - at;
        if (maxChars != 0 && maxChars < room) room = maxChars;
        const std::size_t lineEnd = data.find('\n', at);
        std::string piece;
        bool ended = true;
        if (lineEnd != std::string::npos && lineEnd - at < room) {
            piece = data.substr(at, lineEnd - at);
            at = lineEnd + 1;
        } else {
            piece = data.substr(at, room);
            at += room;
            if (at < data.size() && data[at] == '\n') ++at;
            else ended = at == data.size();
        }
        if (ended && !piece.empty() && piece.back() == '\r') piece.pop_back();
        pieces.emplace_back(piece, ended);
    }
    return pieces;
}

TEST(ReadLinePiece, PiecesFollowTheRulesAcrossTheFileBuffer)
{
    // Lines of every length up to beyond the stdio buffer, with NUL bytes and CRs anywhere, so
    // that line ends and piece limits fall on every side of a buffer refill.
    std::mt19937 rng(5);
    std::string data;
    while (data.size() < 200000) {
        const std::size_t length = rng() % 8 == 0 ? rng() % 9000 : rng() % 80;
        for (std::size_t k = 0; k < length; ++k) {
            const unsigned r = rng() % 64;
            data += r == 0 ? '\0' : r == 1 ? '\r' : static_cast<char>('a' + r % 26);
        }
        data += rng() % 4 == 0 ? "\r\n" : "\n";
    }
    data += "last\r";  // no line end at the end of the file
    for (const std::size_t maxChars : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{255},
                                       std::size_t{4096}, std::size_t{5000}}) {
        std::FILE* f = FileWith(data);
        std::vector<std::pair<std::string, bool>> read;
        std::string piece;
        bool ended = false;
        while (ReadLinePiece(f, piece, maxChars, &ended)) read.emplace_back(piece, ended);
        std::fclose(f);
        const auto expected = PiecesByTheRules(data, maxChars);
        ASSERT_EQ(expected.size(), read.size()) << "pieces of at most " << maxChars;
        for (std::size_t k = 0; k < read.size(); ++k) {
            ASSERT_EQ(expected[k].first, read[k].first) << "piece " << k << " of at most " << maxChars;
            ASSERT_EQ(expected[k].second, read[k].second) << "piece " << k << " of at most " << maxChars;
        }
    }
}

TEST(ReadLinePiece, KeepsNulBytesAndVeryLongLines)
{
    std::string data("a\0b\r\n", 5);
    std::string longLine(10000, 'x');
    data += longLine + "\nend";
    std::FILE* f = FileWith(data);
    std::string line;
    ASSERT_TRUE(ReadLine(f, line));
    EXPECT_EQ(std::string("a\0b", 3), line);
    ASSERT_TRUE(ReadLine(f, line));
    EXPECT_EQ(longLine, line);
    bool ended = false;
    ASSERT_TRUE(ReadLinePiece(f, line, 1023, &ended));
    EXPECT_EQ("end", line);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(ReadLine(f, line));
    std::fclose(f);
}

}  // namespace

namespace {

TEST(AppendZeroPadded, PrintsWhatTheZeroPaddingFormatPrints)
{
    for (int digits : {1, 2, 3}) {
        const std::string format = "%" + std::to_string(digits) + "." + std::to_string(digits) + "ld";
        for (long v : {0L, 5L, 9L, 10L, 59L, 99L, 100L, 999L, 1000L, 2147483647L, -3L, -120L}) {
            std::string actual = "x";
            AppendZeroPadded(actual, v, digits);
            EXPECT_EQ(actual, "x" + FormatText(format.c_str(), v)) << digits << " " << v;
        }
    }
}

}  // namespace
