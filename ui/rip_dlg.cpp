#include "ui/rip_dlg.h"

#include "catalogue/desktop_memory.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/output_folder.h"
#include "platform/path_resolver.h"
#include "platform/path_text.h"
#include "platform/program_dir.h"
#include "platform/signal_ending.h"
#include "rip/output_check.h"
#include "rip/rip_job.h"
#include "rip/rip_overall.h"
#include "rip/rip_progress.h"
#include "rip/rip_report.h"
#include "rip/rip_worker.h"
#include "ui/app_message.h"
#include "ui/desktop_notifier.h"
#include "ui/dialog_template.h"
#include "ui/dialog_units.h"
#include "ui/folder_chooser.h"
#include "ui/help_opener.h"
#include "ui/list_focus.h"
#include "ui/report_view.h"
#include "ui/res/resource.h"
#include "ui/rip_progress_event.h"
#include "ui/sleep_inhibitor.h"
#include "ui/url_opener.h"
#include "ui/user_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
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

// A path or folder in a field or a message, as the system writes it.
QString Shown(const std::string& path) {
    return Q(path_text::Shown(path));
}
QString ShownFolder(const std::string& dir) {
    return Q(path_text::ShownFolder(dir));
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

// The answers to the replace question, for the program's run.
std::map<std::string, bool>& RunAnswers() {
    static std::map<std::string, bool> answers;
    return answers;
}

} // namespace

CRipDlg::CRipDlg(CRipJob& job, QWidget* parent, DesktopMemory* memory)
    : QDialog(parent), m_job(job), m_memory(memory), m_nColWidth{30, 100, 40, 50, 50},
      m_nColFormat{Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight},
      m_answers(RunAnswers()), m_flow(std::make_unique<RipFlow>(job)) {
    CreateControls();
    OnInitDialog();
}

CRipDlg::~CRipDlg() {
    // Normally the final message has been handled and the worker joined
    // long ago. A dialog destroyed in the middle of a rip (the program
    // ending) stops the worker and waits for it, so that nothing posts to a
    // dialog that is gone.
    m_flow.reset();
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
    help_opener::BindF1(this, QStringLiteral("rip-dialog"));
    m_listQueue->setAccessibleName(QStringLiteral("Queue"));
    m_editOutDir->setAccessibleName(QStringLiteral("Save to"));
    m_progress->setAccessibleName(QStringLiteral("Done of the cell"));
    // The Save folder may be typed: a folder not there yet is made at Go!.
    m_editOutDir->setReadOnly(false);
    connect(m_editOutDir, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_strOutDir = text.toStdString(); });
    auto* browse = Control<QPushButton>(this, IDC_BROWSE);
    browse->setAccessibleName(QStringLiteral("Choose folder"));
    browse->setToolTip(QStringLiteral("Choose the folder the copies go into (Alt+D)"));
    dialog_template::SetBuddy(this, "Save:", m_editOutDir);
    dialog_template::SetBuddy(this, "Done:", m_progress);
    list_focus::Watch(m_listQueue);

    // The whole rip, in the group box's free corner left of Go! and Stop.
    m_staticOverall = new QLabel(this);
    m_staticOverall->setObjectName(QStringLiteral("overall"));
    m_staticOverall->setWordWrap(true);
    m_staticOverall->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    DialogUnits(font()).Place(m_staticOverall, 10, 152, 102, 24);
    m_staticOverall->setAccessibleName(QStringLiteral("The whole rip"));
    // The megabyte counter (its text is its name) labels the bar it counts for.
    m_staticMegabytes->setBuddy(m_progress);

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

    // The folder of the last rip while it is there, else the default.
    const std::string remembered = m_memory ? m_memory->State().outputDir : std::string();
    if (!remembered.empty() && QFileInfo(Q(remembered)).isDir())
        SetOutDir(remembered);
    else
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
    m_editOutDir->setText(Shown(dir));
}

void CRipDlg::post(std::uint32_t wParam, std::uint32_t lParam) {
    auto* event = new RipProgressEvent(wParam, lParam);
    // Qt's event queue orders the hand-over with locks a thread sanitizer
    // cannot see (Qt is not built with it); this counter states the same
    // order where it can: each event is made before its release.
    m_posted.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(this, event);
}

