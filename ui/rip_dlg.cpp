#include "ui/rip_dlg.h"

#include "catalogue/rip_job.h"
#include "platform/path_resolver.h"
#include "platform/program_dir.h"
#include "rip/rip_progress.h"
#include "rip/rip_worker.h"
#include "ui/app_message.h"
#include "ui/dialog_template.h"
#include "ui/folder_chooser.h"
#include "ui/report_view.h"
#include "ui/res/resource.h"
#include "ui/rip_progress_event.h"
#include "ui/user_folders.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

namespace {

using dialog_template::ControlKind;

// In tab order; later controls lie above the group box.
constexpr dialog_template::ControlTemplate kControls[] = {
    {ControlKind::DefPushButton, IDOK, "OK", 116, 180, 50, 14},
    {ControlKind::PushButton, IDCANCEL, "Cancel", 170, 180, 50, 14},
    {ControlKind::ReportView, IDC_RIP_LIST, "", 4, 16, 222, 75},
    {ControlKind::GroupBox, 0, "Properties:", 4, 94, 222, 83},
    {ControlKind::Text, 0, "Setting:Select a directory and press \"Go!\" to start.", 4, 4, 219, 8},
    {ControlKind::Text, 0, "Save:", 10, 107, 21, 8},
    {ControlKind::ReadOnlyEdit, IDC_OUT_DIR, "", 34, 105, 163, 14},
    {ControlKind::PushButton, IDC_BROWSE, "&D", 203, 105, 15, 14},
    {ControlKind::Text, 0, "Done:", 10, 142, 21, 8},
    {ControlKind::ProgressBar, IDC_PROGRESS, "", 34, 143, 163, 7},
    // Wider than the layout's 16 units (205, 143, 16, 8), grown to the left
    // up to the group box's frame: one cell of a film reaches thousands of
    // megabytes ("3000M"), and the frame must not run through the count.
    {ControlKind::Text, IDC_MEGABYTES, "", 199, 143, 26, 8},
    {ControlKind::PushButton, IDC_GO, "Go!", 116, 157, 50, 14},
    {ControlKind::PushButton, IDC_STOP, "Stop", 170, 157, 50, 14},
    {ControlKind::Text, IDC_STATUS, "Static", 10, 128, 188, 8},
};

constexpr dialog_template::DialogTemplate kLayout{IDD_RIP_DIALOG, "Rip Dialog", 232, 198,
                                                  kControls};

constexpr report_view::Heading kHeadings[] = {
    {0, "ID"}, {1, "Program"}, {2, "Size"}, {3, "Other"}, {4, "Time"},
};

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// QProgressBar::setValue repaints the bar at once whenever the change shows.
// With updates off it only takes the value; turning them on again schedules
// an ordinary paint, drawn with the dialog's other changes.
void SetBarValue(QProgressBar* bar, int value) {
    if (bar->value() == value)
        return;
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(true);
}

} // namespace

CRipDlg::CRipDlg(CRipJob& job, QWidget* parent)
    : QDialog(parent),
      m_job(job), m_nColWidth{30, 100, 40, 50, 50}, m_nColFormat{Qt::AlignLeft, Qt::AlignLeft,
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
    CRipJob& job = m_job;
    if (job.m_run.m_hNotifyWnd == this) {
        job.m_run.m_bKeepGoing = 0;
        job.m_run.JoinWorker();
        job.m_run.m_hNotifyWnd = nullptr;
    }
}

