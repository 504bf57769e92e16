#pragma once
// The single timer service: one registration (an object, the name of one of
// its events, an interval in seconds and a style) that its timing object's
// ticks fire, at once (style 0) or queued (any other style). A disabled
// service fires nothing; with auto-disable on it counts as disabled while it
// fires. Events are the object's methods without arguments (slots, signals,
// invokables), named case-insensitively. Results: 1 done, 0 nothing to act
// on, -1 refused (nothing changed).
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace core {

class n_tmg;

class n_cst_tmgsingle : public QObject {
    Q_OBJECT
public:
    static constexpr qint16 triggerevent = 0;
    static constexpr qint16 postevent = 1;

    explicit n_cst_tmgsingle(QObject *parent = nullptr);

    virtual int pfc_timer();
    virtual int of_getcount() const;
    virtual bool of_isdisabled() const;
    virtual int of_setdisabled(std::optional<bool> ab_switch);
    virtual bool of_isregistered(QObject *apo_object) const;
    virtual bool of_isregistered(QObject *apo_object, const QString &as_eventname) const;
    virtual int of_unregister();
    virtual int of_setrequestor(n_tmg *atmg_requestor);
    virtual int of_register(QObject *apo_object, const QString &as_eventname, std::optional<float> ar_interval);
    virtual std::optional<float> of_getinterval() const;
    virtual int of_register(QObject *apo_object, const QString &as_eventname, std::optional<float> ar_interval,
                            std::optional<qint16> ai_style);
    virtual int of_getregistered(QObject *&apo_registered, QString &as_eventname, std::optional<float> &ar_interval,
                                 std::optional<qint16> &ai_style) const;
    virtual int of_setautodisable(std::optional<bool> ab_switch);
    virtual bool of_isautodisable() const;

    // Fires the event `name` of `object` at once or queued; false when the
    // object has no such event.
    static bool fireEvent(QObject *object, const QString &name, bool queued);

private:
    int registerChecked(QObject *object, const QString &name, std::optional<float> interval,
                        std::optional<std::optional<qint16>> style);

    QPointer<QObject> ipo_notifyobject;
    QString is_notifyevent;
    std::optional<qint16> ii_notifystyle = triggerevent;
    bool ib_autodisable = true;
    bool ib_disabled = false;
    std::optional<float> ir_interval = 0.0f;
    QPointer<n_tmg> itmg_requestor;
};

} // namespace core

using core::n_cst_tmgsingle;
