/*
 * Runs a DNLS1 Levenberg-Marquardt fit over a CFitProblem, then measures the residuals and derives
 * parameter errors and correlations. RunNonlinearFit sets up the settings record and the model
 * buffer, then calls RunDNLS1. RunDNLS1 fills in defaults, runs DNLS1 with FitFcn as its residual
 * function, and then calls ComputeErrors. FitFcn pushes X into the problem only when X differs bit
 * for bit from the last one. It answers each IFLAG with residuals, the negated Jacobian, one
 * negated row, or the iteration callback. When DCOV fails, a reduced problem without the all-zero
 * Jacobian columns is tried.
 */
#include "NonlinearStep.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "D1MACH.h"
#include "DCOV.h"
#include "DFDJC3.h"
#include "DNLS1.h"
#include "NumberText.h"

namespace {

// A value of -1 marks a setting as not given and is replaced here; FTOL and XTOL default to the
// square root of the relative machine precision that D1MACH(4) returns.
void PutDefaults(CDNLS1Settings* s)
{
    const int four = 4;
    const double rootEpsilon = std::sqrt(D1MACH(&four));
    if (s->IOPT == -1) s->IOPT = 1;
    if (s->FTOL == -1.0) s->FTOL = rootEpsilon;
    if (s->XTOL == -1.0) s->XTOL = rootEpsilon;
    if (s->GTOL == -1.0) s->GTOL = 0.0;
    if (s->MAXFEV == -1) s->MAXFEV = 40000;
    if (s->EPSFCN == -1.0) s->EPSFCN = 0.0;
    if (s->MODE == -1) s->MODE = 1;
    if (s->FACTOR == -1.0) s->FACTOR = 100.0;
    if (s->NPRINT == -1) s->NPRINT = 1;
}

// Either pointer may be null; maxAbs stays 0 when M is 0.
void MeasureResiduals(const CDNLS1Settings* s, double* rms, double* maxAbs)
{
    if (rms) *rms = ComputeResidualRms(s->FVEC, s->M, s->N);
    if (maxAbs) {
        double largest = 0.0;
        for (int i = 0; i < s->M; ++i)
            largest = std::fmax(largest, std::fabs(s->FVEC[i]));
        *maxAbs = largest;
    }
}

// The fit restricted to some of the parameters: the others stay at their values in full, and
// the Jacobian keeps only the chosen columns. DCOV runs on it when the full Jacobian has zero
// columns.
struct ReducedProblem {
    DNLS1Fcn fcn;                   // the run's residual function
    FitFcnContext* context;
    // The full N, which is what the wrapped function is always called with, so the problem sees
    // the whole parameter vector.
    int nFull;
    std::vector<int> kept;          // full index of every reduced parameter
    std::vector<double> full;       // the full parameter vector
    std::vector<double> jacobian;   // M x nFull, for IFLAG 2
    std::vector<double> row;        // nFull, for IFLAG 3
};

// DCOV sees only the kept parameters. Their values are scattered into the full vector, the full
// function is called, and for IFLAG 2 the kept columns of the M x nFull Jacobian are gathered into
// FJAC at DCOV's leading dimension.
int ReducedFcn(int* IFLAG, int* M, int* N, double* X, double* FVEC, double* FJAC, int* LDFJAC,
               void* user)
{
    auto* r = static_cast<ReducedProblem*>(user);
    // Parameters that are not kept keep the values copied from s->X in ReducedCovariance.
    for (int k = 0; k < *N; ++k)
        r->full[r->kept[k]] = X[k];
    int m = *M;
    int n = r->nFull;
    if (*IFLAG == 2) {
        int ld = m;
        r->fcn(IFLAG, &m, &n, r->full.data(), FVEC, r->jacobian.data(), &ld, r->context);
        for (int k = 0; k < *N; ++k)
            for (int i = 0; i < m; ++i)
                FJAC[i + static_cast<long>(k) * *LDFJAC] =
                    r->jacobian[i + static_cast<long>(r->kept[k]) * m];
    } else if (*IFLAG == 3) {
        // LDFJAC is passed on unchanged because under IFLAG 3 it carries the row number, not a
        // leading dimension.
        r->fcn(IFLAG, &m, &n, r->full.data(), FVEC, r->row.data(), LDFJAC, r->context);
        for (int k = 0; k < *N; ++k)
            FJAC[k] = r->row[r->kept[k]];
    } else {
        int ld = m;
        r->fcn(IFLAG, &m, &n, r->full.data(), FVEC, nullptr, &ld, r->context);
    }
    return 1;
}

// The Jacobian of the residuals at X (M x N, leading dimension M), the way the run formed it:
// by differences under IOPT 1, from the problem otherwise.
void JacobianAt(CDNLS1Settings* s, FitFcnContext* context, double* J)
{
    int m = s->M, n = s->N, ld = s->M;
    int iflag = 1;
    // This IFLAG 1 call fills FVEC at X, the base residuals the differences are taken around.
    s->FCN(&iflag, &m, &n, s->X, s->FVEC, J, &ld, context);
    if (s->IOPT == 1) {
        // With EPSFCN 0, the difference step follows the machine precision alone, not the run's
        // EPSFCN.
        const double epsfcn = 0.0;
        DFDJC3(s->FCN, &m, &n, s->X, s->FVEC, J, &ld, &iflag, &epsfcn, s->WA4, context);
    } else {
        iflag = 2;
        s->FCN(&iflag, &m, &n, s->X, s->FVEC, J, &ld, context);
    }
}

// cov (N x N, full) from DCOV on the parameters with a non-zero Jacobian column; the rows and
// columns of the others stay 0. False when that problem is singular too (or there is none).
bool ReducedCovariance(CDNLS1Settings* s, FitFcnContext* context, std::vector<double>& cov)
{
    const int m = s->M, n = s->N;
    ReducedProblem reduced;
    reduced.fcn = s->FCN;
    reduced.context = context;
    reduced.nFull = n;
    reduced.full.assign(s->X, s->X + n);
    reduced.jacobian.assign(static_cast<std::size_t>(m) * n, 0.0);
    reduced.row.assign(n, 0.0);

    JacobianAt(s, context, reduced.jacobian.data());
    // A column counts as zero only when all M of its entries are exactly 0.0.
    for (int j = 0; j < n; ++j) {
        bool zero = true;
        for (int i = 0; i < m && zero; ++i)
            zero = reduced.jacobian[i + static_cast<std::size_t>(j) * m] == 0.0;
        if (!zero) reduced.kept.push_back(j);
    }
    const int nKept = static_cast<int>(reduced.kept.size());
    // With no non-zero column there is nothing to fit; with every column kept, the reduced problem
    // is the very one DCOV already failed on.
    if (nKept == 0 || nKept == n) return false;

    std::vector<double> xKept(nKept);
    for (int k = 0; k < nKept; ++k)
        xKept[k] = s->X[reduced.kept[k]];
    // The leading dimension is nKept under IOPT 3 and M otherwise, and the covariance is read back
    // from FJAC with that same dimension.
    const int ldr = (s->IOPT == 3) ? nKept : m;
    int info = 0;
    DCOV(ReducedFcn, &s->IOPT, &s->M, &nKept, xKept.data(), s->FVEC, s->FJAC, &ldr, &info,
         s->WA1, s->WA2, s->WA3, s->WA4, &reduced);
    if (info != 1) return false;
    // Only the upper triangle is read and mirrored to full indices. For example, kept = {0, 2}
    // with n = 3 puts reduced entry (0,1) at cov[6] and cov[2], and row and column 1 stay 0.
    for (int a = 0; a < nKept; ++a)
        for (int b = a; b < nKept; ++b) {
            const double c = s->FJAC[a + static_cast<std::size_t>(b) * ldr];
            const std::size_t i = reduced.kept[a], j = reduced.kept[b];
            cov[i + j * n] = c;
            cov[j + i * n] = c;
        }
    return true;
}

// errors and the correlation matrix (into FJAC) at the solution X.
void ComputeErrors(CDNLS1Settings* s, FitFcnContext* context, double* errors)
{
    const int m = s->M, n = s->N;
    const int ldr = (s->IOPT == 3) ? n : m;
    std::vector<double> cov(static_cast<std::size_t>(n) * n, 0.0);

    int info = 0;
    // DCOV on the full problem comes first; info 1 means it produced a covariance.
    DCOV(s->FCN, &s->IOPT, &s->M, &s->N, s->X, s->FVEC, s->FJAC, &ldr, &info, s->WA1, s->WA2,
         s->WA3, s->WA4, context);
    if (info == 1) {
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) {
                const double c = s->FJAC[i + static_cast<std::size_t>(j) * ldr];
                cov[i + static_cast<std::size_t>(j) * n] = c;
                cov[j + static_cast<std::size_t>(i) * n] = c;
            }
    } else if (!ReducedCovariance(s, context, cov)) {
        // Undetermined beyond zero columns (dependent columns): no error can be given.
        std::fill(cov.begin(), cov.end(), 0.0);
    }