void CRipDlg::CreateControls() {
    using dialog_template::Control;
    dialog_template::Build(this, kLayout);
    m_listQueue = Control<QTreeWidget>(this, IDC_RIP_LIST);
    m_editOutDir = Control<QLineEdit>(this, IDC_OUT_DIR);
    m_progress = Control<QProgressBar>(this, IDC_PROGRESS);
    m_staticMegabytes = Control<QLabel>(this, IDC_MEGABYTES);
    // Opaque, so a new count repaints the label alone, not the dialog beneath it.
    m_staticMegabytes->setAutoFillBackground(true);
    m_staticStatus = Control<QLabel>(this, IDC_STATUS);
    m_btnGo = Control<QPushButton>(this, IDC_GO);
    m_btnStop = Control<QPushButton>(this, IDC_STOP);

    connect(Control<QPushButton>(this, IDOK), &QPushButton::clicked, this, &CRipDlg::OnOK);
    connect(Control<QPushButton>(this, IDCANCEL), &QPushButton::clicked, this, &CRipDlg::OnCancel);
    connect(Control<QPushButton>(this, IDC_BROWSE), &QPushButton::clicked, this,
            &CRipDlg::OnBrowse);
    connect(m_btnGo, &QPushButton::clicked, this, &CRipDlg::OnGo);
    connect(m_btnStop, &QPushButton::clicked, this, &CRipDlg::OnStop);
}

