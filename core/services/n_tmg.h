#pragma once
// A timing object: start(interval) fires timer() every interval seconds until
// stop(). In single mode it owns one timer service (n_cst_tmgsingle) that its
// ticks drive.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <optional>

namespace core {

class n_cst_tmgsingle;

class n_tmg : public QObject {
    Q_OBJECT
public:
    explicit n_tmg(QObject *parent = nullptr);
    ~n_tmg() override; // switches single mode off

    // The timing operations.
    void start(std::optional<double> seconds);
    void stop();
    bool isRunning() const { return m_timer.isActive(); }
    // The interval of the last start (null when started without one).
    std::optional<double> interval() const { return m_interval; }
    int startCount() const { return m_starts; }
    int stopCount() const { return m_stops; }

    // The service owned in single mode.
    QPointer<n_cst_tmgsingle> inv_single;

    // true: creates the service (1), or keeps a valid one (0); false: destroys
    // it (1) or finds none (0); null: -1. The timing object is not stopped.
    int of_setsingle(std::optional<bool> ab_switch);

public slots:
    // The tick: runs the service's pfc_timer when a service is there.
    virtual void timer();

private:
    QTimer m_timer;
    std::optional<double> m_interval;
    int m_starts = 0;
    int m_stops = 0;
};

} // namespace core

using core::n_tmg;