    std::vector<double> e(n);
    // Each error is the square root of its variance; a zero, negative or non-finite variance gives
    // error 0.
    for (int i = 0; i < n; ++i) {
        const double v = cov[i + static_cast<std::size_t>(i) * n];
        e[i] = (std::isfinite(v) && v > 0.0) ? std::sqrt(v) : 0.0;
        if (errors) errors[i] = e[i];
    }
    // FJAC is overwritten with the correlations c = cov_ij / (e_i e_j): cov 0.02 with errors 0.1
    // and 0.4 gives 0.5. Where either error is 0 or the quotient is not finite, c is 1 on the
    // diagonal and 0 off it.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double c = (i == j) ? 1.0 : 0.0;
            if (e[i] > 0.0 && e[j] > 0.0) {
                const double q = cov[i + static_cast<std::size_t>(j) * n] / (e[i] * e[j]);
                if (std::isfinite(q)) c = q;
            }
            s->FJAC[i + static_cast<std::size_t>(j) * ldr] = c;
        }
}

void WriteText(char* message, const std::string& text)
{
    // The terminating null is copied too, so message must hold text.size() + 1 bytes.
    std::memcpy(message, text.c_str(), text.size() + 1);
}

} // namespace

std::string DNLS1InfoText(int info, double ftol, double xtol, double gtol)
{
    switch (info) {
    case 0:
        return "DNLS1: improper input parameters.";
    case 1:
        return FormatText("DNLS1: both actual and predicted relative reductions in the sum of "
                          "squares are at most FTOL=%lg",
                          ftol);
    case 2:
        return FormatText(
            "DNLS1: relative error between two consecutive iterates is at most XTOL=%lg", xtol);
    case 3:
        return FormatText("DNLS1:  both actual and predicted relative reductions in the sum of "
                          "squares are at most FTOL=%lg and relative error between two "
                          "consecutive iterates is at most XTOL=%lg",
                          ftol, xtol);
    case 4:
        return FormatText("DNLS1: the cosine of the angle between FVEC and any column of the "
                          "Jacobian is at most GTOL=%lg in absolute value.",
                          gtol);
    case 5:
        return "DNLS1: number of calls to FCN for function evaluation has reached its limit or "
               "executaion has been cancelled";
    case 6:
        return FormatText("DNLS1: FTOL=%lg is too small.  No further reduction in the sum of "
                          "squares is possible.",
                          ftol);
    case 7:
        return FormatText("DNLS1: XTOL=%lg is too small.  No further improvement in the "
                          "approximate solution X is possible",
                          xtol);
    case 8:
        return FormatText("DNLS1: GTOL=%lg is too small.  FVEC is orthogonal to the columns of "
                          "the Jacobian to machine precision.",
                          gtol);
    // Any code outside 0 to 8.
    default:
        return "DNLS1: No information is available.";
    }
}

