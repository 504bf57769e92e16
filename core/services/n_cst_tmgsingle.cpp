/*
 * Notifies one registered object by calling a method of it by name. A timer must be supplied
 * through of_setrequestor() before of_register() can succeed; registering stores the target, event
 * name, interval and style and starts that timer. pfc_timer() then delivers one notification per
 * call, unless the service is disabled.
 */
#include "core/services/n_cst_tmgsingle.h"

#include "core/services/n_tmg.h"

#include <QMetaMethod>

namespace core {

n_cst_tmgsingle::n_cst_tmgsingle(QObject *parent) : QObject(parent) {}

bool n_cst_tmgsingle::fireEvent(QObject *object, const QString &name, bool queued)
{
    if (!object)
        return false;
    const QMetaObject *mo = object->metaObject();
    // Names are compared in lower case, and only methods known to Qt's meta-object system without
    // parameters qualify. Inherited methods come first in the index order, and the first match is
    // the one invoked.
    const QByteArray wanted = name.toLower().toUtf8();
    for (int i = 0; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.parameterCount() == 0 && m.name().toLower() == wanted)
            return m.invoke(object, queued ? Qt::QueuedConnection : Qt::DirectConnection);
    }
    return false;
}

int n_cst_tmgsingle::pfc_timer()
{
    if (of_isdisabled())
        return 0;
    // While a directly called event runs, a nested call of pfc_timer() returns 0 instead of firing
    // again. A queued event runs only after the switch has been reset.
    if (of_isautodisable())
        of_setdisabled(true);
    // A null style differs from triggerevent and is therefore queued. The result of the call is
    // not passed on: 1 is returned even when no method matched.
    if (ipo_notifyobject && !is_notifyevent.trimmed().isEmpty())
        fireEvent(ipo_notifyobject, is_notifyevent, ii_notifystyle != triggerevent);
    if (of_isautodisable())
        of_setdisabled(false);
    return 1;
}

int n_cst_tmgsingle::of_getcount() const
{
    return ipo_notifyobject ? 1 : 0;
}

bool n_cst_tmgsingle::of_isdisabled() const
{
    return ib_disabled;
}

int n_cst_tmgsingle::of_setdisabled(std::optional<bool> ab_switch)
{
    if (!ab_switch)
        return -1;
    ib_disabled = *ab_switch;
    return 1;
}

bool n_cst_tmgsingle::of_isregistered(QObject *apo_object) const
{
    return apo_object && ipo_notifyobject && apo_object == ipo_notifyobject.data();
}

bool n_cst_tmgsingle::of_isregistered(QObject *apo_object, const QString &as_eventname) const
{
    if (as_eventname.isNull() || !of_isregistered(apo_object))
        return false;
    const QString name = as_eventname.trimmed().toLower();
    // The stored name was trimmed and lowered at registration, so only the argument needs the same
    // treatment.
    return !name.isEmpty() && is_notifyevent == name;
}

int n_cst_tmgsingle::of_unregister()
{
    if (!itmg_requestor)
        return -1;
    if (!ipo_notifyobject)
        return 0;
    ipo_notifyobject = nullptr;
    is_notifyevent.clear();
    ir_interval = 0.0f;
    itmg_requestor->stop();
    return 1;
}

int n_cst_tmgsingle::of_setrequestor(n_tmg *atmg_requestor)
{
    if (!atmg_requestor)
        return -1;
    itmg_requestor = atmg_requestor;
    return 1;
}

// The outer optional of the style tells whether one was given at all; the inner one is its value,
// which may be null. Without a style the previous one stays in force.
int n_cst_tmgsingle::registerChecked(QObject *object, const QString &name, std::optional<float> interval,
                                     std::optional<std::optional<qint16>> style)
{
    if (!object)
        return -1;
    // A null name is stored as an empty text, so the timer runs but pfc_timer() fires nothing.
    if (!name.isNull() && name.trimmed().isEmpty())
        return -1; // a blank name is refused, a null one passes
    if (style && style->has_value() && **style != triggerevent && **style != postevent)
        return -1;
    if (!itmg_requestor)
        return -1;
    // Every check comes before this point, so a refused call leaves the current registration and
    // its timer as they were.
    itmg_requestor->stop();
    // Limits the interval to 0.055 to 65: 0.01 becomes 0.055 and 100 becomes 65. A null interval
    // is kept and handed to the timer as null.
    if (interval) {
        if (*interval < 0.055f)
            interval = 0.055f;
        else if (*interval > 65.0f)
            interval = 65.0f;
    }
    ipo_notifyobject = object;
    is_notifyevent = name.toLower().trimmed();
    ir_interval = interval;
    if (style)
        ii_notifystyle = *style;
    itmg_requestor->start(ir_interval ? std::optional<double>(double(*ir_interval)) : std::nullopt);
    return 1;
}

int n_cst_tmgsingle::of_register(QObject *apo_object, const QString &as_eventname, std::optional<float> ar_interval)
{
    return registerChecked(apo_object, as_eventname, ar_interval, std::nullopt);
}

int n_cst_tmgsingle::of_register(QObject *apo_object, const QString &as_eventname, std::optional<float> ar_interval,
                                 std::optional<qint16> ai_style)
{
    return registerChecked(apo_object, as_eventname, ar_interval, std::optional<std::optional<qint16>>(ai_style));
}

std::optional<float> n_cst_tmgsingle::of_getinterval() const
{
    return ir_interval;
}

int n_cst_tmgsingle::of_getregistered(QObject *&apo_registered, QString &as_eventname,
                                      std::optional<float> &ar_interval, std::optional<qint16> &ai_style) const
{
    // With no target the outputs are still overwritten, so the caller never reads values left from
    // an earlier call.
    if (!ipo_notifyobject) {
        apo_registered = nullptr;
        as_eventname = QString();
        ar_interval = 0.0f;
        ai_style = qint16(0);
        return 0;
    }
    apo_registered = ipo_notifyobject;
    as_eventname = is_notifyevent;
    ar_interval = ir_interval;
    ai_style = ii_notifystyle;
    return 1;
}

int n_cst_tmgsingle::of_setautodisable(std::optional<bool> ab_switch)
{
    if (!ab_switch)
        return -1;
    ib_autodisable = *ab_switch;
    return 1;
}

bool n_cst_tmgsingle::of_isautodisable() const
{
    return ib_autodisable;
}

} // namespace core