void CRipDlg::customEvent(QEvent* event) {
    (void)m_posted.load(std::memory_order_acquire);
    if (event->type() == RipProgressEvent::kType) {
        const auto* message = static_cast<RipProgressEvent*>(event);
        OnRipProgress(message->m_wParam, message->m_lParam);
        return;
    }
    QDialog::customEvent(event);
}

bool CRipDlg::RipUnderWay() const {
    return m_flow->UnderWay();
}

void CRipDlg::OnOK() {
    if (RipUnderWay()) {
        AskToStopAndClose();
        return;
    }
    QDialog::accept();
}

void CRipDlg::OnCancel() {
    if (RipUnderWay()) {
        AskToStopAndClose();
        return;
    }
    QDialog::reject();
}

// The dialog never closes over a running worker; whoever tries is told so
// at once, and offered Stop.
bool CRipDlg::AskToStopAndClose() {
    if (m_flow->Stopping()) {
        // Stop was pressed: the cell in hand is being kept.
        QMessageBox box(QMessageBox::Information, app_message::Caption(),
                        QStringLiteral("The rip is stopping. This window closes as soon as "
                                       "the cell in hand is kept."),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("closeWhileStopping"));
        box.exec();
        CloseOnceStopped();
        return true;
    }
    QMessageBox box(QMessageBox::Warning, app_message::Caption(),
                    QStringLiteral("A rip is under way: this window closes only once it has "
                                   "stopped.\n\nStop the rip now? The cell in hand is kept as a "
                                   "partial copy with its map, and a later rip into the same "
                                   "folder goes on from there."),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("closeDuringRip"));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Stop and Close"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Go On"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return false;
    if (RipUnderWay())
        OnStop();
    CloseOnceStopped();
    return true;
}

// The rip may have ended while the box was open: then the dialog closes now.
void CRipDlg::CloseOnceStopped() {
    if (RipUnderWay())
        m_bCloseWhenStopped = true;
    else
        QDialog::reject();
}

void CRipDlg::OnBrowse() {
    // The chooser starts at the current folder while it is there.
    const QString current = Q(m_strOutDir);
    const QString start = QFileInfo(current).isDir() ? current : QDir::homePath();
    const QString dir = folder_chooser::Choose(this, QStringLiteral("Select Directory:"), start);
    if (dir.isEmpty())
        return;
    SetOutDir(path_resolver::WithTrailingSlash(dir.toStdString()));
    if (m_memory) {
        m_memory->State().outputDir = m_strOutDir;
        m_memory->Save();
    }
}

// A warning with a button that goes on (Yes, named for what it does) and
// Cancel, the default; true when the user went on.
bool CRipDlg::Ask(const QString& name, const QString& text, const QString& goOn) {
    QMessageBox box(QMessageBox::Warning, app_message::Caption(), text,
                    QMessageBox::Yes | QMessageBox::Cancel, this);
    box.setObjectName(name);
    box.button(QMessageBox::Yes)->setText(goOn);
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Yes;
}

// Names a few of names, then how many more.
QString CRipDlg::UnprovedText(const std::vector<std::string>& names, bool cellSize) const {
    if (names.size() > 1)
        return QStringLiteral("%1 files in %2 are files at their cells' names, not proved "
                              "whole: %3.")
            .arg(names.size())
            .arg(Shown(m_strOutDir), NameList(names));
    return (cellSize ? QStringLiteral("%1 in %2 is a file of this cell's size, not proved whole.")
                     : QStringLiteral("%1 in %2 is a file at this cell's name, not proved whole."))
        .arg(NameList(names), Shown(m_strOutDir));
}

QString CRipDlg::NameList(const std::vector<std::string>& names) {
    constexpr std::size_t kNamed = 4;
    QStringList shown;
    for (std::size_t i = 0; i < std::min(names.size(), kNamed); ++i)
        shown << Q(names[i]);
    QString list = shown.join(QStringLiteral(", "));
    if (names.size() > kNamed)
        list += QStringLiteral(" and %1 more").arg(names.size() - kNamed);
    return list;
}

