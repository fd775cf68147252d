/*
 * Forwards every per-point query of a channel view to its array at index i * nch + channel, so the
 * view stores no points of its own. Times, drift and direction fitting are answered with
 * constants, while centre, bounds and columns come from the whole array. Until Bind succeeds, the
 * position and value getters return 0.0 and the count is 0.
 */
#include "CMagArrayChannel.h"

#include "CMagArray.h"
#include "NumberText.h"

CMagArrayChannel::CMagArrayChannel() = default;

CMagArrayChannel::~CMagArrayChannel() = default;

void CMagArrayChannel::Bind(int channel, CMagArray* array)
{
    // An invalid call leaves any earlier binding, and its name, in place.
    if (array == nullptr || channel < 0 || channel >= array->GetChannelCount()) return;
    m_array = array;
    m_channel = channel;
    // The channel count is cached here; GetColumns refuses to answer if the array's count has
    // changed since.
    m_nch = array->GetChannelCount();
    SetObjectName(FormatText("channel#%d", channel).c_str());
}

int CMagArrayChannel::GetCount() const
{
    if (m_array == nullptr || m_nch < 1) return 0;
    // Integer division drops a trailing partial record: 10 window points over 3 channels give 3
    // points per channel.
    return m_array->GetCount() / m_nch;
}

double CMagArrayChannel::GetX(int i) const { return m_array ? m_array->GetX(ArrayIndex(i)) : 0.0; }
double CMagArrayChannel::GetY(int i) const { return m_array ? m_array->GetY(ArrayIndex(i)) : 0.0; }
double CMagArrayChannel::GetValue(int i) const
{
    return m_array ? m_array->GetValue(ArrayIndex(i)) : 0.0;
}
double CMagArrayChannel::GetZ(int i) const { return m_array ? m_array->GetZ(ArrayIndex(i)) : 0.0; }
double CMagArrayChannel::GetComputedValue(int i) const
{
    return m_array ? m_array->GetComputedValue(ArrayIndex(i)) : 0.0;
}

double CMagArrayChannel::GetTimeOffset(int) const { return 0.0; }
double CMagArrayChannel::GetTime(int) const { return m_timeOrigin; }
int CMagArrayChannel::ApplyDrift() { return 0; }

int CMagArrayChannel::GetCentre(double* x, double* y, double* z) const
{
    if (m_array) return m_array->GetCentre(x, y, z);
    return CMagProfile::GetCentre(x, y, z);
}

int CMagArrayChannel::GetBounds(double* xmin, double* xmax, double* ymin, double* ymax,
                                double* zmin, double* zmax) const
{
    if (m_array) return m_array->GetBounds(xmin, xmax, ymin, ymax, zmin, zmax);
    return CMagProfile::GetBounds(xmin, xmax, ymin, ymax, zmin, zmax);
}

int CMagArrayChannel::SetComputedValues(const double* values, int alsoObserved)
{
    if (m_array) m_array->SetChannelComputed(values, m_channel, alsoObserved);
    return 0;
}

int CMagArrayChannel::FitDirection() { return 0; }
bool CMagArrayChannel::GetColumns(Columns* columns, double* context, int contextSize)
{
    if (m_array == nullptr || m_nch < 1 || m_nch != m_array->GetChannelCount() ||
        !m_array->GetChannelColumns(m_channel, columns))
        return false;
    // The array's count is replaced by the view's, and the context carries the view's own shifts.
    columns->count = GetCount();
    GetAllNonlinearValues(context, contextSize);
    return true;
}