double ComputeResidualRms(const double* r, int m, int n)
{
    if (m <= 0) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < m; ++i)
        sum += r[i] * r[i];
    // Divides by the degrees of freedom m - n when m > n, else by m. For example, r = {3, 4, 0}
    // with n = 1 gives sqrt(25 / 2), about 3.54.
    return std::sqrt(sum / static_cast<double>(m > n ? m - n : m));
}

int FitFcn(int* IFLAG, int* M, int* N, double* X, double* FVEC, double* FJAC, int* LDFJAC,
           void* user)
{
    auto* context = static_cast<FitFcnContext*>(user);
    // Without a context or a problem nothing is computed and FVEC is left as it is.
    if (!context || !context->problem) return 1;
    CFitProblem* problem = context->problem;
    CDNLS1Settings* settings = context->settings;
    const int m = *M, n = *N;

    std::vector<double>& last = context->lastX;
    // Bit for bit, as memcmp would, but inline: every Jacobian row call asks.
    bool same = last.size() == static_cast<std::size_t>(n);
    for (int k = 0; same && k < n; ++k) {
        std::uint64_t a, b;
        std::memcpy(&a, &last[k], sizeof a);
        std::memcpy(&b, &X[k], sizeof b);
        same = a == b;
    }
    // Under IOPT 3, DNLS1 asks row by row at one X, so the parameters are set (kind 0) only when X
    // actually changed. Comparing bits makes 0.0 and -0.0 differ.
    if (!same) {
        problem->SetParameters(X, n, 0);
        last.assign(X, X + n);
    }
    switch (*IFLAG) {
    case 1:
        // With a single-point index and one residual, only that point is evaluated.
        if (settings && settings->singlePointIndex != -1 && m == 1)
            FVEC[0] = problem->ComputePointModel(settings->singlePointIndex, 1);
        else
            problem->ComputeModel(FVEC, m, 1);
        break;
    case 2: {
        // The residual is observed minus model (RunNonlinearFit rebuilds the model as observed -
        // FVEC), so the residual Jacobian is the negated model Jacobian, here column-major.
        problem->GetJacobian(FJAC, 1);
        const long count = static_cast<long>(m) * n;
        for (long k = 0; k < count; ++k)
            FJAC[k] = -FJAC[k];
        break;
    }
    case 3:
        // FJAC is a row of N entries here; LDFJAC carries the 1-based row number.
        problem->GetJacobianRow(FJAC, *LDFJAC - 1, n);
        for (int k = 0; k < n; ++k)
            FJAC[k] = -FJAC[k];
        break;
    // IFLAG 0 is the print call DNLS1 makes every NPRINT iterations; it serves here as the
    // per-iteration callback.
    case 0: {
        IterationCallback callback = problem->GetIterationCallback();
        if (!callback || !settings) break;
        // RunDNLS1 resets the counter to 0, so the first callback of a run gets 1.
        ++settings->iterationCounter;
        double rms = 0.0;
        if (m > 0) {
            double sum = 0.0;
            for (int i = 0; i < m; ++i)
                sum += FVEC[i] * FVEC[i];
            // This RMS divides by m, unlike ComputeResidualRms.
            rms = std::sqrt(sum / m);
        }
        // DNLS1 reads MAXFEV through its address at every termination test.
        if (callback(problem, settings->iterationCounter, rms) != 0) settings->MAXFEV = 0;
        break;
    }
    default:
        break;
    }
    return 1;
}