// The output folder is made when it is not there; one that cannot be made
// or written in is named in a box, and the rip does not start.
bool CRipDlg::ReadyOutputFolder() {
    if (m_strOutDir.empty()) {
        app_message::Show(this, QStringLiteral("Type or choose the folder the copies go into."));
        return false;
    }
    SetOutDir(path_resolver::WithTrailingSlash(m_strOutDir));
    try {
        m_flow->Prepare(m_strOutDir);
    } catch (const FileError& error) {
        QString text = Q(output_folder::Describe(error));
        text[0] = text[0].toUpper();
        app_message::Show(this, text, QMessageBox::Ok, QMessageBox::Critical);
        return false;
    }
    return true;
}

bool CRipDlg::ConfirmOutputs() {
    std::set<std::string>& made = m_memory ? m_memory->MadeThisRun() : m_ownMade;
    // Files answered for earlier in this dialog's life are not asked about again.
    std::set<std::string> known = made;
    for (const auto& [path, skip] : m_answers)
        known.insert(path);
    std::vector<output_check::Existing> whole;
    std::vector<output_check::Existing> unproved;
    std::vector<output_check::Existing> other;
    for (output_check::Existing& e : m_flow->Judge(known)) {
        if (e.standing == output_check::Standing::Whole)
            whole.push_back(std::move(e));
        else if (e.standing == output_check::Standing::NotProved)
            unproved.push_back(std::move(e));
        else if (e.standing == output_check::Standing::Other)
            other.push_back(std::move(e));
    }
    if (!whole.empty() || !unproved.empty() || !other.empty()) {
        const auto names = [](const std::vector<output_check::Existing>& found) {
            std::vector<std::string> n;
            n.reserve(found.size());
            for (const auto& e : found)
                n.push_back(e.name);
            return n;
        };
        QStringList paragraphs;
        if (!whole.empty())
            paragraphs << (whole.size() == 1
                               ? QStringLiteral("%1 in %2 is already a whole copy of this disc's "
                                                "cell.")
                                     .arg(NameList(names(whole)), Shown(m_strOutDir))
                               : QStringLiteral("%1 files in %2 are already whole copies of this "
                                                "disc's cells: %3.")
                                     .arg(whole.size())
                                     .arg(Shown(m_strOutDir), NameList(names(whole))));
        if (!unproved.empty())
            paragraphs << UnprovedText(names(unproved), unproved.front().cellSize);
        if (!other.empty())
            paragraphs << (other.size() == 1
                               ? QStringLiteral("%1 in %2 is not this disc's copy of the cell, "
                                                "whole or to resume; Velmora did not write it "
                                                "in this session.")
                                     .arg(NameList(names(other)), Shown(m_strOutDir))
                               : QStringLiteral("%1 files in %2 are not this disc's copies of "
                                                "their cells, whole or to resume; Velmora did "
                                                "not write them in this session: %3.")
                                     .arg(other.size())
                                     .arg(Shown(m_strOutDir), NameList(names(other))));
        paragraphs << QStringLiteral("Replace them, or skip those cells and leave the files "
                                     "as they are?");
        QMessageBox box(QMessageBox::Warning, app_message::Caption(),
                        paragraphs.join(QStringLiteral("\n\n")),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("replaceQuestion"));
        box.button(QMessageBox::Yes)->setText(QStringLiteral("&Replace"));
        box.button(QMessageBox::No)->setText(QStringLiteral("&Skip"));
        box.setDefaultButton(QMessageBox::Cancel);
        const int answer = box.exec();
        if (answer != QMessageBox::Yes && answer != QMessageBox::No)
            return false;
        for (const auto* found : {&whole, &unproved, &other})
            for (const auto& e : *found)
                m_answers[e.path] = answer == QMessageBox::No;
    }
    SkipAnswered();
    if (m_job.m_queue.empty()) {
        // Every cell was skipped: nothing to copy, and nothing failed.
        ShowSkippedOnly();
        return false;
    }
    if (const RipFlow::Room room = m_flow->CheckRoom(); room.Short()) {
        const QString text =
            QStringLiteral("The queue's copies need %1, but %2 has only %3 free. The rip is "
                           "likely to stop when the disk is full.")
                .arg(Q(RipOverall::Megabytes(room.needed / 2048)), Shown(m_strOutDir),
                     Q(RipOverall::Megabytes(*room.free / 2048)));
        if (!Ask(QStringLiteral("spaceQuestion"), text, QStringLiteral("&Go On")))
            return false;
    }
    return true;
}

