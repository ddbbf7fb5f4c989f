#include "ui/rip_dlg.h"

#include "catalogue/rip_job.h"
#include "platform/program_dir.h"
#include "rip/rip_messages.h"
#include "rip/rip_worker.h"
#include "ui/app_message.h"
#include "ui/dialog_units.h"
#include "ui/folder_chooser.h"
#include "ui/report_view.h"
#include "ui/res/resource.h"
#include "ui/rip_progress_event.h"
#include "ui/user_folders.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

CRipDlg::CRipDlg(QWidget* parent)
    : QDialog(parent), m_nColWidth{30, 100, 40, 50, 50}, m_nColFormat{Qt::AlignLeft, Qt::AlignLeft,
                                                                      Qt::AlignLeft, Qt::AlignRight,
                                                                      Qt::AlignRight} {
    CreateControls();
    OnInitDialog();
}

CRipDlg::~CRipDlg() {
    // Normally the final message has been handled and the worker joined
    // long ago. A dialog destroyed in the middle of a rip (the program
    // ending) stops the worker and waits for it, so that nothing posts to a
    // dialog that is gone.
    CRipJob& job = TheRipJob();
    if (job.m_hNotifyWnd == this) {
        job.m_bKeepGoing = 0;
        job.JoinWorker();
        job.m_hNotifyWnd = nullptr;
    }
}

void CRipDlg::CreateControls() {
    setObjectName(QString::number(IDD_RIP_DIALOG));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Rip Dialog"));
    const DialogUnits du(font());
    setFixedSize(du.X(232), du.Y(198));

    // Created in tab order; the focus chain follows creation, and later
    // controls lie above the group box.
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    du.PlaceControl(ok, IDOK, 116, 180, 50, 14);
    connect(ok, &QPushButton::clicked, this, &CRipDlg::OnOK);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    du.PlaceControl(cancel, IDCANCEL, 170, 180, 50, 14);
    connect(cancel, &QPushButton::clicked, this, &CRipDlg::OnCancel);

    m_listQueue = new QTreeWidget(this);
    du.PlaceControl(m_listQueue, IDC_RIP_LIST, 4, 16, 222, 75);

    auto* properties = new QGroupBox(QStringLiteral("Properties:"), this);
    du.PlaceControl(properties, 0, 4, 94, 222, 83);
    // The frame's top line runs through the middle of the title, as the
    // layout expects: drawn above the frame, the title would push the line
    // down onto the folder box.
    properties->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); margin-top: 0.5em; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }"));

    auto* setting =
        new QLabel(QStringLiteral("Setting:Select a directory and press \"Go!\" to start."), this);
    du.PlaceControl(setting, 0, 4, 4, 219, 8);

    auto* save = new QLabel(QStringLiteral("Save:"), this);
    du.PlaceControl(save, 0, 10, 107, 21, 8);

    m_editOutDir = new QLineEdit(this);
    m_editOutDir->setReadOnly(true);
    du.PlaceControl(m_editOutDir, IDC_OUT_DIR, 34, 105, 163, 14);

    auto* browse = new QPushButton(QStringLiteral("&D"), this);
    du.PlaceControl(browse, IDC_BROWSE, 203, 105, 15, 14);
    connect(browse, &QPushButton::clicked, this, &CRipDlg::OnBrowse);

    auto* done = new QLabel(QStringLiteral("Done:"), this);
    du.PlaceControl(done, 0, 10, 142, 21, 8);

    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    du.PlaceControl(m_progress, IDC_PROGRESS, 34, 143, 163, 7);

    m_staticMegabytes = new QLabel(this);
    // Wider than the layout's 16 units, up to the dialog's edge: one cell of
    // a film reaches thousands of megabytes ("3000M").
    du.PlaceControl(m_staticMegabytes, IDC_MEGABYTES, 205, 143, 26, 8);

    m_btnGo = new QPushButton(QStringLiteral("Go!"), this);
    du.PlaceControl(m_btnGo, IDC_GO, 116, 157, 50, 14);
    connect(m_btnGo, &QPushButton::clicked, this, &CRipDlg::OnGo);

    m_btnStop = new QPushButton(QStringLiteral("Stop"), this);
    du.PlaceControl(m_btnStop, IDC_STOP, 170, 157, 50, 14);
    connect(m_btnStop, &QPushButton::clicked, this, &CRipDlg::OnStop);

    m_staticStatus = new QLabel(QStringLiteral("Static"), this);
    du.PlaceControl(m_staticStatus, IDC_STATUS, 10, 128, 188, 8);
}

