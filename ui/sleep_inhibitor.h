#pragma once
// Keeps the machine awake while a rip runs, from construction to
// destruction: the system's own call where it has one (Windows:
// platform/keep_awake), otherwise the desktop's screen saver interface
// (org.freedesktop.ScreenSaver, on the session bus) is asked to hold off idle
// sleep, or where there is none, logind (org.freedesktop.login1, on the
// system bus) holds an idle and sleep inhibitor lock. Without either it does
// nothing.

#include <QString>

class SleepInhibitor {
public:
    explicit SleepInhibitor(const QString& why);
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    // Which service holds the machine awake: "system", "screensaver",
    // "logind" or empty when none.
    const QString& Holder() const { return m_holder; }

private:
    QString m_holder;
    unsigned m_cookie = 0; // the screen saver's
    int m_fd = -1;         // logind's lock, held open
};
