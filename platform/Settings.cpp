#include "platform/Settings.h"

#include "platform/Paths.h"

#include <QFile>
#include <QSettings>
#include <QStringDecoder>

namespace platform {

namespace {
// No settings file of the client comes near this size.
constexpr qint64 MaxFile = 1 << 20;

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

bool Settings::readable()
{
    QSettings &s = store();
    if (s.status() != QSettings::NoError)
        return false;
    // The store reads any bytes as some settings, or none: a file of the
    // store is text, UTF-8 without NUL characters.
    QFile file(s.fileName());
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(MaxFile + 1);
    if (bytes.size() > MaxFile || bytes.contains('\0'))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    return !utf8.hasError();
}

QString Settings::fileName()
{
    return store().fileName();
}

} // namespace platform