int RunDNLS1(CDNLS1Settings* settings, CFitProblem* problem, double* x, double* rms,
             double* errors, double* maxAbs, char* message)
{
    // Returns 0 without settings or problem and -1 when the record's buffers were not allocated;
    // otherwise it returns 1, even for INFO 0.
    if (!settings || !problem) return 0;
    CDNLS1Settings* s = settings;
    if (s->notAllocated) return -1;
    if (!s->FCN) s->FCN = FitFcn;

    PutDefaults(s);
    // FJAC holds the full M x N Jacobian column-major, so its leading dimension is M.
    s->LDFJAC = s->M;
    s->iterationCounter = 0;
    for (int j = 0; j < s->N; ++j)
        s->X[j] = x[j];

    // The context reaches every FCN call as DNLS1's user pointer; its lastX starts empty, so the
    // first call always sets the parameters.
    FitFcnContext context{s, problem};
    // A stop asked for by the callback ends this run only: the record keeps its limit.
    const int limit = s->MAXFEV;
    DNLS1(s->FCN, &s->IOPT, &s->M, &s->N, s->X, s->FVEC, s->FJAC, &s->LDFJAC, &s->FTOL,
          &s->XTOL, &s->GTOL, &s->MAXFEV, &s->EPSFCN, s->DIAG, &s->MODE, &s->FACTOR, &s->NPRINT,
          &s->INFO, &s->NFEV, &s->NJEV, s->IPVT, s->QTF, s->WA1, s->WA2, s->WA3, s->WA4, &context);
    // Undoes the MAXFEV = 0 a callback stop may have written.
    s->MAXFEV = limit;

    if (message) WriteText(message, DNLS1InfoText(s->INFO, s->FTOL, s->XTOL, s->GTOL));
    for (int j = 0; j < s->N; ++j)
        x[j] = s->X[j];

    if (s->INFO == 0) {
        // DNLS1 evaluated nothing: measure the residuals at the parameters as they stand.
        int iflag = 1, m = s->M, n = s->N, ld = s->M;
        // Goes through FitFcn, which also puts the problem at X before the residuals are measured.
        s->FCN(&iflag, &m, &n, s->X, s->FVEC, s->FJAC, &ld, &context);
        MeasureResiduals(s, rms, maxAbs);
        if (errors)
            for (int j = 0; j < s->N; ++j)
                errors[j] = 0.0;
        return 1;
    }

    MeasureResiduals(s, rms, maxAbs);
    // Running out of memory while forming the errors leaves them at 0; the fit itself still
    // stands.
    try {
        ComputeErrors(s, &context, errors);
    } catch (const std::bad_alloc&) {
        if (errors)
            for (int j = 0; j < s->N; ++j)
                errors[j] = 0.0;
    }
    // Difference steps leave the objects at a perturbed point; put them back at the solution.
    problem->SetParameters(s->X, s->N, 0);
    return 1;
}

