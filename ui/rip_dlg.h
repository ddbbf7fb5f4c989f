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

#include "rip/rip_notify_target.h"

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

class CRipJob;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class CRipDlg : public QDialog, public RipNotifyTarget {
    Q_OBJECT

public:
    // The dialog rips the queue of the job it is handed.
    explicit CRipDlg(CRipJob& job, QWidget* parent = nullptr);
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

protected:
    void customEvent(QEvent* event) override;

private:
    void CreateControls();
    void OnInitDialog();
    void FillQueueView();

    void OnBrowse();
    void OnGo();
    void OnStop();
    void OnRipProgress(std::uint32_t wParam, std::uint32_t lParam);

    // Back to Idle after the final message; reports what the rip left.
    void EndRip();
    void ShowStopped(const QString& status);
    void ReportZeroFilled();
    bool RipUnderWay() const;
    void SetOutDir(const std::string& dir);
    // Shows a megabyte text ("12M") unless it is already shown.
    void SetMegabytes(const std::string& text);

    CRipJob& m_job;
    // Column widths in pixels at the layout's font.
    std::array<int, 5> m_nColWidth;
    // Column alignments as Qt flags, not list-view format numbers.
    std::array<Qt::Alignment, 5> m_nColFormat;
    std::string m_strOutDir;
    std::uint32_t m_dwTotal = 0;
    std::uint32_t m_dwDone = 0;
    std::string m_strMegabytes; // what the megabyte counter shows
    // From Go! until the worker's final message has been handled.
    bool m_bAwaitingFinal = false;

    QProgressBar* m_progress = nullptr;
    // The queue view: a QTreeWidget in report style, not a list box.
    QTreeWidget* m_listQueue = nullptr;
    QLineEdit* m_editOutDir = nullptr;
    // Static texts are QLabels.
    QLabel* m_staticStatus = nullptr;
    QLabel* m_staticMegabytes = nullptr;
    QPushButton* m_btnGo = nullptr;
    QPushButton* m_btnStop = nullptr;
};