void CRipDlg::OnInitDialog() {
    report_view::SetUpColumns(m_listQueue, kHeadings, m_nColWidth, m_nColFormat);
    FillQueueView();

    SetOutDir(user_folders::DefaultOutputDir(program_dir::ExecutableDir()));
    m_btnGo->setEnabled(true);
    m_btnStop->setEnabled(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_staticStatus->setText(QStringLiteral("waiting....."));
    SetMegabytes(MegabyteText(0));
    setWindowTitle(QStringLiteral("Rip DVD Program"));
}

QString CRipDlg::GetColumnName(int column) {
    return report_view::HeadingOf(kHeadings, column);
}

void CRipDlg::FillQueueView() {
    report_view::FillQueueRows(m_listQueue, "%d", m_job.m_queue);
}

void CRipDlg::SetMegabytes(const std::string& text) {
    // Ticks come once a megabyte; the label is touched only when its text
    // changes, and then with no conversion beyond the digits.
    if (text == m_strMegabytes)
        return;
    m_strMegabytes = text;
    m_staticMegabytes->setText(
        QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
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
    return m_job.m_run.m_bKeepGoing != 0 || m_bAwaitingFinal;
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
    const QString dir =
        folder_chooser::Choose(this, QStringLiteral("Select Directory:"), QStringLiteral("/"));
    if (dir.isEmpty())
        return;
    SetOutDir(path_resolver::WithTrailingSlash(dir.toStdString()));
}

void CRipDlg::OnGo() {
    CRipJob& job = m_job;
    if (job.m_queue.empty() || RipUnderWay())
        return;
    m_btnGo->setEnabled(false);
    m_btnStop->setEnabled(true);
    job.m_strDestDir = m_strOutDir;
    job.m_run.m_hNotifyWnd = this;
    m_bAwaitingFinal = true;
    StartRip(job);
}

void CRipDlg::OnStop() {
    m_btnStop->setEnabled(false);
    // Go! stays off until the worker's final message: a second worker must
    // not start beside the one still finishing its sector.
    m_btnGo->setEnabled(!m_bAwaitingFinal);
    m_job.m_run.m_bKeepGoing = 0;
}

void CRipDlg::OnRipProgress(std::uint32_t wParam, std::uint32_t lParam) {
    using Kind = RipProgress::Kind;
    CRipJob& job = m_job;
    const RipProgress message = DecodeRipProgress(wParam, lParam);
    switch (message.kind) {
    case Kind::EntryStarted:
        m_staticStatus->setText(
            QStringLiteral("The %1 file has been processing...").arg(message.value + 1));
        break;
    case Kind::EntrySize:
        m_dwTotal = message.value;
        break;
    case Kind::Tick: {
        // A tick stands for 511 sectors, but the counter takes 512: one tick
        // is one more megabyte on the "%dM" text. The bar runs up to 0.2%
        // ahead of the copy and is clamped at the end of the entry.
        m_dwDone += 512;
        const double percent = m_dwTotal ? static_cast<double>(m_dwDone) / m_dwTotal * 100.0 : 0.0;
        // The bar ignores values outside its range instead of clamping them.
        SetBarValue(m_progress, static_cast<int>(std::clamp(percent, 0.0, 100.0)));
        SetMegabytes(MegabyteText(m_dwDone));
        break;
    }
    case Kind::ZeroFilled:
        // Reported once the rip is over.
        break;
    case Kind::EntryFinished:
        m_dwDone = 0;
        m_dwTotal = 0;
        SetBarValue(m_progress, 0);
        break;
    case Kind::AllFinished:
        job.ClearList(job.m_queue);
        FillQueueView();
        m_staticStatus->setText(QStringLiteral("The all files had been done"));
        EndRip();
        ReportZeroFilled();
        break;
    case Kind::Stopped:
        ShowStopped(QStringLiteral("The processing has been cancel"));
        EndRip();
        ReportZeroFilled();
        break;
    case Kind::Failed:
        ShowStopped(QStringLiteral("The processing has failed"));
        EndRip();
        app_message::Show(this, Q(job.m_run.m_strFailure), QMessageBox::Ok, QMessageBox::Critical);
        ReportZeroFilled();
        break;
    case Kind::Unknown:
        break;
    }
}

void CRipDlg::ShowStopped(const QString& status) {
    m_job.RemoveFinished();
    // The rows follow the queue, so the finished entries leave the list too.
    FillQueueView();
    m_staticStatus->setText(status);
    SetMegabytes(MegabyteText(0));
    m_dwDone = 0;
    m_dwTotal = 0;
    SetBarValue(m_progress, 0);
}

void CRipDlg::EndRip() {
    CRipJob& job = m_job;
    job.m_run.m_bKeepGoing = 0;
    // The worker posts nothing after its final message, so this returns at once.
    job.m_run.JoinWorker();
    m_bAwaitingFinal = false;
    m_btnGo->setEnabled(true);
    m_btnStop->setEnabled(false);
}

void CRipDlg::ReportZeroFilled() {
    const CRipJob& job = m_job;
    if (job.m_run.m_zeroFilled.empty() && job.m_run.m_warnings.empty() &&
        job.m_run.m_resumed.empty() && job.m_run.m_mismatched.empty())
        return;
    QString text;
    if (!job.m_run.m_mismatched.empty())
        text += QStringLiteral("These copies disagree with the disc's navigation packs (the cell "
                               "table names other sectors):\n");
    for (const MismatchedEntry& entry : job.m_run.m_mismatched)
        text += QStringLiteral("\n%1.vob: %2").arg(Q(entry.name), Q(entry.problem));
    if (!text.isEmpty())
        text += QStringLiteral("\n\n");
    for (const std::string& warning : job.m_run.m_warnings)
        text += Q(warning) + QStringLiteral("\n");
    for (const ResumedEntry& entry : job.m_run.m_resumed)
        text += QStringLiteral("%1.vob: resumed from its map: %2 sectors recovered, %3 remain\n")
                    .arg(Q(entry.name))
                    .arg(static_cast<qulonglong>(entry.recovered))
                    .arg(static_cast<qulonglong>(entry.remaining));
    if (!job.m_run.m_zeroFilled.empty())
        text += QStringLiteral("%1Some sectors were written as zeros:\n")
                    .arg(text.isEmpty() ? QString() : QStringLiteral("\n"));
    for (const ZeroFilledEntry& entry : job.m_run.m_zeroFilled) {
        if (entry.unreadable)
            text += QStringLiteral("\n%1.vob: %2 unreadable sectors")
                        .arg(Q(entry.name))
                        .arg(static_cast<qulonglong>(entry.unreadable));
        if (entry.missing)
            text += QStringLiteral("\n%1.vob: %2 sectors not on the disc")
                        .arg(Q(entry.name))
                        .arg(static_cast<qulonglong>(entry.missing));
        if (!entry.map.empty())
            text += QStringLiteral("\n%1.vob: listed in %2; rip again into this folder to "
                                   "read only those")
                        .arg(Q(entry.name), Q(entry.map));
    }
    app_message::Show(this, text.trimmed(), QMessageBox::Ok,
                      job.m_run.m_mismatched.empty() ? QMessageBox::Warning
                                                     : QMessageBox::Critical);
}
