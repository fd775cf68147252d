// DNLS1 and DCOV on the NIST StRD nonlinear regression problems: from both certified starting
// points, in all three Jacobian options, with the settings the fit programs use. The files are read
// here (data, starting values, certified parameters and standard deviations); the models are
// written once as templates, so the analytic options get exact Jacobians.
//
// The score is the number of correct significant digits (log relative error, at most 11, the
// certified precision), the smallest over the parameters, and separately over the standard
// deviations; a table of it goes to standard output.
#include "DCOV.h"
#include "DNLS1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ForwardDual.h"
#include "NumberText.h"

namespace {

// The model a file describes.
enum class Kind {
    None,
    Misra1a,
    BoxBOD,
    Chwirut1,
    Chwirut2,
    Lanczos1,
    Lanczos2,
    Lanczos3,
    Gauss1,
    Gauss2,
    Gauss3,
    DanWood,
    Misra1b,
    Kirby2,
    Hahn1,
    Thurber,
    Nelson,
    MGH17,
    Misra1c,
    Misra1d,
    Roszman1,
    ENSO,
    MGH09,
    Rat42,
    MGH10,
    Eckerle4,
    Rat43,
    Bennett5,
};

Kind KindOf(const std::string& name)
{
    if (name == "Misra1a")
        return Kind::Misra1a;
    if (name == "BoxBOD")
        return Kind::BoxBOD;
    if (name == "Chwirut1")
        return Kind::Chwirut1;
    if (name == "Chwirut2")
        return Kind::Chwirut2;
    if (name == "Lanczos1")
        return Kind::Lanczos1;
    if (name == "Lanczos2")
        return Kind::Lanczos2;
    if (name == "Lanczos3")
        return Kind::Lanczos3;
    if (name == "Gauss1")
        return Kind::Gauss1;
    if (name == "Gauss2")
        return Kind::Gauss2;
    if (name == "Gauss3")
        return Kind::Gauss3;
    if (name == "DanWood")
        return Kind::DanWood;
    if (name == "Misra1b")
        return Kind::Misra1b;
    if (name == "Kirby2")
        return Kind::Kirby2;
    if (name == "Hahn1")
        return Kind::Hahn1;
    if (name == "Thurber")
        return Kind::Thurber;
    if (name == "Nelson")
        return Kind::Nelson;
    if (name == "MGH17")
        return Kind::MGH17;
    if (name == "Misra1c")
        return Kind::Misra1c;
    if (name == "Misra1d")
        return Kind::Misra1d;
    if (name == "Roszman1")
        return Kind::Roszman1;
    if (name == "ENSO")
        return Kind::ENSO;
    if (name == "MGH09")
        return Kind::MGH09;
    if (name == "Rat42")
        return Kind::Rat42;
    if (name == "MGH10")
        return Kind::MGH10;
    if (name == "Eckerle4")
        return Kind::Eckerle4;
    if (name == "Rat43")
        return Kind::Rat43;
    if (name == "Bennett5")
        return Kind::Bennett5;
    return Kind::None;
}

struct NistSet {
    std::string name;
    Kind kind = Kind::None;
    std::vector<double> start1, start2, certified, certifiedSd;
    double certifiedRss = 0.0;
    std::vector<std::vector<double>> rows; // y, then the predictors
};

std::string DataFolder()
{
    return std::string(SUITE_SOURCE_DIR) + "/numerics/tests/data/nist/";
}

// Reads the numbers of a text in order.
std::vector<double> NumbersIn(const char* text)
{
    std::vector<double> out;
    for (;;) {
        double v = 0.0;
        const char* end = text;
        if (!ReadNumber(text, &v, &end))
            break;
        out.push_back(v);
        text = end;
    }
    return out;
}

bool LoadSet(const std::string& name, NistSet* set)
{
    FILE* f = std::fopen((DataFolder() + name + ".dat").c_str(), "r");
    if (f == nullptr)
        return false;
    set->name = name;
    set->kind = KindOf(name);
    std::string line;
    bool inData = false;
    while (ReadLine(f, line)) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        const std::string text = line.substr(first);
        if (inData) {
            const std::vector<double> row = NumbersIn(text.c_str());
            if (row.size() >= 2)
                set->rows.push_back(row);
            continue;
        }
        // "b3 =   -0.01   -0.05   -5.7701013174E-02  3.9572366543E-03"
        if (text.size() > 1 && text[0] == 'b' && std::isdigit(static_cast<unsigned char>(text[1]))) {
            const std::size_t eq = text.find('=');
            const std::vector<double> v = NumbersIn(text.c_str() + eq + 1);
            if (eq != std::string::npos && v.size() == 4) {
                set->start1.push_back(v[0]);
                set->start2.push_back(v[1]);
                set->certified.push_back(v[2]);
                set->certifiedSd.push_back(v[3]);
            }
        } else if (text.rfind("Residual Sum of Squares:", 0) == 0) {
            set->certifiedRss = TextToDouble(text.c_str() + text.find(':') + 1);
        } else if (text.rfind("Data:", 0) == 0) {
            // The column header line ("Data:   y   x") opens the table; the earlier "Data:" line
            // of the description carries a count instead.
            const std::size_t y = text.find_first_not_of(" \t", 5);
            inData = (y != std::string::npos && text[y] == 'y');
        }
    }
    std::fclose(f);
    return !set->rows.empty() && !set->certified.empty();
}

