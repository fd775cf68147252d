#include "DNLS1.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "D1MACH.h"
#include "DCKDER.h"
#include "DENORM.h"
#include "DFDJC3.h"
#include "DMPAR.h"
#include "DQRFAC.h"
#include "TriangleBlockQR.h"
#include "XERMSG.h"

namespace {

// Step control constants of the trust-region iteration.
const double kAcceptRatio = 1.0e-4; // a trial point is taken when ratio >= this
const double kShrinkRatio = 0.25;   // ratio <= this shrinks the step bound
const double kExpandRatio = 0.75;   // ratio >= this (or PAR = 0) expands it

// Everything one run keeps between its phases. The arrays are the caller's.
struct Run {
    DNLS1Fcn fcn;
    void* user;
    int iopt, m, n, ldfjac, mode, nprint;
    double ftol, xtol, gtol, factor, epsmch;
    const double* epsfcn;
    const int* maxfev; // read anew at every termination test
    double *x, *fvec, *fjac, *diag, *qtf, *wa1, *wa2, *wa3, *wa4;
    int* ipvt;
    int *nfev, *njev;
    int iflag = 0;

    double& J(int i, int j) { return fjac[i + static_cast<long>(j) * ldfjac]; }

    // One FCN call; false when FCN asked to stop.
    bool Call(int flag, double* point, double* values, double* jac, int ld)
    {
        iflag = flag;
        int mm = m, nn = n;
        fcn(&iflag, &mm, &nn, point, values, jac, &ld, user);
        return iflag >= 0;
    }

