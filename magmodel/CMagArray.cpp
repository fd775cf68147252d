/*
 * Stores the points of a multichannel survey line as parallel per-point columns plus one time per
 * record. It exposes a window of records through the point-series and data-set interfaces.
 * AddRecord appends the points and updates the extents and centre over all points. SelectWindow
 * narrows the accessors to a range of records and takes the window medians of Z and ALT. Every
 * window-relative index goes through PointAt, so out-of-window indexes give 0.0 or failure.
 * NextPoint walks the window with a cursor that RewindPoints and SelectWindow reset.
 */
#include "CMagArray.h"

#include <new>

#include "CMagProfile.h"
#include "Median.h"
#include "NumberText.h"
#include "SmoothingSpline.h"
#include "SurveyTime.h"

CMagArray::CMagArray()
{
    // Both the linear and nonlinear derivative kinds are set to DerivNumeric.
    SetLinearDerivativeKind(DerivNumeric);
    SetNonlinearDerivativeKind(DerivNumeric);
}

CMagArray::~CMagArray() { Clear(); }

void CMagArray::Clear()
{
    // Clear leaves m_timeOrigin and m_hasArrays as they were.
    for (std::vector<double>* column : {&m_x, &m_y, &m_z, &m_alt, &m_value, &m_computed,
                                        &m_recordTime})
        column->clear();
    m_cursor = 0;
    m_xmin = m_xmax = m_ymin = m_ymax = m_zmin = m_zmax = 0.0;
    m_cx = m_cy = m_cz = 0.0;
    m_nch = 0;
    m_firstRecord = m_endRecord = m_firstPoint = m_endPoint = 0;
    m_medianZ = m_medianAlt = 0.0;
}

void CMagArray::Reset(const char* name)
{
    Clear();
    SetObjectName(name);
}

void CMagArray::AddRecord(const double* X, const double* Y, double time, const double* T,
                          const double* Z, const double* ALT)
{
    for (int c = 0; c < m_nch; ++c) {
        // The first point ever added seeds all six extents. Later points only widen them, so the
        // bounds cover every record, not just the window.
        if (m_x.empty()) {
            m_xmin = m_xmax = X[c];
            m_ymin = m_ymax = Y[c];
            m_zmin = m_zmax = Z[c];
        } else {
            if (X[c] < m_xmin) m_xmin = X[c];
            if (X[c] > m_xmax) m_xmax = X[c];
            if (Y[c] < m_ymin) m_ymin = Y[c];
            if (Y[c] > m_ymax) m_ymax = Y[c];
            if (Z[c] < m_zmin) m_zmin = Z[c];
            if (Z[c] > m_zmax) m_zmax = Z[c];
        }
        m_x.push_back(X[c]);
        m_y.push_back(Y[c]);
        m_z.push_back(Z[c]);
        m_alt.push_back(ALT[c]);
        m_value.push_back(T[c]);
        m_computed.push_back(0.0);
    }
    // The centre is the midpoint of the bounding box. For example, x spanning 10..30 gives cx 20.
    m_cx = (m_xmin + m_xmax) * 0.5;
    m_cy = (m_ymin + m_ymax) * 0.5;
    m_cz = (m_zmin + m_zmax) * 0.5;
    // The time is still appended when m_nch is 0, so the record count can grow without any points
    // being added.
    m_recordTime.push_back(time - m_timeOrigin);
    // The window end moves to the new last record. The window start keeps its record, and its
    // point index is recomputed in case the channel count has changed.
    m_endRecord = GetRecordCount();
    m_endPoint = m_endRecord * m_nch;
    m_firstPoint = m_firstRecord * m_nch;
}