const double kPi = 3.141592653589793238462643383279;


// The model of each problem (as the files state it), for one row of predictors.
template <class T>
T Model(Kind kind, const T* b, const double* x)
{
    const double t = x[0];
    if (kind == Kind::Misra1a || kind == Kind::BoxBOD)
        return b[0] * (1.0 - exp(-b[1] * t));
    if (kind == Kind::Chwirut1 || kind == Kind::Chwirut2)
        return exp(-b[0] * t) / (b[1] + b[2] * t);
    if (kind == Kind::Lanczos1 || kind == Kind::Lanczos2 || kind == Kind::Lanczos3)
        return b[0] * exp(-b[1] * t) + b[2] * exp(-b[3] * t) + b[4] * exp(-b[5] * t);
    if (kind == Kind::Gauss1 || kind == Kind::Gauss2 || kind == Kind::Gauss3)
        return b[0] * exp(-b[1] * t) + b[2] * exp(-(t - b[3]) * (t - b[3]) / (b[4] * b[4])) +
               b[5] * exp(-(t - b[6]) * (t - b[6]) / (b[7] * b[7]));
    if (kind == Kind::DanWood)
        return b[0] * pow(T(t), b[1]);
    if (kind == Kind::Misra1b)
        return b[0] * (1.0 - pow(1.0 + b[1] * t / 2.0, -2.0));
    if (kind == Kind::Kirby2)
        return (b[0] + b[1] * t + b[2] * t * t) / (1.0 + b[3] * t + b[4] * t * t);
    if (kind == Kind::Hahn1 || kind == Kind::Thurber)
        return (b[0] + b[1] * t + b[2] * t * t + b[3] * t * t * t) /
               (1.0 + b[4] * t + b[5] * t * t + b[6] * t * t * t);
    if (kind == Kind::Nelson) // log(y) = b1 - b2 x1 exp(-b3 x2)
        return b[0] - b[1] * x[0] * exp(-b[2] * x[1]);
    if (kind == Kind::MGH17)
        return b[0] + b[1] * exp(-t * b[3]) + b[2] * exp(-t * b[4]);
    if (kind == Kind::Misra1c)
        return b[0] * (1.0 - pow(1.0 + 2.0 * b[1] * t, -0.5));
    if (kind == Kind::Misra1d)
        return b[0] * b[1] * t / (1.0 + b[1] * t);
    if (kind == Kind::Roszman1)
        return b[0] - b[1] * t - atan(b[2] / (t - b[3])) / kPi;
    if (kind == Kind::ENSO) {
        const double w = 2.0 * kPi * t;
        return b[0] + b[1] * std::cos(w / 12.0) + b[2] * std::sin(w / 12.0) +
               b[4] * cos(w / b[3]) + b[5] * sin(w / b[3]) + b[7] * cos(w / b[6]) +
               b[8] * sin(w / b[6]);
    }
    if (kind == Kind::MGH09)
        return b[0] * (t * t + t * b[1]) / (t * t + t * b[2] + b[3]);
    if (kind == Kind::Rat42)
        return b[0] / (1.0 + exp(b[1] - b[2] * t));
    if (kind == Kind::MGH10)
        return b[0] * exp(b[1] / (t + b[2]));
    if (kind == Kind::Eckerle4)
        return (b[0] / b[1]) * exp(-0.5 * ((t - b[2]) / b[1]) * ((t - b[2]) / b[1]));
    if (kind == Kind::Rat43)
        return b[0] / pow(1.0 + exp(b[1] - b[2] * t), 1.0 / b[3]);
    if (kind == Kind::Bennett5)
        return b[0] * pow(b[1] + t, -1.0 / b[2]);
    return T(std::nan(""));
}

