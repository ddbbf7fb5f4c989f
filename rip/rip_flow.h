#pragma once
// One rip, from the checks before it to the report after it, the same for
// the desktop program and velmora-rip: the front ends ask, show and decide
// the exit; the flow does the rest. In order: the output folder made or
// refused, what stands at each name judged (as the rip then treats it),
// the cells the user keeps skipped, the room checked, the worker started,
// its messages counted, and once its final message is in the worker joined
// and the report left by the one rule. A stop (the Stop button, Ctrl+C, a
// signal) only lowers the keep-going flag, so it is safe in a handler.
//
// Prepare -> Judge -> Skip -> Room -> Start -> Apply ... final -> Finish.

#include "rip/output_check.h"
#include "rip/rip_overall.h"
#include "rip/rip_progress.h"
#include "rip/rip_report.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CRipJob;
class DiscAccess;
class RipNotifyTarget;

class RipFlow {
public:
    explicit RipFlow(CRipJob& job);
    // A rip still under way is stopped and awaited, so nothing posts to a
    // target that is gone.
    ~RipFlow();
    RipFlow(const RipFlow&) = delete;
    RipFlow& operator=(const RipFlow&) = delete;

    // The folder the copies go into, made when it is not there, then
    // checked for writing. True when it was made. Throws FileError
    // (output_folder::Describe words it).
    bool Prepare(const std::string& destDir);
    const std::string& DestDir() const { return m_destDir; }

    // What stands at the queue's names in the folder, as the rip will judge
    // it, except at the paths in known (answered or written earlier).
    std::vector<output_check::Existing> Judge(const std::set<std::string>& known);
    // The entries whose outputs are at these paths leave the queue: their
    // files are kept as they are.
    void Skip(const std::set<std::string>& paths);
    // The files skipped so (video01_01_02.vob), in queue order.
    const std::vector<std::string>& Skipped() const { return m_skipped; }

    struct Room {
        std::uint64_t needed = 0;
        std::optional<std::uint64_t> free; // nothing when the system cannot tell
        bool Short() const { return free && *free < needed; }
    };
    // The bytes the queue's copies write against those free in the folder.
    Room CheckRoom() const;

    struct Settings {
        bool singleSectors = false; // read the sectors of unreadable blocks one by one
        unsigned retries = 0;       // reads of each unreadable block again
    };
    // Starts the worker over the queue; its messages go to target, and
    // each is handed back to Apply. The queue must not be empty.
    void Start(RipNotifyTarget& target, const Settings& settings);
    // As the Stop button: the cell in hand is kept with its map.
    void Stop();
    // From now until Finish, a signal stops this rip (StopOnSignal), also
    // one that comes before Start: the worker then stops at once. Start
    // calls it; a program that asks nothing before it may call it first.
    void CatchSignals();
    // Stops the rip of the flow that catches signals, as Stop does; false
    // when none does. Safe in a signal handler.
    static bool StopOnSignal();
    // From Start until Finish.
    bool UnderWay() const;
    // Under way, and told to stop.
    bool Stopping() const;

    // A message of the worker, counted into the whole rip; decoded.
    RipProgress Apply(std::uint32_t wParam, std::uint32_t lParam);
    const RipOverall& Overall() const { return *m_overall; }
    bool Started() const { return m_overall != nullptr; }
    // Seconds since Start.
    double Elapsed() const;

    struct Outcome {
        std::vector<std::string> copied; // files made whole or kept with a map, in queue order
        std::string reportPath;          // where the report was left; empty when none
        std::string reportError;         // why it could not be written
    };
    // Once the final message is in: joins the worker, then leaves the
    // report in the folder when the rip had problems (or replaces an
    // earlier one), so no report outlives the copies it speaks of.
    Outcome Finish(RipProgress::Kind end);
    // The report of the rip that ended; valid until the next Start.
    const RipReport& Report() const { return *m_report; }

private:
    CRipJob& m_job;
    std::string m_destDir;
    // The disc as this rip reads it, from Prepare: the check's, then the worker's.
    std::shared_ptr<DiscAccess> m_disc;
    std::vector<std::string> m_skipped;
    std::unique_ptr<RipOverall> m_overall;
    std::unique_ptr<RipReport> m_report;
    std::chrono::steady_clock::time_point m_start;
    bool m_underWay = false;
    bool m_catching = false;
};
