/*
 * Steers the drive's read retry count and read speed through a PassThrough across a rip's passes,
 * keeping what it needs to undo each change. Cut senses the current and changeable recovery pages,
 * writes them to a synced state file, arms undo commands for a signal, then selects a page with a
 * lower byte 3 and reads it back to confirm. PutBack, Uncut, Judge and Reapply move between the
 * cut count, the saved count and the slow speed, and Restore undoes all of it and removes the
 * file. A set m_saved means something may have changed, and every undoing method returns at once
 * without it.
 */
#include "platform/pass_plan.h"

#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/path_text.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

using drive_cmd::PageControl;
using drive_cmd::RecoveryPage;
// Every command sent here waits this long, which is above the 7 s floor noted in pass_through.cpp.
constexpr auto kTimeout = std::chrono::seconds(30);
// The last pass reads at 2x: slower reads give a weak block its best chance.
constexpr std::uint16_t kSlowSpeed = 2 * drive_cmd::kDvd1x;

// Two lowercase hex digits per byte, high nibble first, so a page of N bytes becomes 2N
// characters; a byte 0x1f gives "1f".
std::string Hex(const RecoveryPage& p) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : p) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Reads what Hex wrote. Text whose length is not exactly twice the page size gives nullopt, and so
// does any pair strtoul does not consume whole: "1g" stops after one character.
std::optional<RecoveryPage> FromHex(const std::string& s) {
    RecoveryPage p{};
    if (s.size() != p.size() * 2)
        return std::nullopt;
    for (std::size_t i = 0; i < p.size(); ++i) {
        char* end = nullptr;
        const std::string byte = s.substr(2 * i, 2);
        const unsigned long v = std::strtoul(byte.c_str(), &end, 16);
        if (end != byte.c_str() + 2)
            return std::nullopt;
        p[i] = static_cast<std::uint8_t>(v);
    }
    return p;
}

} // namespace

// Only stores its arguments; nothing reaches the drive until a method is called. Only a reference
// to drive is kept, so it must outlive the plan.
PassPlan::PassPlan(PassThrough& drive, std::string identity, std::string stateDir,
                   std::function<void(const std::string&)> note)
    : m_drive(drive), m_identity(std::move(identity)), m_dir(std::move(stateDir)),
      m_note(std::move(note)) {}

// An empty result means no state folder: Path() is then empty, SaveState fails and Cut leaves the
// retries alone. XDG_STATE_HOME counts only when it is an absolute path.
std::string PassPlan::StateDir() {
    // Read while the program starts a copy, before any thread changes the
    // environment (none does).
    // NOLINTBEGIN(concurrency-mt-unsafe)
    if (const char* dir = std::getenv("VELMORA_DRIVE_STATE"); dir && *dir)
        return dir;
#ifdef _WIN32
    const char* base = std::getenv("LOCALAPPDATA");
    return base ? std::string(base) + "\\velmora\\drives" : std::string();
#else
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return std::string(state) + "/velmora/drives";
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.local/state/velmora/drives" : std::string();
#endif
    // NOLINTEND(concurrency-mt-unsafe)
}

// Each character that is not a letter, digit, '-' or '.' becomes '_', so "ACME DVD/RW" gives
// "ACME_DVD_RW.state" and a slash never reaches the path.
std::string PassPlan::FileName(const std::string& identity) {
    std::string name;
    for (char c : identity)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') ? c : '_';
    return name + ".state";
}

std::string PassPlan::Path() const {
    return m_dir.empty() ? std::string() : m_dir + "/" + FileName(m_identity);
}