void CRipDlg::OnInitDialog() {
    QList<report_view::Column> columns;
    for (int i = 0; i < 5; ++i)
        columns.push_back({GetColumnName(i), m_nColWidth[i], m_nColFormat[i]});
    report_view::SetUpColumns(m_listQueue, columns);
    FillQueueView();

    SetOutDir(user_folders::DefaultOutputDir(program_dir::ExecutableDir()));
    m_btnGo->setEnabled(true);
    m_btnStop->setEnabled(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_staticStatus->setText(QStringLiteral("waiting....."));
    m_staticMegabytes->setText(QStringLiteral("0M"));
    setWindowTitle(QStringLiteral("Rip DVD Program"));
}

QString CRipDlg::GetColumnName(int column) {
    switch (column) {
    case 0:
        return QStringLiteral("ID");
    case 1:
        return QStringLiteral("Program");
    case 2:
        return QStringLiteral("Size");
    case 3:
        return QStringLiteral("Other");
    case 4:
        return QStringLiteral("Time");
    default:
        return {};
    }
}

void CRipDlg::FillQueueView() {
    report_view::FillQueueRows(m_listQueue, "%d");
}

void CRipDlg::SetOutDir(const std::string& dir) {
    m_strOutDir = dir;
    m_editOutDir->setText(Q(dir));
}

void CRipDlg::post(std::uint32_t wParam, std::uint32_t lParam) {
    QCoreApplication::postEvent(this, new RipProgressEvent(wParam, lParam));
}

void CRipDlg::customEvent(QEvent* event) {
    if (event->type() == RipProgressEvent::kType) {
        const auto* message = static_cast<RipProgressEvent*>(event);
        OnRipProgress(message->m_wParam, message->m_lParam);
        return;
    }
    QDialog::customEvent(event);
}

bool CRipDlg::RipUnderWay() const {
    return TheRipJob().m_bKeepGoing != 0 || m_bAwaitingFinal;
}

void CRipDlg::OnOK() {
    if (RipUnderWay())
        return;
    QDialog::accept();
}

void CRipDlg::OnCancel() {
    if (RipUnderWay())
        return;
    QDialog::reject();
}

void CRipDlg::OnBrowse() {
    QString dir =
        folder_chooser::Choose(this, QStringLiteral("Select Directory:"), QStringLiteral("/"));
    if (dir.isEmpty())
        return;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    SetOutDir(dir.toStdString());
}

void CRipDlg::OnGo() {
    CRipJob& job = TheRipJob();
    if (job.m_queue.empty() || RipUnderWay())
        return;
    m_btnGo->setEnabled(false);
    m_btnStop->setEnabled(true);
    job.m_strDestDir = m_strOutDir;
    job.m_hNotifyWnd = this;
    m_bAwaitingFinal = true;
    StartRip(job);
}

void CRipDlg::OnStop() {
    m_btnStop->setEnabled(false);
    // Go! stays off until the worker's final message: a second worker must
    // not start beside the one still finishing its sector.
    m_btnGo->setEnabled(!m_bAwaitingFinal);
    TheRipJob().m_bKeepGoing = 0;
}

void CRipDlg::OnRipProgress(std::uint32_t wParam, std::uint32_t lParam) {
    using namespace rip_msg;
    CRipJob& job = TheRipJob();
    if (wParam == kEntryStarted) {
        m_staticStatus->setText(
            QStringLiteral("The %1 file has been processing...").arg(lParam + 1));
    } else if (wParam == kEntrySize) {
        m_dwTotal = lParam;
    } else if (wParam != kEvent) {
        // Zero-filled sectors are reported once the rip is over.
    } else if (lParam == kTick) {
        m_dwDone += 512;
        const double percent = m_dwTotal ? static_cast<double>(m_dwDone) / m_dwTotal * 100.0 : 0.0;
        // The bar ignores values outside its range instead of clamping them.
        m_progress->setValue(static_cast<int>(std::clamp(percent, 0.0, 100.0)));
        m_staticMegabytes->setText(Q(MegabyteText(m_dwDone)));
    } else if (lParam == kEntryFinished) {
        m_dwDone = 0;
        m_dwTotal = 0;
        m_progress->setValue(0);
    } else if (lParam == kAllFinished) {
        job.ClearList(job.m_queue);
        FillQueueView();
        m_staticStatus->setText(QStringLiteral("The all files had been done"));
        EndRip();
        ReportZeroFilled();
    } else if (lParam == kStopped) {
        ShowStopped(QStringLiteral("The processing has been cancel"));
        EndRip();
        ReportZeroFilled();
    } else if (lParam == kFailed) {
        ShowStopped(QStringLiteral("The processing has failed"));
        EndRip();
        app_message::Show(this, Q(job.m_strFailure), QMessageBox::Ok, QMessageBox::Critical);
        ReportZeroFilled();
    }
}

void CRipDlg::ShowStopped(const QString& status) {
    TheRipJob().RemoveFinished();
    // The rows follow the queue, so the finished entries leave the list too.
    FillQueueView();
    m_staticStatus->setText(status);
    m_staticMegabytes->setText(QStringLiteral("0M"));
    m_dwDone = 0;
    m_dwTotal = 0;
    m_progress->setValue(0);
}

void CRipDlg::EndRip() {
    CRipJob& job = TheRipJob();
    job.m_bKeepGoing = 0;
    // The worker posts nothing after its final message, so this returns at once.
    job.JoinWorker();
    m_bAwaitingFinal = false;
    m_btnGo->setEnabled(true);
    m_btnStop->setEnabled(false);
}

void CRipDlg::ReportZeroFilled() {
    const CRipJob& job = TheRipJob();
    if (job.m_zeroFilled.empty())
        return;
    QString text = QStringLiteral("Some sectors were written as zeros:\n");
    for (const ZeroFilledEntry& entry : job.m_zeroFilled) {
        if (entry.unreadable)
            text += QStringLiteral("\n%1.vob: %2 unreadable sectors")
                        .arg(Q(entry.name))
                        .arg(static_cast<qulonglong>(entry.unreadable));
        if (entry.missing)
            text += QStringLiteral("\n%1.vob: %2 sectors not on the disc")
                        .arg(Q(entry.name))
                        .arg(static_cast<qulonglong>(entry.missing));
    }
    app_message::Show(this, text, QMessageBox::Ok, QMessageBox::Warning);
}
