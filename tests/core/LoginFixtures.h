#pragma once
// Helpers of the start-up, login and frame tests: a settings store of the
// test's own and a clean application state.
#include "core/AppState.h"
#include "core/controls/uo_picbutton.h"
#include "platform/AppClock.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace testsupport {

// Presses a picture button and runs its clicked handler, which the button
// posts.
inline void press(core::uo_picbutton *button)
{
    button->click();
    QCoreApplication::sendPostedEvents();
}

// Points the settings store at an empty file for its lifetime and resets the
// application state; restores the previous store afterwards.
class ScratchSettings {
public:
    ScratchSettings() : m_previous(platform::Settings::fileName())
    {
        platform::Settings::useFile(m_dir.filePath(QStringLiteral("kh.ini")));
        core::app().reset();
        platform::AppClock::reset();
    }
    ~ScratchSettings()
    {
        platform::Settings::useFile(m_previous);
        core::app().reset();
        platform::AppClock::reset();
    }
    ScratchSettings(const ScratchSettings &) = delete;
    ScratchSettings &operator=(const ScratchSettings &) = delete;

    QString path() const { return m_dir.filePath(QStringLiteral("kh.ini")); }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

} // namespace testsupport
