#pragma once
// The drive's own retries across a rip. Before anything is changed, the
// read/write error recovery page (01h) as the drive has it now, what of it
// may change and its defaults are saved to a state file named after the
// drive (vendor, product, revision, serial) and synced. The fast passes
// then cut the read retry count where the drive lets it change, checked by
// reading the page back; the last pass puts the saved count back at a
// lower speed; the end (and every way out: Stop, a signal through the
// armed commands, a state file found at the next start after a kill) puts
// page and speed back and removes the file. Only byte 3 of the page
// changes, never DCR, never a saved page (SP=0).

#include "platform/drive_commands.h"
#include "platform/pass_through.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class PassPlan {
public:
    static constexpr std::uint8_t kCutRetries = 1;

    // identity: the drive's name for its state file; stateDir: where those
    // files live (StateDir()); note: each thing the user should know, once.
    PassPlan(PassThrough& drive, std::string identity, std::string stateDir,
             std::function<void(const std::string&)> note);

    // Puts back what a run that was killed left in the drive (its state
    // file), and removes the file. True when there was one.
    bool RestoreLeftover();
    // For the fast passes: saves the page, then cuts the retry count. False
    // (with a note) where the drive does not allow it or the node was not
    // opened for writing; the drive then keeps its own.
    bool Cut();
    // Whether the retry count is cut now.
    bool IsCut() const { return m_cut; }
    // For the last pass: the saved count back, the speed lowered (SET
    // STREAMING over the disc's sectors up to lastLba, else SET CD SPEED).
    void PutBack(std::uint32_t lastLba);
    // The saved count back alone, the speed as it is (to time one failure
    // with it).
    void Uncut();
    // The failed reads' time under the cut against one with the saved
    // count: where the cut saves nothing, the drive ignores it, and the
    // count is left as the drive had it from then on.
    void Judge(std::chrono::milliseconds cut, std::chrono::milliseconds full);
    // Page and speed as they were, the state file removed. Safe to call
    // more than once.
    void Restore();
    // After a reset or "mode parameters changed": the current settings again.
    void Reapply();

    // The folder of the drives' state files: VELMORA_DRIVE_STATE, else the
    // user's state folder (XDG_STATE_HOME or ~/.local/state, %LOCALAPPDATA%
    // on Windows) with "velmora/drives".
    static std::string StateDir();
    // The state file's name for an identity: safe characters only.
    static std::string FileName(const std::string& identity);

private:
    std::optional<drive_cmd::RecoveryPage> Sense(drive_cmd::PageControl pc);
    bool Select(const drive_cmd::RecoveryPage& page);
    bool Speed(std::uint16_t kBps);
    // SET STREAMING: reads of [0, lastLba] at the last pass's speed, or
    // (restore) the drive's own performance back.
    bool Stream(bool restore);
    bool Slow();
    bool SaveState();
    void Arm();
    std::string Path() const;

    PassThrough& m_drive;
    std::string m_identity, m_dir;
    std::function<void(const std::string&)> m_note;
    std::optional<drive_cmd::RecoveryPage> m_saved; // current, as found
    drive_cmd::RecoveryPage m_changeable{};
    bool m_cut = false;
    bool m_slowed = false;
    bool m_streamed = false;    // the speed was set by SET STREAMING
    bool m_noStreaming = false; // the drive does not take SET STREAMING
    std::uint32_t m_lastLba = 0;
    bool m_off = false; // the drive will not take it, or ignores it
};