// MODE SENSE(10) of the recovery page with the given page control, into a 64-byte buffer; any
// failed command gives nullopt.
std::optional<RecoveryPage> PassPlan::Sense(PageControl pc) {
    std::array<std::byte, 64> answer{};
    const auto cdb = drive_cmd::ModeSense10(pc, drive_cmd::kRecoveryPage, answer.size());
    const PassThrough::Reply r =
        m_drive.Send(cdb.Span(), PassThrough::Direction::FromDrive, answer, kTimeout);
    if (!r.Good())
        return std::nullopt;
    // The residual trims the buffer to what the drive actually sent: a residual of 44 leaves 20
    // bytes for ReadRecoveryPage.
    const auto bytes = std::as_bytes(std::span(answer)).first(answer.size() - r.residual);
    return drive_cmd::ReadRecoveryPage(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

bool PassPlan::Select(const RecoveryPage& page) {
    std::vector<std::uint8_t> list = drive_cmd::ModeSelectList(page);
    const auto cdb = drive_cmd::ModeSelect10(static_cast<std::uint16_t>(list.size()));
    return m_drive
        .Send(cdb.Span(), PassThrough::Direction::ToDrive, std::as_writable_bytes(std::span(list)),
              kTimeout)
        .Good();
}

// SET CD SPEED carries no data, hence Direction::None and an empty buffer.
bool PassPlan::Speed(std::uint16_t kBps) {
    const auto cdb = drive_cmd::SetCdSpeed(kBps);
    return m_drive.Send(cdb.Span(), PassThrough::Direction::None, {}, kTimeout).Good();
}

bool PassPlan::Stream(bool restore) {
    // m_lastLba must be set first; PutBack sets it before anything calls Slow.
    std::vector<std::uint8_t> d = drive_cmd::StreamingDescriptor(restore, m_lastLba, kSlowSpeed);
    const auto cdb = drive_cmd::SetStreaming();
    return m_drive
        .Send(cdb.Span(), PassThrough::Direction::ToDrive, std::as_writable_bytes(std::span(d)),
              kTimeout)
        .Good();
}

// SET STREAMING is tried only once lastLba is known and the drive has not refused it before. Its
// first success sets m_streamed and arms again, so the undo list also restores streaming. A
// refusal sets m_noStreaming and falls through to SET CD SPEED, which later calls (Reapply) then
// go to directly.
bool PassPlan::Slow() {
    // DVD drives take their read speed from SET STREAMING; older ones from
    // SET CD SPEED alone. One that refuses the first is not asked again.
    if (!m_noStreaming && m_lastLba > 0) {
        if (Stream(false)) {
            if (!m_streamed) {
                m_streamed = true;
                Arm();
            }
            return true;
        }
        m_noStreaming = true;
    }
    return Speed(kSlowSpeed);
}

// Needs m_saved, which Cut senses first. The file is synced and committed before true is returned,
// so a record is on disk before the drive is changed. A failure in create_directories is ignored
// and shows up at Create instead.
bool PassPlan::SaveState() {
    const std::string path = Path();
    if (path.empty())
        return false;
    std::ostringstream text;
    text << "velmora drive state 1\nidentity=" << m_identity << "\ncurrent=" << Hex(*m_saved)
         << "\nchangeable=" << Hex(m_changeable) << "\n";
    // The default line is optional: a drive that will not report its defaults still gets a state
    // file.
    if (const auto def = Sense(PageControl::Default))
        text << "default=" << Hex(*def) << "\n";
    std::error_code ec;
    std::filesystem::create_directories(path_text::ToPath(m_dir), ec);
    try {
        const std::string s = text.str();
        const auto file = FileLayer::System().Create(path);
        file->WriteAt(0, std::as_bytes(std::span(s)));
        file->Sync();
        file->Commit();
        return true;
    } catch (const FileError&) {
        return false;
    }
}

// Builds ready-made commands for pass_through::SendArmed: MODE SELECT of the saved page, SET CD
// SPEED at full speed, and, once SET STREAMING has been used, a streaming restore. Each call
// replaces the whole armed list.
void PassPlan::Arm() {
    // Page and speed back, from a signal handler or an exit that runs no
    // destructors.
    PassThrough::Armed select, speed;
    const std::vector<std::uint8_t> list = drive_cmd::ModeSelectList(*m_saved);
    const auto cdb = drive_cmd::ModeSelect10(static_cast<std::uint16_t>(list.size()));
    std::copy(cdb.bytes.begin(), cdb.bytes.end(), select.cdb.begin());
    select.cdbLength = cdb.length;
    for (std::size_t i = 0; i < list.size(); ++i)
        select.data[i] = std::byte{list[i]};
    select.dataLength = list.size();
    const auto fast = drive_cmd::SetCdSpeed(drive_cmd::kMaxSpeed);
    std::copy(fast.bytes.begin(), fast.bytes.end(), speed.cdb.begin());
    speed.cdbLength = fast.length;
    // Before any SET STREAMING there is nothing to undo there, so two commands are armed.
    if (!m_streamed) {
        const PassThrough::Armed both[] = {select, speed};
        m_drive.Arm(both);
        return;
    }
    PassThrough::Armed stream;
    const auto streaming = drive_cmd::SetStreaming();
    std::copy(streaming.bytes.begin(), streaming.bytes.end(), stream.cdb.begin());
    stream.cdbLength = streaming.length;
    const std::vector<std::uint8_t> d = drive_cmd::StreamingDescriptor(true, m_lastLba, 0);
    for (std::size_t i = 0; i < d.size(); ++i)
        stream.data[i] = std::byte{d[i]};
    stream.dataLength = d.size();
    const PassThrough::Armed all[] = {select, speed, stream};
    m_drive.Arm(all);
}

// Reads at most 4096 bytes and uses only the current= line. A missing or unreadable file gives
// false. When a page is found but the node is read-only, the file is kept. Otherwise the file is
// removed even when its page was missing, malformed or refused, so a damaged file does not stop
// later starts.
bool PassPlan::RestoreLeftover() {
    const std::string path = Path();
    if (path.empty())
        return false;
    std::string text;
    try {
        const auto file = FileLayer::System().OpenRead(path);
        text.resize(static_cast<std::size_t>(std::min<std::uint64_t>(file->Size(), 4096)));
        text.resize(file->ReadAt(0, std::as_writable_bytes(std::span(text))));
    } catch (const FileError&) {
        return false;
    }
    std::istringstream lines(text);
    std::optional<RecoveryPage> current;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("current="))
            current = FromHex(line.substr(8));
    if (current && !m_drive.MayChangeSettings())
        return false; // kept for a run that may put it back
    if (current && Select(*current)) {
        Stream(true);
        Speed(drive_cmd::kMaxSpeed);
        m_note("the drive's retry count and speed, left changed by a run that was ended, "
               "were put back");
    }
    // A removal error is ignored; the file stays and is tried again at the next start.
    try {
        FileLayer::System().Remove(path);
    } catch (const FileError&) {
    }
    return true;
}

// First undoes a slow speed left by PutBack, clearing m_slowed only when both commands succeed. It
// then answers from memory: true when already cut, false when an earlier try failed or Judge
// switched the cut off, so each note is given only once.
bool PassPlan::Cut() {
    if (m_slowed && (!m_streamed || Stream(true)) && Speed(drive_cmd::kMaxSpeed))
        m_slowed = false;
    if (m_cut)
        return true;
    if (m_off)
        return false;
    // Set first so every early return below leaves it set; only full success at the end clears it.
    m_off = true; // until the cut holds
    if (!m_drive.MayChangeSettings()) {
        m_note("the drive's own retries stay as they are: its device is open for reading only");
        return false;
    }
    m_saved = Sense(PageControl::Current);
    const auto changeable = Sense(PageControl::Changeable);
    if (!m_saved || !changeable) {
        m_note("the drive's own retries stay as they are: it does not report its error "
               "recovery page");
        return false;
    }
    m_changeable = *changeable;
    // A zero mask for byte 3 means no bit of the retry count may change.
    if (m_changeable[3] == 0) {
        m_note("the drive's own retries stay as they are: the drive does not let them change");
        return false;
    }
    // Saving comes before any change: a kill after an unsaved change would leave the drive altered
    // with no record to undo it.
    if (!SaveState()) {
        m_note("the drive's own retries stay as they are: its settings could not be saved to " +
               Path());
        return false;
    }
    // Armed before the Select, so a signal that arrives right after the cut still finds the undo
    // commands.
    Arm();
    RecoveryPage cut = *m_saved;
    // Only the changeable bits take kCutRetries and the rest keep the saved value. With saved
    // 0x20: mask 0xFF gives 0x01; mask 0x0F gives (0x20 & 0xF0) | 0x01 = 0x21.
    cut[3] = static_cast<std::uint8_t>((m_saved->at(3) & ~m_changeable[3]) |
                                       (kCutRetries & m_changeable[3]));
    const bool taken = Select(cut);
    const auto back = Sense(PageControl::Current);
    // A drive may accept MODE SELECT and still keep its count, so success means the sensed byte 3
    // equals the cut. On failure Restore undoes everything and clears m_saved, and m_off stays
    // set.
    if (!taken || !back || (*back)[3] != cut[3]) {
        m_note("the drive's own retries stay as they are: the drive refused a lower count");
        Restore();
        return false;
    }
    m_cut = true;
    m_off = false;
    return true;
}

// m_cut is cleared only when the drive takes the page, so after a refusal IsCut() still says true.
void PassPlan::Uncut() {
    if (m_saved && m_cut && Select(*m_saved))
        m_cut = false;
}

// Does nothing unless Cut got as far as saving. The speed is lowered only once; when both speed
// commands fail m_slowed stays false and the next PutBack tries again.
void PassPlan::PutBack(std::uint32_t lastLba) {
    if (!m_saved)
        return;
    m_lastLba = lastLba;
    Uncut();
    if (!m_slowed && m_drive.MayChangeSettings())
        m_slowed = Slow();
}

// cut * 5 < full * 4 means the cut took under 80% of the full time. With full 1000 ms: cut 700
// gives 3500 < 4000 and the cut stays; cut 850 gives 4250 and it is dropped. m_off then makes Cut
// return false for the rest of the run.
void PassPlan::Judge(std::chrono::milliseconds cut, std::chrono::milliseconds full) {
    // A cut that saves less than a fifth of a failure's time is not taken.
    if (!m_cut || cut * 5 < full * 4)
        return;
    m_note("the drive ignores a lower retry count (a failed read took " +
           std::to_string(cut.count()) + " ms with it, " + std::to_string(full.count()) +
           " ms without): its own retries stay");
    if (m_saved)
        Select(*m_saved);
    m_cut = false;
    m_off = true;
}

// Command results are not checked here; the flags are left as they are.
void PassPlan::Reapply() {
    if (!m_saved)
        return;
    if (m_cut) {
        RecoveryPage cut = *m_saved;
        cut[3] = static_cast<std::uint8_t>((m_saved->at(3) & ~m_changeable[3]) |
                                           (kCutRetries & m_changeable[3]));
        Select(cut);
    }
    if (m_slowed)
        Slow();
}

// Without m_saved nothing was changed, or it was already restored, so a second call returns at
// once. Arm with an empty list disarms, so a later signal does not resend the undo. m_off and
// m_noStreaming are kept.
void PassPlan::Restore() {
    if (!m_saved)
        return;
    Select(*m_saved);
    if (m_streamed)
        Stream(true);
    Speed(drive_cmd::kMaxSpeed);
    m_drive.Arm({});
    m_streamed = false;
    m_cut = false;
    m_slowed = false;
    m_saved.reset();
    try {
        FileLayer::System().Remove(Path());
    } catch (const FileError&) {
    }
}