    bool InputIsProper() const;
    bool Jacobian(bool check);
    void Factorise();
    int Iterate();
};

bool Run::InputIsProper() const
{
    if (iopt < 1 || iopt > 3 || n <= 0 || m < n || ldfjac < n || ftol < 0.0 || xtol < 0.0 ||
        gtol < 0.0 || *maxfev <= 0 || factor <= 0.0)
        return false;
    if (iopt < 3 && ldfjac < m)
        return false;
    if (mode == 2)
        for (int j = 0; j < n; ++j)
            if (diag[j] <= 0.0)
                return false;
    return true;
}

// Forms the Jacobian (IOPT 3: its triangle, row by row, with Q^T f in QTF). With check set, also
// compares an analytic Jacobian with the residuals at a nearby point; the comparison only costs
// its one evaluation, its result is not used.
bool Run::Jacobian(bool check)
{
    const int one = 1, modeForm = 1, modeCompare = 2;
    double agreement = 0.0;
    if (iopt == 1) {
        DFDJC3(fcn, &m, &n, x, fvec, fjac, &ldfjac, &iflag, epsfcn, wa4, user);
        *nfev += n;
        return iflag >= 0;
    }
    if (iopt == 2) {
        if (!Call(2, x, fvec, fjac, ldfjac))
            return false;
        ++*njev;
        if (check) {
            DCKDER(&m, &n, x, fvec, fjac, &ldfjac, wa1, wa4, &modeForm, &agreement);
            if (!Call(1, wa1, wa4, fjac, ldfjac))
                return false;
            ++*nfev;
            for (int i = 0; i < m; ++i)
                DCKDER(&one, &n, x, fvec + i, fjac + i, &ldfjac, wa1, wa4 + i, &modeCompare,
                       &agreement);
        }
        return true;
    }

    for (int j = 0; j < n; ++j) {
        qtf[j] = 0.0;
        for (int i = 0; i < n; ++i)
            J(i, j) = 0.0;
    }
    TriangleBlockQR triangle(n, fjac, ldfjac, qtf);
    for (int row = 1; row <= m; ++row) {
        double* w = triangle.NextRow();
        if (!Call(3, x, fvec, w, row)) {
            triangle.Flush();
            return false;
        }
        if (check) {
            DCKDER(&one, &n, x, fvec + row - 1, w, &one, wa1, wa4 + row - 1, &modeForm,
                   &agreement);
            if (row == 1) {
                if (!Call(1, wa1, wa4, fjac, ldfjac)) {
                    triangle.Flush();
                    return false;
                }
                ++*nfev;
            }
            DCKDER(&one, &n, x, fvec + row - 1, w, &one, wa1, wa4 + row - 1, &modeCompare,
                   &agreement);
        }
        triangle.Add(fvec[row - 1]); // a copy: FVEC must keep the residuals
    }
    triangle.Flush();
    ++*njev;
    return true;
}

// Leaves R in the upper triangle of FJAC, the permutation in IPVT, Q^T f in QTF and the column
// norms of the Jacobian in WA2.
void Run::Factorise()
{
    const int pivot = 1;
    if (iopt != 3) {
        DQRFAC(&m, &n, fjac, &ldfjac, &pivot, ipvt, &n, wa1, wa2, wa3);
        std::copy(fvec, fvec + m, wa4);
        ApplyHouseholderTranspose(&m, &n, fjac, &ldfjac, wa4);
        for (int j = 0; j < n; ++j) {
            J(j, j) = wa1[j];
            qtf[j] = wa4[j];
        }
        return;
    }
    // The row updates gave a triangle already; only a zero on its diagonal calls for pivoting.
    bool singular = false;
    for (int j = 0; j < n; ++j) {
        if (J(j, j) == 0.0)
            singular = true;
        ipvt[j] = j + 1;
        const int rows = j + 1;
        wa2[j] = DENORM(&rows, &J(0, j));
    }
    if (singular) {
        DQRFAC(&n, &n, fjac, &ldfjac, &pivot, ipvt, &n, wa1, wa2, wa3);
        ApplyHouseholderTranspose(&n, &n, fjac, &ldfjac, qtf);
        for (int j = 0; j < n; ++j)
            J(j, j) = wa1[j];
    }
}

int Run::Iterate()
{
    if (!Call(1, x, fvec, fjac, ldfjac))
        return 0;
    *nfev = 1;
    double fnorm = DENORM(&m, fvec);
    double par = 0.0, delta = 0.0, xnorm = 0.0;
    int iter = 1;

    for (;;) {
        if (nprint > 0 && (iter - 1) % nprint == 0 && !Call(0, x, fvec, fjac, ldfjac))
            return 0;
        if (!Jacobian(iter == 1))
            return 0;
        Factorise();

        if (iter == 1) {
            if (mode != 2)
                for (int j = 0; j < n; ++j)
                    diag[j] = (wa2[j] != 0.0) ? wa2[j] : 1.0;
            for (int j = 0; j < n; ++j)
                wa3[j] = diag[j] * x[j];
            xnorm = DENORM(&n, wa3);
            delta = factor * xnorm;
            if (delta == 0.0)
                delta = factor;
        }

        // Largest cosine between f and a column of the Jacobian.
        double gnorm = 0.0;
        if (fnorm != 0.0) {
            for (int j = 0; j < n; ++j) {
                const int l = ipvt[j] - 1;
                if (wa2[l] == 0.0)
                    continue;
                double sum = 0.0;
                for (int i = 0; i <= j; ++i)
                    sum += J(i, j) * (qtf[i] / fnorm);
                gnorm = std::max(gnorm, std::fabs(sum / wa2[l]));
            }
        }
        if (gnorm <= gtol)
            return 4;

        if (mode != 2)
            for (int j = 0; j < n; ++j)
                diag[j] = std::max(diag[j], wa2[j]);

        for (;;) {
            DMPAR(&n, fjac, &ldfjac, ipvt, diag, qtf, &delta, &par, wa1, wa2, wa3, wa4);
            for (int j = 0; j < n; ++j) {
                wa1[j] = -wa1[j];
                wa2[j] = x[j] + wa1[j];
                wa3[j] = diag[j] * wa1[j];
            }
            const double pnorm = DENORM(&n, wa3);
            if (iter == 1)
                delta = std::min(delta, pnorm);

            if (!Call(1, wa2, wa4, fjac, ldfjac))
                return 0;
            ++*nfev;
            const double fnorm1 = DENORM(&m, wa4);

            // Actual and predicted relative reductions of the sum of squares.
            double actred = -1.0;
            if (0.1 * fnorm1 < fnorm) {
                const double q = fnorm1 / fnorm;
                actred = 1.0 - q * q;
            }
            for (int j = 0; j < n; ++j) {
                wa3[j] = 0.0;
                const double step = wa1[ipvt[j] - 1];
                for (int i = 0; i <= j; ++i)
                    wa3[i] += J(i, j) * step;
            }
            const double temp1 = DENORM(&n, wa3) / fnorm;
            const double temp2 = std::sqrt(par) * pnorm / fnorm;
            const double prered = temp1 * temp1 + temp2 * temp2 / 0.5;
            const double dirder = -(temp1 * temp1 + temp2 * temp2);
            const double ratio = (prered != 0.0) ? actred / prered : 0.0;

            if (ratio <= kShrinkRatio) {
                double t = (actred >= 0.0) ? 0.5 : 0.5 * dirder / (dirder + 0.5 * actred);
                if (0.1 * fnorm1 >= fnorm || t < 0.1)
                    t = 0.1;
                delta = t * std::min(delta, pnorm / 0.1);
                par /= t;
            } else if (par == 0.0 || ratio >= kExpandRatio) {
                delta = pnorm / 0.5;
                par *= 0.5;
            }

            if (ratio >= kAcceptRatio) {
                for (int j = 0; j < n; ++j) {
                    x[j] = wa2[j];
                    wa2[j] = diag[j] * x[j];
                }
                std::copy(wa4, wa4 + m, fvec);
                xnorm = DENORM(&n, wa2);
                fnorm = fnorm1;
                ++iter;
            }

            const bool reduced = std::fabs(actred) <= ftol && prered <= ftol && 0.5 * ratio <= 1.0;
            int info = 0;
            if (reduced)
                info = 1;
            if (delta <= xtol * xnorm)
                info = 2;
            if (reduced && info == 2)
                info = 3;
            if (info != 0)
                return info;

            if (*nfev >= *maxfev)
                info = 5;
            if (std::fabs(actred) <= epsmch && prered <= epsmch && 0.5 * ratio <= 1.0)
                info = 6;
            if (delta <= epsmch * xnorm)
                info = 7;
            if (gnorm <= epsmch)
                info = 8;
            if (info != 0)
                return info;

            if (ratio >= kAcceptRatio)
                break;
        }
    }
}

void ReportOutcome(int info)
{
    const char* text = nullptr;
    int nerr = 1;
    if (info < 0) {
        text = "EXECUTION TERMINATED BECAUSE USER SET IFLAG NEGATIVE.";
    } else if (info == 0) {
        text = "INVALID INPUT PARAMETER.";
        nerr = 2;
    } else if (info == 4) {
        text = "THIRD CONVERGENCE CONDITION, CHECK RESULTS BEFORE ACCEPTING.";
    } else if (info == 5) {
        text = "TOO MANY FUNCTION EVALUATIONS.";
        nerr = 9;
    } else if (info >= 6 && info <= 8) {
        text = "TOLERANCES TOO SMALL, NO FURTHER IMPROVEMENT POSSIBLE.";
        nerr = 3;
    }
    if (text == nullptr)
        return;
    const int level = 1;
    XERMSG("SLATEC", "DNLS1", text, &nerr, &level, 6, 5,
           static_cast<int>(std::char_traits<char>::length(text)));
}

} // namespace

