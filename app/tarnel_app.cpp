#include "app/tarnel_app.h"

#include "catalogue/desktop_memory.h"
#include "platform/current_folder.h"
#include "platform/file_layer.h"
#include "platform/mount_table.h"
#include "platform/program_dir.h"
#include "rip/rip_job.h"
#include "ui/tarnel_dlg.h"
#include "ui/user_folders.h"

#include <QString>
#include <QTimer>
#include <utility>

CRipJob& TheRipJob() {
    static CRipJob job;
    return job;
}

CTarnelApp::CTarnelApp()
    : CTarnelApp(program_dir::ExecutableDir, mount_table::FirstOpticalRootOrDefault) {}

CTarnelApp::CTarnelApp(std::function<std::string()> programDir, settings_file::Probe probe)
    : m_programDir(std::move(programDir)), m_probe(std::move(probe)) {}

bool CTarnelApp::InitInstance() {
    // When the folder cannot be entered, the settings file is looked for in
    // whatever folder is current.
    const std::string dir = m_programDir();
    if (!dir.empty())
        current_folder::Enter(dir);

    // An installed copy cannot write its own folder: its settings live in the
    // user's configuration folder instead.
    m_strSettingsPath = user_folders::IsPortable(dir) ? std::string(settings_file::kPath)
                                                      : user_folders::InstalledSettingsPath();
    settings_file::ReadOrCreate(m_strSettingsPath, m_probe, m_strDrive, m_strLine,
                                &TheRipJob().m_run.m_bSingleSectors, &TheRipJob().m_run.m_nRetries);

    m_strStatePath = user_folders::StatePath(dir);
    DesktopMemory memory(FileLayer::System(), m_strStatePath);
    {
        CTarnelDlg dlg(TheRipJob(), nullptr, &memory);
        if (!m_strSource.empty()) {
            const QString source = QString::fromStdString(m_strSource);
            QTimer::singleShot(0, &dlg, [&dlg, source] { dlg.OpenSource(source); });
        }
        dlg.exec();
    }
    return false;
}
