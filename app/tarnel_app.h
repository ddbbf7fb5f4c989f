#pragma once
// The application object. Start-up makes the program's folder the current
// folder, reads or creates the settings file (there on a portable copy, in
// the user's configuration folder on an installed one) and runs the main window
// modally; that run is the program's main loop, and when it ends so does the
// program. A source named on the command line (a disc image, a drive, a
// DVD-Video folder) opens the Open dialog on it once the window is up.

#include "app/settings_file.h"

#include <functional>
#include <string>

class CRipJob;

// The process-wide job the main window and its dialogs work on.
CRipJob& TheRipJob();

class CTarnelApp {
public:
    // The program's own folder and the optical-drive probe of the platform.
    CTarnelApp();
    // Start-up with another folder and probe in their place.
    CTarnelApp(std::function<std::string()> programDir, settings_file::Probe probe);

    // Runs the whole program; returns false once the main window has closed.
    bool InitInstance();

    std::string m_strDrive;        // configured drive root; empty until a matching line is read
    std::string m_strLine;         // the last line read, or the text written on creation
    std::string m_strSettingsPath; // the settings file start-up used
    std::string m_strSource;       // a source named on the command line; empty for none
    std::string m_strStatePath;    // the state file start-up used

private:
    std::function<std::string()> m_programDir;
    settings_file::Probe m_probe;
};