double* RunNonlinearFit(CDNLS1Settings* settings, CFitProblem* problem, int m, int n, double* x,
                        const double* upper, const double* lower, double* rms, double* errors,
                        double* maxAbs, char* message)
{
    (void)upper;
    (void)lower;
    if (!problem) return nullptr;
    // At least one element is allocated even when m is 0; the caller owns the buffer and releases
    // it with free.
    auto* model = static_cast<double*>(std::malloc(sizeof(double) * (m > 0 ? m : 1)));
    if (!model) return nullptr;

    // A settings record made here lives only for this call.
    std::unique_ptr<CDNLS1Settings> own;
    if (!settings) {
        own.reset(new (std::nothrow) CDNLS1Settings);
        if (!own) {
            std::free(model);
            return nullptr;
        }
        settings = own.get();
    }

    settings->Allocate(n, m);
    if (settings->notAllocated) {
        std::free(model);
        return nullptr;
    }
    settings->FCN = FitFcn;
    // Some contributing object offers numerical derivatives only: DNLS1 must difference.
    if (problem->GetDerivativeKind() == 1 && settings->IOPT > 1) settings->IOPT = 1;

    // A failed run or INFO 0 gives null. By then x holds where DNLS1 left the parameters, which
    // for INFO 0 is the start.
    if (RunDNLS1(settings, problem, x, rms, errors, maxAbs, message) != 1 ||
        settings->INFO == 0) {
        std::free(model);
        return nullptr;
    }

    // The model is observed minus residual: an observed 12.0 with residual 0.5 gives 11.5.
    problem->GetObservedValues(model);
    for (int i = 0; i < m; ++i)
        model[i] -= settings->FVEC[i];
    return model;
}