bool CMagArray::WindowMedian(const std::vector<double>& column, double* median) const
{
    const int n = m_endPoint - m_firstPoint;
    if (n < 1) return false;
    try {
        // The median is taken over a copy of the window slice, so Median never receives the stored
        // column.
        std::vector<double> scratch(column.begin() + m_firstPoint, column.begin() + m_endPoint);
        return Median(scratch.data(), n, median) == 1;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int CMagArray::SelectWindow(int first, int end)
{
    const int records = GetRecordCount();
    // End is clipped before validation. For example, with 10 records, SelectWindow(8, 20) selects
    // records 8 and 9.
    if (end > records) end = records;
    if (records == 0 || first < 0 || first >= records || end <= first) return -1;
    m_firstRecord = first;
    m_endRecord = end;
    m_firstPoint = first * m_nch;
    m_endPoint = end * m_nch;
    m_cursor = 0;
    // The results are ignored: when a median cannot be taken, the previous median is kept.
    WindowMedian(m_z, &m_medianZ);
    WindowMedian(m_alt, &m_medianAlt);
    return 1;
}

int CMagArray::GetMiddleMeans(double* X, double* Y, double* Z, double* ALT) const
{
    if (m_nch < 1 || m_endRecord <= m_firstRecord) return 0;
    // Integer midpoint. For example, records 2..6 (end 7) give middle record 4.
    const int middle = (m_firstRecord + m_endRecord) / 2;
    double sx = 0.0, sy = 0.0, sz = 0.0, sa = 0.0;
    for (int c = 0; c < m_nch; ++c) {
        const int p = middle * m_nch + c;
        sx += m_x[p];
        sy += m_y[p];
        sz += m_z[p];
        sa += m_alt[p];
    }
    if (X) *X = sx / m_nch;
    if (Y) *Y = sy / m_nch;
    if (Z) *Z = sz / m_nch;
    if (ALT) *ALT = sa / m_nch;
    return 1;
}

double CMagArray::GetNearestTime(double x, double y) const
{
    int best = -1;
    double bestDistance = 0.0;
    for (int p = m_firstPoint; p < m_endPoint; ++p) {
        const double dx = m_x[p] - x, dy = m_y[p] - y;
        const double distance = dx * dx + dy * dy;
        // Squared plan distance avoids a square root. The strict comparison keeps the earliest
        // point among equally near ones. Dividing best by m_nch gives its record.
        if (best < 0 || distance < bestDistance) {
            best = p;
            bestDistance = distance;
        }
    }
    return best < 0 ? 0.0 : m_recordTime[best / m_nch];
}

int CMagArray::SetChannelComputed(const double* values, int channel, int alsoObserved)
{
    if (values == nullptr || channel < 0 || channel >= m_nch) return 0;
    int k = 0;
    // values is read from index 0, one entry per window record, so it must hold endRecord -
    // firstRecord entries.
    for (int r = m_firstRecord; r < m_endRecord; ++r, ++k) {
        const int p = r * m_nch + channel;
        m_computed[p] = values[k];
        if (alsoObserved) m_value[p] = values[k];
    }
    return 1;
}

int CMagArray::SmoothDepth(double w)
{
    if (!(w > 0.0)) return -1;
    const int n = GetRecordCount();
    // The spline needs three knots; one or two depths have no curvature to smooth away.
    if (n < 3 || m_nch < 1) return 0;
    try {
        std::vector<double> x(n), y(n), a(n);
        // Record indexes 0..n-1 serve as the spline abscissa, and each channel's depths are read
        // with stride m_nch.
        for (int j = 0; j < n; ++j) x[j] = j;
        for (int c = 0; c < m_nch; ++c) {
            for (int j = 0; j < n; ++j) y[j] = m_z[j * m_nch + c];
            // A failing spline returns -1 after any earlier channels have already been replaced by
            // their smoothed depths.
            if (SmoothingSpline(n, x.data(), y.data(), w, nullptr, nullptr, nullptr, a.data()) != 0)
                return -1;
            for (int j = 0; j < n; ++j) m_z[j * m_nch + c] = a[j];
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

int CMagArray::PointAt(int i) const
{
    if (i < 0 || i >= m_endPoint - m_firstPoint) return -1;
    return m_firstPoint + i;
}

int CMagArray::GetCount() const { return m_endPoint - m_firstPoint; }

bool CMagArray::GetChannelColumns(int channel, CMagData::Columns* columns) const
{
    if (channel < 0 || channel >= m_nch || m_endPoint <= m_firstPoint) return false;
    // For example, with nch 3, window records 2..4 and channel 1: firstPoint is 6, at is 7, count
    // is 3, and the entries read are 7, 10 and 13.
    const std::size_t at = static_cast<std::size_t>(m_firstPoint) + channel;
    columns->x = m_x.data() + at;
    columns->y = m_y.data() + at;
    columns->z = m_z.data() + at;
    columns->value = m_value.data() + at;
    columns->count = (m_endPoint - m_firstPoint) / m_nch;
    columns->stride = m_nch;
    return true;
}

double CMagArray::GetX(int i) const
{
    const int p = PointAt(i);
    return p < 0 ? 0.0 : m_x[p];
}

double CMagArray::GetY(int i) const
{
    const int p = PointAt(i);
    return p < 0 ? 0.0 : m_y[p];
}

double CMagArray::GetTimeOffset(int i) const
{
    const int p = PointAt(i);
    // Dividing the array index by m_nch gives the point's record.
    return p < 0 ? 0.0 : m_recordTime[p / m_nch];
}

double CMagArray::GetValue(int i) const
{
    const int p = PointAt(i);
    return p < 0 ? 0.0 : m_value[p];
}

double CMagArray::GetZ(int i) const
{
    const int p = PointAt(i);
    return p < 0 ? 0.0 : m_z[p];
}

double CMagArray::GetAltitude(int i) const
{
    const int p = PointAt(i);
    return p < 0 ? 0.0 : m_alt[p];
}

double CMagArray::GetComputedValue(int i) const
{
    const int p = PointAt(i);
    return p < 0 ? 0.0 : m_computed[p];
}

void CMagArray::Print(FILE* f)
{
    CMagObject::Print(f);
    // The three shift lines are printed only when the nonlinear arrays exist, using nonlinear
    // parameters 0..2 as the X, Y and Z shifts.
    if (!m_hasArrays) return;
    const char* labels[3] = {"X-shift", "Y-shift", "Z-shift"};
    for (int k = 0; k < 3; ++k) {
        if (NonlinearFixed(k))
            PrintText(f, "%s = %lg FIXED\n", labels[k], NonlinearValue(k));
        else
            PrintText(f, "%s = %lg +/- %lg\n", labels[k], NonlinearValue(k), NonlinearError(k));
    }
}

int CMagArray::GetCentre(double* x, double* y, double* z) const
{
    // The centre is taken over all points ever added, not the window. The function always returns
    // 1.
    if (x) *x = m_cx;
    if (y) *y = m_cy;
    if (z) *z = m_cz;
    return 1;
}

int CMagArray::RewindPoints()
{
    m_cursor = 0;
    return 1;
}

bool CMagArray::FillPoint(int i, double* x, double* y, double* z, double* value, double* context,
                          int contextSize)
{
    const int p = PointAt(i);
    if (p < 0) return false;
    if (x) *x = m_x[p];
    if (y) *y = m_y[p];
    if (z) *z = m_z[p];
    if (value) *value = m_value[p];
    // The context is filled with the nonlinear values for every point in the window, whatever the
    // index.
    GetAllNonlinearValues(context, contextSize);
    return true;
}

int CMagArray::NextPoint(double* x, double* y, double* z, double* value, int* index,
                         double* context, int contextSize, int)
{
    // The cursor advances only on success, so after the last window point every call returns 0
    // until a rewind or a new window.
    if (!FillPoint(m_cursor, x, y, z, value, context, contextSize)) return 0;
    if (index) *index = m_cursor;
    ++m_cursor;
    return 1;
}

int CMagArray::GetPoint(int index, double* x, double* y, double* z, double* value,
                        double* context, int contextSize, int)
{
    return FillPoint(index, x, y, z, value, context, contextSize) ? 1 : 0;
}

int CMagArray::GetPointCount() const { return GetCount(); }

int CMagArray::SetComputedValues(const double* values, int alsoObserved)
{
    if (values == nullptr) return 0;
    // values is indexed from 0 over the window points and must hold GetCount() entries.
    for (int p = m_firstPoint, k = 0; p < m_endPoint; ++p, ++k) {
        m_computed[p] = values[k];
        if (alsoObserved) m_value[p] = values[k];
    }
    return 1;
}

int CMagArray::HasPoints() const { return GetCount() > 0 ? 1 : 0; }

int CMagArray::GetPosition(int index, double* x, double* y, double* z)
{
    return GetPoint(index, x, y, z, nullptr, nullptr, 0, 0);
}

int CMagArray::GetBounds(double* xmin, double* xmax, double* ymin, double* ymax, double* zmin,
                         double* zmax) const
{
    if (xmin) *xmin = m_xmin;
    if (xmax) *xmax = m_xmax;
    if (ymin) *ymin = m_ymin;
    if (ymax) *ymax = m_ymax;
    if (zmin) *zmin = m_zmin;
    if (zmax) *zmax = m_zmax;
    return 1;
}

void CMagArray::WriteTable(FILE* f)
{
    const bool withComputed = GetCount() > 0;
    for (int c = 1; c <= m_nch; ++c) {
        if (withComputed)
            PrintText(f, "X%d   Y%d  Z%d  ALT%d  T%d Tsynt%d ", c, c, c, c, c, c);
        else
            PrintText(f, "X%d   Y%d  Z%d  ALT%d  T%d ", c, c, c, c, c);
    }
    PrintText(f, "DATE TIME LINE\n");
    // The array's own shifts, never fitted.
    double shift[3] = {0.0, 0.0, 0.0};
    // The depth shift is added to Z and subtracted from ALT, since a deeper sensor is nearer the
    // sea bottom.
    for (int k = 0; k < 3 && m_hasArrays; ++k) shift[k] = NonlinearValue(k);
    std::string date, time, rows;
    for (int r = m_firstRecord; r < m_endRecord; ++r) {
        SecondsToText(&date, &time, m_recordTime[r]);
        for (int c = 0; c < m_nch; ++c) {
            // "%lf  %lf  %lf  %lf  %lf ", then " %lf " with the computed value.
            const int p = r * m_nch + c;
            const double cells[5] = {m_x[p] + shift[0], m_y[p] + shift[1], m_z[p] + shift[2],
                                     m_alt[p] - shift[2], m_value[p]};
            for (int k = 0; k < 5; ++k) {
                AppendFixed(rows, cells[k], 6);
                rows += k < 4 ? "  " : " ";
            }
            if (withComputed) {
                rows += ' ';
                AppendFixed(rows, m_computed[p], 6);
                rows += ' ';
            }
        }
        rows += date;
        rows += ' ';
        rows += time;
        rows += ' ';
        rows += m_objectName;
        rows += '\n';
        // The accumulated rows are passed to CMagProfile::WriteRows after every record, and once
        // more with true after the last record.
        CMagProfile::WriteRows(f, rows, false);
    }
    CMagProfile::WriteRows(f, rows, true);
}
