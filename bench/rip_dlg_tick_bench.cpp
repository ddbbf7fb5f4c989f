// GUI-thread cost of the rip dialog's progress handling, which the rip
// benchmark leaves out: a shown rip dialog, offscreen, is fed the messages a
// worker posts for one cell of a given size (2 GiB by default): entry
// started, entry size, one tick per 511 sectors, entry finished.
//
// Three figures per tick, paint events per tick counted in each:
//  - the handler alone: the message delivered straight to the dialog;
//  - one by one: each message posted, then the queue run dry, paints
//    included, as when ticks come slower than the dialog paints (a drive);
//  - a rip's pace: a thread posts the messages as fast as it can (a worker
//    copying from the page cache, as from a disc image) while the GUI thread
//    runs its event loop; the GUI thread's CPU time over the whole entry,
//    paints included, divided by the ticks.
//
//   rip_dlg_tick_bench [--size-mib N] [--rounds N]

#include "rip/rip_job.h"
#include "rip/rip_messages.h"
#include "ui/res/resource.h"
#include "ui/rip_dlg.h"
#include "ui/rip_progress_event.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace {

struct Figures {
    double microsPerTick = 0;
    double paintsPerTick = 0;
};

// Counts paint events, and sees the entry-finished message go by.
class PaintCounter : public QObject {
public:
    long paints = 0;
    bool entryFinished = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        if (event->type() == RipProgressEvent::kType) {
            const auto* message = static_cast<RipProgressEvent*>(event);
            if (message->m_wParam == rip_msg::kEvent &&
                message->m_lParam == rip_msg::kEntryFinished)
                entryFinished = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

double ThreadCpuMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// The worker's side: every message of one entry, posted from another thread.
Figures RunEntryAtRipPace(CRipDlg& dlg, std::uint32_t sectors, PaintCounter& counter) {
    QCoreApplication::processEvents();
    const std::uint32_t ticks = sectors / rip_msg::kTickSectors;
    counter.entryFinished = false;
    const long paintsBefore = counter.paints;
    const double start = ThreadCpuMicros();
    std::thread worker([&] {
        dlg.post(rip_msg::kEntryStarted, 0);
        dlg.post(rip_msg::kEntrySize, sectors);
        for (std::uint32_t i = 0; i < ticks; ++i)
            dlg.post(rip_msg::kEvent, rip_msg::kTick);
        dlg.post(rip_msg::kEvent, rip_msg::kEntryFinished);
    });
    while (!counter.entryFinished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    const double micros = ThreadCpuMicros() - start;
    worker.join();
    return {micros / ticks, static_cast<double>(counter.paints - paintsBefore) / ticks};
}

using Clock = std::chrono::steady_clock;

// Feeds one entry of `sectors` sectors; returns the cost of its ticks.
Figures RunEntry(CRipDlg& dlg, std::uint32_t sectors, bool throughQueue, PaintCounter& counter) {
    const auto deliver = [&](std::uint32_t w, std::uint32_t l) {
        if (throughQueue) {
            dlg.post(w, l);
            QCoreApplication::processEvents();
        } else {
            RipProgressEvent event(w, l);
            QCoreApplication::sendEvent(&dlg, &event);
        }
    };
    QCoreApplication::processEvents();
    deliver(rip_msg::kEntryStarted, 0);
    deliver(rip_msg::kEntrySize, sectors);
    QCoreApplication::processEvents();

    const std::uint32_t ticks = sectors / rip_msg::kTickSectors;
    const long paintsBefore = counter.paints;
    const Clock::time_point start = Clock::now();
    for (std::uint32_t i = 0; i < ticks; ++i)
        deliver(rip_msg::kEvent, rip_msg::kTick);
    const Clock::time_point end = Clock::now();
    const long paints = counter.paints - paintsBefore;

    deliver(rip_msg::kEvent, rip_msg::kEntryFinished);
    QCoreApplication::processEvents();
    const double micros = std::chrono::duration<double, std::micro>(end - start).count();
    return {micros / ticks, static_cast<double>(paints) / ticks};
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t sizeMib = 2048;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--size-mib") == 0)
            sizeMib = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const auto sectors = static_cast<std::uint32_t>(sizeMib * 512);
    // Sectors 0 to sectors, the last included, as a table row names them.
    auto entry = CellEntry::Make("VTS_01_0", 1, 1, {0, std::uint64_t{sectors} + 1});
    CRipJob job;
    job.m_queue.push_back(std::move(entry));

    CRipDlg dlg(job);
    dlg.show();
    PaintCounter counter;
    app.installEventFilter(&counter);

    std::printf("rip dialog, one %llu MiB cell, %u ticks, offscreen\n",
                static_cast<unsigned long long>(sizeMib), sectors / rip_msg::kTickSectors);
    Figures best[3];
    for (int r = 0; r < rounds; ++r) {
        for (int mode = 0; mode < 3; ++mode) {
            const Figures f = mode == 2 ? RunEntryAtRipPace(dlg, sectors, counter)
                                        : RunEntry(dlg, sectors, mode == 1, counter);
            if (r == 0 || f.microsPerTick < best[mode].microsPerTick)
                best[mode] = f;
        }
    }
    const char* const names[] = {"handler alone", "one by one, with paints",
                                 "at a rip's pace, with paints"};
    for (int mode = 0; mode < 3; ++mode)
        std::printf("  %-30s %7.2f us/tick  %.3f paints/tick\n", names[mode],
                    best[mode].microsPerTick, best[mode].paintsPerTick);
    std::printf("  shown at the end: %s, bar %d%%\n",
                qPrintable(dlg.findChild<QLabel*>(QString::number(IDC_MEGABYTES))->text()),
                dlg.findChild<QProgressBar*>(QString::number(IDC_PROGRESS))->value());
    return 0;
}
