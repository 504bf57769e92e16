#include "platform/Settings.h"

#include "platform/Paths.h"

#include <QSettings>

namespace platform {

namespace {
std::unique_ptr<QSettings> &instance()
{
    static std::unique_ptr<QSettings> s;
    return s;
}
} // namespace

QSettings &Settings::store()
{
    auto &s = instance();
    if (!s)
    {
        s = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("ruvo"),
                                        QStringLiteral("kh"));
        restrictToOwner(s->fileName()); // it holds the enciphered database account
    }
    return *s;
}

void Settings::useFile(const QString &path)
{
    auto &s = instance();
    if (path.isEmpty())
        s.reset();
    else {
        s = std::make_unique<QSettings>(path, QSettings::IniFormat);
        restrictToOwner(path);
    }
}

QVariant Settings::value(const QString &name, const QVariant &defaultValue)
{
    return store().value(name, defaultValue);
}

QString Settings::text(const QString &name, const QString &defaultValue)
{
    return store().value(name, defaultValue).toString();
}

bool Settings::setValue(const QString &name, const QVariant &value)
{
    auto &s = store();
    ensurePrivateFile(s.fileName()); // a new store is written into a file of the owner alone
    s.setValue(name, value);
    s.sync();
    return s.status() == QSettings::NoError;
}

bool Settings::contains(const QString &name)
{
    return store().contains(name);
}

void Settings::remove(const QString &name)
{
    store().remove(name);
    store().sync();
    restrictToOwner(store().fileName());
}

QString Settings::fileName()
{
    return store().fileName();
}

} // namespace platform
