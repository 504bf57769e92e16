/*
 * Passes the ticks of a repeating QTimer to an optional single service. of_setsingle creates and
 * destroys that service, and the destructor destroys it too, so it does not outlive this object.
 */
#include "core/services/n_tmg.h"

#include "core/services/n_cst_tmgsingle.h"

#include <cmath>

namespace core {

n_tmg::n_tmg(QObject *parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &n_tmg::timer);
}

n_tmg::~n_tmg()
{
    of_setsingle(false);
}

void n_tmg::start(std::optional<double> seconds)
{
    ++m_starts;
    m_interval = seconds;
    if (!seconds) {
        // Without an interval the timing object does not tick.
        m_timer.stop();
        return;
    }
    // QTimer counts in milliseconds: 1.5 seconds become 1500.
    m_timer.start(int(std::lround(*seconds * 1000.0)));
}

void n_tmg::stop()
{
    ++m_stops;
    m_timer.stop();
}

int n_tmg::of_setsingle(std::optional<bool> ab_switch)
{
    if (!ab_switch)
        return -1;
    if (*ab_switch) {
        if (inv_single)
            return 0;
        inv_single = new n_cst_tmgsingle;
        inv_single->of_setrequestor(this);
        return 1;
    }
    if (!inv_single)
        return 0;
    // Deletion clears the QPointer by itself, so a later true creates a new service.
    delete inv_single.data();
    return 1;
}

void n_tmg::timer()
{
    if (inv_single)
        inv_single->pfc_timer();
}

} // namespace core