struct Fit {
    const NistSet* set = nullptr;
};

int NistFcn(int* IFLAG, int* M, int* N, double* X, double* FVEC, double* FJAC, int* LDFJAC,
            void* user)
{
    if (*IFLAG == 0)
        return 0;
    const NistSet& set = *static_cast<Fit*>(user)->set;
    const bool logResponse = (set.kind == Kind::Nelson);
    if (*IFLAG == 1) {
        for (int i = 0; i < *M; ++i) {
            const std::vector<double>& row = set.rows[i];
            const double y = logResponse ? std::log(row[0]) : row[0];
            FVEC[i] = y - Model(set.kind, X, row.data() + 1);
        }
        return 0;
    }
    std::vector<Dual> b(*N);
    for (int j = 0; j < *N; ++j)
        b[j] = Dual::Variable(X[j], j);
    const int from = (*IFLAG == 3) ? *LDFJAC - 1 : 0;
    const int to = (*IFLAG == 3) ? *LDFJAC : *M;
    for (int i = from; i < to; ++i) {
        const std::vector<double>& row = set.rows[i];
        const Dual r = -Model(set.kind, b.data(), row.data() + 1);
        for (int j = 0; j < *N; ++j) {
            if (*IFLAG == 2)
                FJAC[i + j * *LDFJAC] = r.d[j];
            else
                FJAC[j] = r.d[j];
        }
    }
    return 0;
}

double CorrectDigits(double value, double certified)
{
    if (!std::isfinite(value))
        return 0.0;
    if (value == certified)
        return 11.0;
    const double lre = -std::log10(std::fabs(value - certified) / std::fabs(certified));
    return std::min(11.0, std::max(0.0, lre));
}

struct Score {
    int info = -99, nfev = 0, covInfo = -99;
    double parameterDigits = 0.0, sdDigits = 0.0, rssDigits = 0.0;
};

// One run as the fit programs make it (automatic scaling, step bound factor 100, then DCOV), with
// FTOL = XTOL = tol.
Score Solve(const NistSet& set, const std::vector<double>& start, int iopt, double tol)
{
    int m = static_cast<int>(set.rows.size());
    int n = static_cast<int>(set.certified.size());
    int ldfjac = m;
    const double ftol = tol, xtol = tol, gtol = 0.0, epsfcn = 0.0;
    const double factor = 100.0;
    const int maxfev = 40000, mode = 1, nprint = 0;
    std::vector<double> x = start, fvec(m), fjac(static_cast<std::size_t>(m) * n), diag(n),
                        qtf(n), wa1(n), wa2(n), wa3(n), wa4(m);
    std::vector<int> ipvt(n);
    Fit fit{&set};
    Score s;
    int njev = 0;
    DNLS1(NistFcn, &iopt, &m, &n, x.data(), fvec.data(), fjac.data(), &ldfjac, &ftol, &xtol,
          &gtol, &maxfev, &epsfcn, diag.data(), &mode, &factor, &nprint, &s.info, &s.nfev, &njev,
          ipvt.data(), qtf.data(), wa1.data(), wa2.data(), wa3.data(), wa4.data(), &fit);

    int ldr = (iopt == 3) ? n : m;
    DCOV(NistFcn, &iopt, &m, &n, x.data(), fvec.data(), fjac.data(), &ldr, &s.covInfo, wa1.data(),
         wa2.data(), wa3.data(), wa4.data(), &fit);

    double rss = 0.0;
    for (double r : fvec)
        rss += r * r;
    s.rssDigits = CorrectDigits(rss, set.certifiedRss);
    s.parameterDigits = 11.0;
    s.sdDigits = 11.0;
    for (int j = 0; j < n; ++j) {
        s.parameterDigits = std::min(s.parameterDigits, CorrectDigits(x[j], set.certified[j]));
        const double sd = (s.covInfo == 1 && fjac[j + j * ldr] >= 0.0)
                              ? std::sqrt(fjac[j + static_cast<std::size_t>(j) * ldr])
                              : std::nan("");
        s.sdDigits = std::min(s.sdDigits, CorrectDigits(sd, set.certifiedSd[j]));
    }
    return s;
}