int DNLS1(DNLS1Fcn FCN, const int* IOPT, const int* M, const int* N, double* X, double* FVEC,
          double* FJAC, const int* LDFJAC, const double* FTOL, const double* XTOL,
          const double* GTOL, const int* MAXFEV, const double* EPSFCN, double* DIAG,
          const int* MODE, const double* FACTOR, const int* NPRINT, int* INFO, int* NFEV,
          int* NJEV, int* IPVT, double* QTF, double* WA1, double* WA2, double* WA3, double* WA4,
          void* user)
{
    const int four = 4;
    Run run{FCN,  user, *IOPT, *M,    *N,   *LDFJAC, *MODE, *NPRINT, *FTOL, *XTOL, *GTOL,
            *FACTOR, D1MACH(&four), EPSFCN, MAXFEV, X, FVEC, FJAC, DIAG, QTF, WA1, WA2, WA3, WA4,
            IPVT, NFEV, NJEV};
    *INFO = 0;
    *NFEV = 0;
    *NJEV = 0;
    if (!run.InputIsProper()) {
        ReportOutcome(0);
        return 0;
    }

    int info = run.Iterate();
    if (run.iflag < 0)
        info = run.iflag;
    *INFO = info;
    if (run.nprint > 0) {
        run.iflag = 0;
        run.Call(0, X, FVEC, FJAC, run.ldfjac);
    }
    ReportOutcome(info);
    return 0;
}