// The cells whose files the user chose to keep leave the queue as done.
void CRipDlg::SkipAnswered() {
    std::set<std::string> kept;
    for (const auto& [path, skip] : m_answers)
        if (skip)
            kept.insert(path);
    m_flow->Skip(kept);
    if (!m_flow->Skipped().empty())
        FillQueueView();
}

void CRipDlg::ShowSkippedOnly() {
    m_staticStatus->setText(QStringLiteral("The all files had been done"));
    QMessageBox box(QMessageBox::Information, app_message::Caption(), SkippedText(),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("ripSummary"));
    box.exec();
}

QString CRipDlg::SkippedText() const {
    const std::vector<std::string>& skipped = m_flow->Skipped();
    if (skipped.empty())
        return {};
    return skipped.size() == 1
               ? QStringLiteral("%1 was skipped: its file in %2 was kept as it was.")
                     .arg(Q(skipped.front()), Shown(m_strOutDir))
               : QStringLiteral("%1 cells were skipped: their files in %2 were kept as they "
                                "were (%3).")
                     .arg(skipped.size())
                     .arg(Shown(m_strOutDir), NameList(skipped));
}

void CRipDlg::RememberMade() {
    std::set<std::string>& made = m_memory ? m_memory->MadeThisRun() : m_ownMade;
    m_leftWithMap.clear();
    for (const auto& entry : m_job.m_queue) {
        if (!entry->m_bDone)
            continue;
        made.insert(OutputPath(m_job.m_strDestDir, *entry));
        const std::string name = entry->Name();
        // Only unreadable sectors may read another time: those the source
        // does not hold (an image cut short) never will from it.
        const bool mapped =
            std::any_of(m_job.m_run.m_zeroFilled.begin(), m_job.m_run.m_zeroFilled.end(),
                        [&](const ZeroFilledEntry& z) {
                            return z.name == name && !z.map.empty() && z.unreadable > 0;
                        });
        const bool listed = std::any_of(m_leftWithMap.begin(), m_leftWithMap.end(),
                                        [&](const auto& e) { return e->Name() == name; });
        if (mapped && !listed)
            m_leftWithMap.push_back(entry->CopyForQueue());
    }
}

void CRipDlg::OnGo() {
    CRipJob& job = m_job;
    if (job.m_queue.empty() || RipUnderWay())
        return;
    if (!ReadyOutputFolder() || !ConfirmOutputs())
        return;
    m_btnGo->setEnabled(false);
    m_btnStop->setEnabled(true);
    if (m_memory) {
        m_memory->State().outputDir = m_strOutDir;
        m_memory->Save();
    }
    m_awake = std::make_unique<SleepInhibitor>(QStringLiteral("Copying DVD cells"));
    m_flow->Start(*this, RipFlow::Settings{});
    ShowOverall();
}

void CRipDlg::OnStop() {
    m_btnStop->setEnabled(false);
    // Go! stays off until the worker's final message: a second worker must
    // not start beside the one still finishing its sector.
    m_btnGo->setEnabled(!m_flow->UnderWay());
    m_flow->Stop();
}

