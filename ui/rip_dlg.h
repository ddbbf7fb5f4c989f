#pragma once
// The rip dialog: shows the queue, takes the output folder, starts and stops
// the rip worker and turns its progress messages into a status line, a
// megabyte counter and a bar. The dialog is the worker's notification
// target; messages cross from the worker thread as posted events.
//
// Idle -> Go! -> Running -> Stop -> Stopping -> final message -> Idle.
// From Go! until the final message has been handled, Go! stays disabled and
// the dialog refuses to close, so no worker outlives its dialog and no two
// run at once.
//
// Beside the per-cell bar and texts an overall line tells cells and
// megabytes done of all and the time left. When a rip ends a summary tells
// what was written where, with a button that opens the folder, and a desktop
// notification tells it when the dialog is not the active window. The output
// folder is remembered between runs.

#include "rip/rip_flow.h"
#include "rip/rip_notify_target.h"
#include "rip/rip_progress.h"

#include <QDialog>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CRipJob;
class DesktopMemory;
struct CellEntry;
class RipOverall;
class RipReport;
class SleepInhibitor;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class CRipDlg : public QDialog, public RipNotifyTarget {
    Q_OBJECT

public:
    // The dialog rips the queue of the job it is handed; memory, when
    // given, holds the output folder between runs.
    explicit CRipDlg(CRipJob& job, QWidget* parent = nullptr, DesktopMemory* memory = nullptr);
    ~CRipDlg() override;

    // Heading of list column 0 to 4; empty for any other number.
    static QString GetColumnName(int column);

    // Called on the worker thread: queues the message for the GUI thread.
    void post(std::uint32_t wParam, std::uint32_t lParam) override;

    // Close with OK or Cancel, unless a rip is still under way. Enter,
    // Escape and the close box come here too.
    void OnOK();
    void OnCancel();
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

    // From Go! until the worker's final message has been handled.
    bool RipUnderWay() const;
    // A way of closing used while a rip is under way: says at once that the
    // dialog closes only once the rip has stopped and offers Stop (or, once
    // stopping, says so). True when the dialog will close as soon as the
    // rip has ended.
    bool AskToStopAndClose();
    bool ClosesWhenStopped() const { return m_bCloseWhenStopped; }

protected:
    void customEvent(QEvent* event) override;

private:
    std::atomic<std::uint64_t> m_posted{0}; // events made by the worker, in order
    void CreateControls();
    void OnInitDialog();
    void FillQueueView();

    void OnBrowse();
    void OnGo();
    void OnStop();
    void OnRipProgress(std::uint32_t wParam, std::uint32_t lParam);

    // Before Go!: asks before replacing files this run did not make, and
    // before a rip the output's free space cannot hold. False: cancelled.
    bool ConfirmOutputs();
    bool ReadyOutputFolder();
    void SkipAnswered();
    void ShowSkippedOnly();
    QString SkippedText() const;
    static QString NameList(const std::vector<std::string>& names);
    // The question's words for files no record proves whole: names, and
    // for one file whether it is the cell's size.
    QString UnprovedText(const std::vector<std::string>& names, bool cellSize) const;
    bool Ask(const QString& name, const QString& text, const QString& goOn);
    // The outputs of the finished entries, which later rips replace unasked.
    void RememberMade();
    // Back to Idle after the final message: the flow finished (the worker
    // joined, the report left). A rip a signal stopped ends the program here.
    void EndRip(RipProgress::Kind end);
    void ShowStopped(const QString& status);
    // The summary box (and the notification while the dialog is not active)
    // for a rip that ended with the given final message.
    void ReportEnd(RipProgress::Kind end);
    void ShowOverall();
    void CloseOnceStopped();
    void SetOutDir(const std::string& dir);
    // Shows a megabyte text ("12M") unless it is already shown.
    void SetMegabytes(const std::string& text);

    CRipJob& m_job;
    DesktopMemory* m_memory;
    // Column widths in pixels at the layout's font.
    std::array<int, 5> m_nColWidth;
    // Column alignments as Qt flags, not list-view format numbers.
    std::array<Qt::Alignment, 5> m_nColFormat;
    std::string m_strOutDir;
    std::uint32_t m_dwTotal = 0;
    std::uint32_t m_dwDone = 0;
    std::string m_strMegabytes; // what the megabyte counter shows
    // A close was asked for during the rip: done once it has ended.
    bool m_bCloseWhenStopped = false;
    // The machine stays awake for as long.
    std::unique_ptr<SleepInhibitor> m_awake;
    // What rips wrote, without a memory shared beyond the dialog.
    std::set<std::string> m_ownMade;
    // The entries of the last rip that left a map beside their copy with
    // unreadable sectors in it: what the summary offers to rip again.
    std::vector<std::unique_ptr<CellEntry>> m_leftWithMap;
    // Replace (false) or Skip (true) for each existing file asked about,
    // held for the program's run: Stop and Go!, or the dialog opened
    // again, do not ask again.
    std::map<std::string, bool>& m_answers;
    // The rip under way or the last one, from its checks to its report;
    // declared after what it reads, so it is gone first.
    std::unique_ptr<RipFlow> m_flow;
    RipFlow::Outcome m_outcome; // of the last rip

    QProgressBar* m_progress = nullptr;
    // The queue view: a QTreeWidget in report style, not a list box.
    QTreeWidget* m_listQueue = nullptr;
    QLineEdit* m_editOutDir = nullptr;
    // Static texts are QLabels.
    QLabel* m_staticStatus = nullptr;
    QLabel* m_staticMegabytes = nullptr;
    QLabel* m_staticOverall = nullptr;
    QPushButton* m_btnGo = nullptr;
    QPushButton* m_btnStop = nullptr;
};