const std::vector<std::string>& SetNames()
{
    static const std::vector<std::string> names = {
        // lower difficulty
        "Misra1a", "Chwirut2", "Chwirut1", "Lanczos3", "Gauss1", "Gauss2", "DanWood", "Misra1b",
        // average
        "Kirby2", "Hahn1", "Nelson", "MGH17", "Lanczos1", "Lanczos2", "Gauss3", "Misra1c",
        "Misra1d", "Roszman1", "ENSO",
        // higher
        "MGH09", "Thurber", "BoxBOD", "Rat42", "MGH10", "Eckerle4", "Rat43", "Bennett5"};
    return names;
}

struct Shortfall {
    const char* runs;  // "<problem>", "<problem> start <k>" or "<problem> start <k> IOPT <o>"
    double parameters; // digits they reach at least
    double deviations;
};

// Runs that reach fewer than 4 correct digits, with what they do reach.
bool KnownShortfall(const std::vector<Shortfall>& list, const std::string& run, const Score& s)
{
    for (const Shortfall& k : list)
        if (run == k.runs || run.rfind(std::string(k.runs) + " ", 0) == 0) {
            EXPECT_GE(s.parameterDigits, k.parameters) << run;
            EXPECT_GE(s.sdDigits, k.deviations) << run;
            return true;
        }
    return false;
}

void ScoreAll(double tol, const std::vector<Shortfall>& shortfalls)
{
    PrintText(stdout, "\nFTOL = XTOL = %g: correct digits of the parameters (par) and of their "
                      "standard deviations (sd)\n", tol);
    PrintText(stdout, "%-9s %-5s | %-17s | %-17s | %-17s\n", "problem", "start",
              "IOPT 1 par sd info", "IOPT 2 par sd info", "IOPT 3 par sd info");
    int solved = 0, runs = 0;
    for (const std::string& name : SetNames()) {
        NistSet set;
        ASSERT_TRUE(LoadSet(name, &set)) << name;
        ASSERT_NE(set.kind, Kind::None) << name;
        ASSERT_EQ(set.certified.size(), set.start1.size());
        for (int start = 1; start <= 2; ++start) {
            std::string line = FormatText("%-9s %-5d", name.c_str(), start);
            for (int iopt = 1; iopt <= 3; ++iopt) {
                const Score s = Solve(set, start == 1 ? set.start1 : set.start2, iopt, tol);
                AppendText(line, " | %4.1f %4.1f %5d", s.parameterDigits, s.sdDigits, s.info);
                ++runs;
                if (s.parameterDigits >= 4.0 && s.sdDigits >= 4.0)
                    ++solved;
                const std::string run = name + " start " + std::to_string(start) + " IOPT " +
                                        std::to_string(iopt);
                if (KnownShortfall(shortfalls, run, s))
                    continue;
                EXPECT_GE(s.info, 1) << run;
                EXPECT_GE(s.parameterDigits, 4.0) << run;
                EXPECT_GE(s.sdDigits, 4.0) << run;
                EXPECT_EQ(s.covInfo, 1) << run;
            }
            PrintText(stdout, "%s\n", line.c_str());
        }
    }
    PrintText(stdout, "%d of %d runs reach at least 4 correct digits in every parameter and "
                      "standard deviation\n\n", solved, runs);
}

// Lanczos1's certified residual sum (1.4e-25) lies below what double precision reproduces, so its
// standard deviations, which scale with it, cannot be had; its parameters can.
// BoxBOD from start 1: b2 = 1 makes exp(-b2 x) vanish at every x, the model is flat in b2 and
// the iteration settles far from the solution, whatever the tolerances.

TEST(NistStrd, ProgramTolerances)
{
    // The fit programs' FTOL = XTOL = sqrt(eps) stop on the relative-step test while the slower
    // problems still move in their last digits (ENSO, MGH09, Thurber, Bennett5), and on MGH17
    // from start 1 while it crosses its plateau.
    ScoreAll(1.4901161193847656e-08, {
                                         {"MGH17 start 1", 0.0, 0.0},
                                         {"Lanczos1", 10.0, 2.5},
                                         {"Lanczos2 start 1 IOPT 1", 5.5, 3.5},
                                         {"ENSO", 2.5, 3.5},
                                         {"MGH09", 3.5, 3.5},
                                         {"Thurber", 4.0, 3.5},
                                         {"BoxBOD start 1", 0.0, 0.0},
                                         {"Bennett5 start 1 IOPT 1", 3.5, 3.5},
                                         {"Bennett5 start 2", 3.5, 3.5},
                                     });
}

TEST(NistStrd, TightTolerances)
{
    ScoreAll(1.0e-15, {
                          {"Lanczos1", 10.0, 2.5},
                          {"BoxBOD start 1", 0.0, 0.0},
                      });
}

} // namespace