void CRipDlg::OnRipProgress(std::uint32_t wParam, std::uint32_t lParam) {
    using Kind = RipProgress::Kind;
    CRipJob& job = m_job;
    const RipProgress message = m_flow->Apply(wParam, lParam);
    if (message.kind == Kind::Tick || message.kind == Kind::EntryFinished ||
        message.kind == Kind::BadBlocks)
        ShowOverall();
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
    case Kind::ZeroFilled: // reported once the rip is over
    case Kind::BadBlocks:  // on the overall line
        break;
    case Kind::EntryFinished:
        m_dwDone = 0;
        m_dwTotal = 0;
        SetBarValue(m_progress, 0);
        break;
    case Kind::AllFinished:
        EndRip(message.kind);
        job.ClearList(job.m_queue);
        FillQueueView();
        m_staticStatus->setText(QStringLiteral("The all files had been done"));
        // The bar and the counter end showing the whole rip done, not the
        // last cell's count over an empty bar.
        if (m_flow->Started()) {
            SetBarValue(m_progress, 100);
            SetMegabytes(MegabyteText(static_cast<std::uint32_t>(
                std::min<std::uint64_t>(m_flow->Overall().SectorsDone(), UINT32_MAX))));
        }
        ReportEnd(message.kind);
        break;
    case Kind::Stopped:
        EndRip(message.kind);
        ShowStopped(QStringLiteral("The processing has been cancel"));
        ReportEnd(message.kind);
        break;
    case Kind::Failed:
        EndRip(message.kind);
        ShowStopped(QStringLiteral("The processing has failed"));
        if (!isActiveWindow())
            desktop_notifier::Notify(this, QStringLiteral("Velmora: the rip has failed"),
                                     Q(job.m_run.m_strFailure));
        app_message::Show(this, Q(job.m_run.m_strFailure), QMessageBox::Ok, QMessageBox::Critical);
        ReportEnd(message.kind);
        break;
    case Kind::Unknown:
        break;
    }
    // The rip has ended, its summary seen: a close asked for meanwhile is done.
    if (m_bCloseWhenStopped && !m_flow->UnderWay()) {
        m_bCloseWhenStopped = false;
        QDialog::reject();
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

void CRipDlg::EndRip(RipProgress::Kind end) {
    m_outcome = m_flow->Finish(end);
    RememberMade();
    m_awake.reset();
    m_btnGo->setEnabled(true);
    m_btnStop->setEnabled(false);
    // A signal stopped the rip (the session ending, a kill): the cell in hand
    // is kept by now, and the report left. The program ends as the signal
    // asked, without a box nobody may be there to answer.
    if (signal_ending::StopSignal() != 0)
        signal_ending::EndAfterStop();
}

void CRipDlg::ShowOverall() {
    if (!m_flow->Started())
        return;
    const QString line = Q(m_flow->Overall().Line(m_flow->Elapsed()));
    m_staticOverall->setText(line);
    m_staticOverall->setAccessibleName(QStringLiteral("The whole rip: ") + line);
}

void CRipDlg::ReportEnd(RipProgress::Kind end) {
    if (!m_flow->Started())
        return;
    ShowOverall();
    const RipReport& report = m_flow->Report();
    QString text = Q(report.BoxText());
    const QString skipped = SkippedText();
    if (!skipped.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + skipped;
    if (!m_outcome.reportPath.empty())
        text += QStringLiteral("\n\nThis report is kept in %1.").arg(Shown(m_outcome.reportPath));
    // A failure has said so already, in its own box and notification.
    if (end != RipProgress::Kind::Failed && !isActiveWindow())
        desktop_notifier::Notify(this,
                                 end == RipProgress::Kind::AllFinished
                                     ? QStringLiteral("Velmora: the rip is done")
                                     : QStringLiteral("Velmora: the rip was stopped"),
                                 text);
    if (text.isEmpty())
        return;

    QMessageBox box(report.Mismatched() ? QMessageBox::Critical
                    : report.Worrying() ? QMessageBox::Warning
                                        : QMessageBox::Information,
                    app_message::Caption(), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("ripSummary"));
    QPushButton* open = nullptr;
    if (m_flow->Overall().CellsDone() > 0)
        open = box.addButton(QStringLiteral("Open &Folder"), QMessageBox::ActionRole);
    // Cells left with unreadable sectors in their map: queued again into the
    // same folder, the next Go! reads only what their maps have not finished.
    QPushButton* again = nullptr;
    if (!m_leftWithMap.empty())
        again = box.addButton(QStringLiteral("Rip the &Missing Sectors Again"),
                              QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    if (again != nullptr && box.clickedButton() == again) {
        for (const auto& entry : m_leftWithMap)
            m_job.m_queue.push_back(entry->CopyForQueue());
        m_leftWithMap.clear();
        FillQueueView();
        return;
    }
    if (open == nullptr || box.clickedButton() != open)
        return;
    const QString folder = Q(m_job.m_strDestDir);
    url_opener::Open(QUrl::fromLocalFile(folder), this, [this] {
        app_message::Show(
            this,
            QStringLiteral("Could not open the folder %1.").arg(ShownFolder(m_job.m_strDestDir)));
    });
}
