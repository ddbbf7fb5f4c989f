/*
 * Presents an optical drive's disc as a readable input file: reads go out as READ(10)/READ(12)
 * through pass-through, and each failed answer is sorted by its sense data into a retry, a wait, a
 * short read, a halt or a thrown FileError. ProbeDrive gathers the drive's facts once, and
 * DriveFile keeps them for its size and identity. Read splits a request into pieces aligned to 16
 * sectors, and ReadSectors runs the retry loop for each piece. Steer ties the drive's retry
 * settings (PassPlan) to the copy's passes. Notes and the Doing state are reported only when new,
 * and both are held until Steer is first called. A fingerprint taken on the first fast pass lets a
 * disc that was put back be checked against the one being copied.
 */
#include "platform/drive_file.h"

#include "platform/drive_halt_error.h"
#include "platform/dvd_sector.h"
#include "platform/file_error.h"
#include "platform/system_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using Dir = PassThrough::Direction;
using drive_sense::Kind;
// Timeout for every command other than the copy's reads: the probe, TEST UNIT READY, GET EVENT
// STATUS and the fingerprint's READ CAPACITY.
constexpr auto kProbeTimeout = std::chrono::seconds(30);
// A wait looks at the copy's Stop this often, and asks the drive every
// kTicksPerPoll of them.
constexpr auto kTick = std::chrono::milliseconds(100);
// With a 100 ms tick, 5 ticks make one poll every 500 ms, so kReadyPolls of 240 lets the drive
// stay becoming ready for about two minutes.
constexpr int kTicksPerPoll = 5;
// Answers that ask for the same read again (a reset, a disc back) before it
// counts as failed.
constexpr int kMaxAgain = 8;
// How many polls (two a second) a drive may stay "becoming ready".
constexpr int kReadyPolls = 240;

// Sends cdb and returns the answer's bytes that came back; nothing on any error.
std::optional<std::vector<std::uint8_t>> Ask(PassThrough& drive, const drive_cmd::Cdb& cdb,
                                             std::size_t length) {
    // The buffer is the allocation length; the drive may send fewer bytes.
    std::vector<std::uint8_t> answer(length);
    const auto r = drive.Send(cdb.Span(), Dir::FromDrive, std::as_writable_bytes(std::span(answer)),
                              kProbeTimeout);
    if (!r.Good())
        return std::nullopt;
    // residual is the count of bytes that did not arrive, and min keeps a residual larger than
    // length from wrapping. For example, length 96 and residual 60 leave 36 bytes, and the
    // drive_cmd readers then check that length.
    answer.resize(length - std::min(length, r.residual));
    return answer;
}

} // namespace

// Parts are joined by single spaces, and empty parts are skipped, so an empty vendor leaves no
// leading space: vendor "" and product "X" give "X".
std::string DriveFacts::Model() const {
    std::string m = vendor;
    for (const std::string* part : {&product, &revision})
        if (!part->empty())
            m += (m.empty() ? "" : " ") + *part;
    return m;
}

// All four parts are kept even when empty, so the underscores stay in place; this is the string
// the constructor gives PassPlan to tell this drive.
std::string DriveFacts::Identity() const {
    return vendor + "_" + product + "_" + revision + "_" + serial;
}

// Any nonzero protection byte counts as encrypted. The result is unknown only when READ DVD
// STRUCTURE gave no usable answer.
std::optional<bool> DriveFacts::Encrypted() const {
    if (!copyright)
        return std::nullopt;
    return copyright->protection != 0;
}

// A bit clear in regionMask is a region the disc plays in, and a bit clear in region->mask is the
// drive's region, so the AND of their complements is zero when they share none. For example, a
// disc mask FEh and a drive mask FDh give 01h & 02h = 0, which is false. Type 0 (no region set)
// skips the test.
std::optional<bool> DriveFacts::GivesSectors() const {
    const std::optional<bool> encrypted = Encrypted();
    if (!encrypted)
        return std::nullopt;
    if (!*encrypted)
        return true;
    if (!unlocked)
        return std::nullopt;
    // A region-locked disc is refused by a drive whose region is not among
    // the disc's, unlocked or not.
    if (region && region->type != 0 && ((~copyright->regionMask) & (~region->mask) & 0xFF) == 0)
        return false;
    return *unlocked;
}

std::string DriveFacts::Summary() const {
    std::string text = Model().empty() ? std::string("An optical drive") : Model();
    // Profile 0 is worded as no disc, the same as no answer at all.
    text += profile && *profile != 0 ? "\nDisc: " + drive_cmd::ProfileName(*profile)
                                     : std::string("\nNo disc, or one it cannot name");
    const std::optional<bool> encrypted = Encrypted();
    text += !encrypted   ? "\nWhether the disc is encrypted is not known"
            : *encrypted ? "\nThe disc is encrypted"
                         : "\nThe disc is not encrypted";
    const std::optional<bool> gives = GivesSectors();
    text += !gives   ? "\nWhether the drive gives the disc's sectors is not known"
            : *gives ? "\nThe drive gives the disc's sectors"
                     : "\nThe drive does not give the disc's sectors: it has not been unlocked "
                       "for this disc, and Velmora does not decrypt";
    return text;
}

// Only INQUIRY must succeed. Each later question is optional, and a failed Ask leaves its field
// empty rather than failing the probe.
std::optional<DriveFacts> ProbeDrive(PassThrough& drive) {
    const auto inquiry = Ask(drive, drive_cmd::Inquiry(96), 96);
    const auto data = inquiry ? drive_cmd::ReadInquiry(*inquiry) : std::nullopt;
    // Device type 05h is the optical drive; anything else, or an answer too short to read, means
    // no facts.
    if (!data || data->deviceType != 0x05)
        return std::nullopt;
    DriveFacts facts;
    facts.vendor = data->vendor;
    facts.product = data->product;
    facts.revision = data->revision;
    if (const auto serial = Ask(drive, drive_cmd::InquirySerial(64), 64))
        facts.serial = drive_cmd::ReadSerial(*serial).value_or("");
    if (const auto config = Ask(drive, drive_cmd::GetConfiguration(8), 8))
        facts.profile = drive_cmd::ReadCurrentProfile(*config);
    if (const auto cap = Ask(drive, drive_cmd::ReadCapacity(), 8))
        if (const auto c = drive_cmd::ReadCapacityAnswer(*cap); c && c->blockLength == kSectorSize)
            facts.sectors = std::uint64_t{c->lastLba} + 1;
    if (const auto copy = Ask(drive, drive_cmd::ReadCopyright(0), 8))
        facts.copyright = drive_cmd::ReadCopyrightAnswer(*copy);
    // ASF and the region state are asked for only when layer 0 reports protection; for an
    // unencrypted disc, GivesSectors needs neither.
    if (facts.copyright && facts.copyright->protection != 0) {
        if (const auto asf = Ask(drive, drive_cmd::ReportKey(drive_cmd::kKeyAsf), 8))
            facts.unlocked = drive_cmd::ReadAsf(*asf);
        if (const auto rs = Ask(drive, drive_cmd::ReportKey(drive_cmd::kKeyRegion), 8))
            facts.region = drive_cmd::ReadRegionState(*rs);
    }
    return facts;
}

std::optional<DriveFacts> DescribeDrive(const std::string& device) {
    std::string why;
    // why is dropped here; the drive is let go when the pointer leaves scope.
    const std::unique_ptr<PassThrough> drive = pass_through::Open(device, why);
    return drive ? ProbeDrive(*drive) : std::nullopt;
}

// m_plan is declared after m_drive and m_facts, so both are built before the plan takes *m_drive
// and Identity(). The note callback captures this, so its notes reach Note, and they are held
// until Steer is first called.
DriveFile::DriveFile(std::unique_ptr<PassThrough> drive, DriveFacts facts, std::string path,
                     std::string stateDir)
    : m_drive(std::move(drive)), m_facts(std::move(facts)), m_path(std::move(path)),
      m_plan(*m_drive, m_facts.Identity(), std::move(stateDir),
             [this](const std::string& text) { Note(text); }) {
    m_plan.RestoreLeftover();
}

DriveFile::~DriveFile() {
    // Runs even when no Done pass was steered, so a copy ended by an exception still calls
    // Restore.
    m_plan.Restore();
}

// Lines are prefixed with the path and compared whole, so a repeated text is dropped. Every line
// is kept, so the first Steer can replay those noted before it.
void DriveFile::Note(const std::string& text) {
    const std::string line = m_path + ": " + text;
    if (std::find(m_noted.begin(), m_noted.end(), line) != m_noted.end())
        return;
    m_noted.push_back(line);
    if (m_steered && m_steering.note)
        m_steering.note(line);
}

void DriveFile::NoteKind(Kind kind, const std::string& code) {
    // One bit per Kind in a 32-bit mask, so each class is said once per file; Kind values must
    // stay below 32 for the shift.
    const std::uint32_t bit = 1U << static_cast<unsigned>(kind);
    if (m_kinds & bit)
        return;
    m_kinds |= bit;
    Note(std::string(drive_sense::Words(kind)) + " (" + code + ")");
}

void DriveFile::Doing(ReadSteering::Doing doing) {
    // Said when it changes: a wait polls many times.
    if (doing == m_doing)
        return;
    m_doing = doing;
    if (m_steered && m_steering.doing)
        m_steering.doing(doing);
}

void DriveFile::Fail(int error, const std::string& words) {
    throw FileError(m_path, error, words);
}

void DriveFile::Steer(const ReadSteering& steering) {
    // On the first call, notes gathered before any steering (the plan's included) are replayed to
    // the new callback.
    const bool first = !m_steered;
    m_steering = steering;
    m_steered = true;
    if (first)
        for (const std::string& line : m_noted)
            if (m_steering.note)
                m_steering.note(line);
    switch (steering.pass) {
    case ReadSteering::Pass::Fast:
        Doing(ReadSteering::Doing::Reading);
        // The fingerprint is taken once, before Cut, so sectors 16 to 31 are read while the
        // drive's own retries are still on.
        if (!m_fingerprint)
            m_fingerprint = Fingerprint();
        m_plan.Cut();
        break;
    case ReadSteering::Pass::Last:
        // The retries are put back, up to the last LBA, before the slow reading is announced.
        m_plan.PutBack(LastLba());
        Doing(ReadSteering::Doing::ReadingSlowly);
        break;
    case ReadSteering::Pass::Done:
        m_plan.Restore();
        break;
    }
}

std::uint64_t DriveFile::Size() {
    // READ CAPACITY gave nothing, or gave a block length other than kSectorSize.
    if (!m_facts.sectors)
        Fail(EIO, "the drive does not say how large the disc is");
    return *m_facts.sectors * kSectorSize;
}

std::size_t DriveFile::ReadAt(std::uint64_t pos, std::span<std::byte> buf) {
    return Read(pos, buf, false);
}

std::size_t DriveFile::ReadAtUncached(std::uint64_t pos, std::span<std::byte> buf) {
    return Read(pos, buf, true);
}

std::size_t DriveFile::Read(std::uint64_t pos, std::span<std::byte> buf, bool fua) {
    // The largest read in sectors, and never below one, so a small MaxTransfer still makes
    // progress.
    const std::uint32_t most =
        static_cast<std::uint32_t>(std::max<std::size_t>(m_drive->MaxTransfer() / kSectorSize, 1));
    std::size_t done = 0;
    while (done < buf.size()) {
        const std::uint64_t at = pos + done;
        const std::uint64_t first = at / kSectorSize;
        // The end is the sector after the request's last byte, rounded up. A first LBA past 32
        // bits cannot be addressed, so the call returns what it has.
        const std::uint64_t end = (pos + buf.size() + kSectorSize - 1) / kSectorSize;
        if (first > UINT32_MAX)
            return done;
        auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(end - first, most));
        // A piece that does not reach the end stops on the disc's 16-sector
        // grid, so no error-correction block is read by two commands.
        if (first + count < end && count > (first + count) % 16)
            count -= static_cast<std::uint32_t>((first + count) % 16);
        const std::uint32_t got = ReadSectors(static_cast<std::uint32_t>(first), count, fua);
        // skip is how far pos lies into the first sector. When got is 0, avail is 0 and nothing is
        // copied.
        const auto skip = static_cast<std::size_t>(at - first * kSectorSize);
        const std::size_t avail = std::size_t{got} * kSectorSize;
        const std::size_t n = std::min(buf.size() - done, avail > skip ? avail - skip : 0);
        std::memcpy(buf.data() + done, m_buffer.data() + skip, n);
        done += n;
        // Fewer sectors than asked means the disc ended: a short read.
        if (got < count)
            break;
    }
    return done;
}

PassThrough::Reply DriveFile::SendRead(std::uint32_t lba, std::uint32_t count, bool fua) {
    // The buffer only grows, so m_buffer[0..count sectors) always exists for the reply.
    m_buffer.resize(std::max<std::size_t>(m_buffer.size(), std::size_t{count} * kSectorSize));
    // READ(10) carries a 16-bit count, so larger counts need READ(12). The last pass waits 120 s
    // instead of 30.
    const auto cdb = count > 0xFFFF
                         ? drive_cmd::Read12(lba, count, fua)
                         : drive_cmd::Read10(lba, static_cast<std::uint16_t>(count), fua);
    const bool last = m_steered && m_steering.pass == ReadSteering::Pass::Last;
    return m_drive->Send(cdb.Span(), Dir::FromDrive,
                         std::span(m_buffer).first(std::size_t{count} * kSectorSize),
                         last ? kLastTimeout : kFastTimeout);
}

std::uint32_t DriveFile::LastLba() const {
    // Clamped to 32 bits for PutBack; 0 when the size is unknown or zero.
    return m_facts.sectors && *m_facts.sectors > 0
               ? static_cast<std::uint32_t>(
                     std::min<std::uint64_t>(*m_facts.sectors - 1, UINT32_MAX))
               : 0;
}

void DriveFile::Fault(const std::string& words) {
    // A drive that reads the disc elsewhere and times out here has a fault of
    // its own, which more reads will not mend: the copy halts after this
    // read, which counts as failed for this pass.
    const bool halts = m_steered && m_steering.halt;
    // Without a good read yet, only the first fault's words are kept, and GoodRead raises the halt
    // later. Either way the halt is raised at most once, and this read throws.
    if (halts && m_metGood && !m_halted) {
        m_halted = true;
        m_steering.halt(FileError(m_path, EIO, HaltWords(words)));
    } else if (m_fault.empty()) {
        m_fault = words;
    }
    Fail(EIO, words);
}

std::string DriveFile::HaltWords(const std::string& words) {
    return words + " while it reads the disc elsewhere: a fault of the drive, not of the disc. "
                   "The copy stopped, and what it read is kept with its map; let the drive "
                   "rest (or use another) and rip again to go on";
}

std::uint32_t DriveFile::GoodRead(std::uint32_t count) {
    // A fault met before the drive read anything good halts the copy now.
    m_metGood = true;
    // m_halted is shared with Fault, so the halt callback is called once per file.
    if (!m_fault.empty() && !m_halted && m_steered && m_steering.halt) {
        m_halted = true;
        m_steering.halt(FileError(m_path, EIO, HaltWords(m_fault)));
    }
    return count;
}

std::uint32_t DriveFile::ReadToTheEnd(std::uint32_t lba, std::uint32_t count, bool fua) {
    // READ CAPACITY may count up to 75 sectors past the last one written:
    // the sectors before the end are read one by one.
    std::vector<std::byte> held;
    // Each one-sector read overwrites the start of m_buffer, so the sectors are gathered in held
    // and copied back as one run. For example, a count of 32 with the end after 5 returns 5, with
    // those 5 sectors at the front of m_buffer.
    std::uint32_t got = 0;
    for (; got < count; ++got) {
        // A single sector past the end makes ReadSectors return 0, which stops the loop.
        if (ReadSectors(lba + got, 1, fua) == 0)
            break;
        held.insert(held.end(), m_buffer.begin(), m_buffer.begin() + kSectorSize);
    }
    std::copy(held.begin(), held.end(), m_buffer.begin());
    return got;
}

bool DriveFile::JudgeCut(std::uint32_t lba, std::uint32_t count, const PassThrough::Reply& cut) {
    // One failure read again with the drive's own count tells whether the
    // cut saves anything.
    m_judged = true;
    m_plan.Uncut();
    // With FUA and the retries put back, then cut again. A good reply leaves its data in m_buffer
    // for the caller; a bad one gives Judge both durations.
    const PassThrough::Reply full = SendRead(lba, count, true);
    m_plan.Cut();
    if (full.Good())
        return true;
    m_plan.Judge(cut.took, full.took);
    return false;
}

std::uint32_t DriveFile::ReadSectors(std::uint32_t lba, std::uint32_t count, bool fua) {
    for (int again = 0;; ++again) {
        const PassThrough::Reply r = SendRead(lba, count, fua);
        // A refusal by the system, not the drive, fails at once with its errno, and nothing is
        // retried.
        if (r.error != 0)
            Fail(r.error, "the system refused the read: " + system_text::ErrnoText(r.error));
        if (r.Good())
            return GoodRead(count);
        const auto sense = drive_sense::Parse(r.Sense());
        // Without sense data, a reply marked lost is taken as a fault of the drive.
        const Kind kind = sense    ? drive_sense::Classify(*sense)
                          : r.lost ? Kind::DriveFault
                                   : Kind::Other;
        const std::string code = sense ? " (" + drive_sense::Code(*sense) + ")" : "";
        const std::string words = std::string(drive_sense::Words(kind)) + code;
        // again counts every answer, waits and reapplies included, so a ninth answer that is not
        // good fails with its words.
        if (again >= kMaxAgain)
            Fail(EIO, words);
        // No disc and becoming ready are reported by the wait, and drive faults by Fault, so they
        // are not noted here.
        if (sense && kind != Kind::NoDisc && kind != Kind::BecomingReady &&
            kind != Kind::DriveFault)
            NoteKind(kind, drive_sense::Code(*sense));
        switch (kind) {
        case Kind::Recovered:
            return GoodRead(count);
        case Kind::EndOfDisc:
            // A single sector past the end reads as 0 sectors; a longer piece is read again one
            // sector at a time to find the end.
            return count == 1 ? 0 : ReadToTheEnd(lba, count, fua);
        case Kind::NoDisc:
            WaitForDisc(true);
            continue;
        case Kind::BecomingReady:
            WaitForDisc(false);
            continue;
        case Kind::DiscChanged:
            // SameDisc throws when the disc is another; otherwise the plan's settings go back on
            // before the read repeats.
            SameDisc();
            m_plan.Reapply();
            continue;
        case Kind::SettingsLost:
            m_plan.Reapply();
            continue;
        case Kind::Encrypted:
        case Kind::Region:
        case Kind::Unsupported:
            Fail(EACCES, words);
        case Kind::BadBlock:
            // Only while the retries are cut, and only once: a block the full retries can read
            // counts as good.
            if (m_plan.IsCut() && !m_judged && JudgeCut(lba, count, r))
                return GoodRead(count);
            Fail(EIO, words);
        case Kind::DriveFault:
            Fault(words);
        case Kind::Other:
            Fail(EIO, words);
        }
    }
}

void DriveFile::WaitForDisc(bool out) {
    const bool waits = m_steered && m_steering.keepGoing;
    // Becoming ready waits even without keepGoing, but a missing disc fails at once unless the
    // copy may wait.
    if (out && !waits)
        Fail(ENOMEDIUM, std::string(drive_sense::Words(Kind::NoDisc)));
    Doing(out ? ReadSteering::Doing::DiscOut : ReadSteering::Doing::Waiting);
    bool wasOut = out;
    int readyPolls = 0;
    for (int tick = 1;; ++tick) {
        // A Stop while the disc is out ends the wait at once; the copy keeps
        // what it read, as for any Stop.
        if (waits && !m_steering.keepGoing())
            throw DriveHaltError(m_path, ECANCELED, "stopped while waiting for the drive", true);
        m_drive->Pause(kTick);
        if (tick % kTicksPerPoll != 0)
            continue;
        // While the drive says no disc is in it, there is nothing to ask more.
        if (DiscPresent() == false) {
            wasOut = true;
            Doing(ReadSteering::Doing::DiscOut);
            continue;
        }
        const auto cdb = drive_cmd::TestUnitReady();
        const PassThrough::Reply r = m_drive->Send(cdb.Span(), Dir::None, {}, kProbeTimeout);
        if (r.Good())
            break;
        const auto sense = drive_sense::Parse(r.Sense());
        const Kind kind = sense ? drive_sense::Classify(*sense) : Kind::Other;
        if (kind == Kind::NoDisc) {
            wasOut = true;
            Doing(ReadSteering::Doing::DiscOut);
        } else if (kind == Kind::BecomingReady) {
            if (++readyPolls > kReadyPolls)
                Fail(ENOMEDIUM, "the drive did not get the disc ready");
            NoteKind(kind, drive_sense::Code(*sense));
            Doing(ReadSteering::Doing::Waiting);
        } else if (kind != Kind::DiscChanged && kind != Kind::SettingsLost) {
            break; // the read says what is wrong now
        }
    }
    // Only a disc that was out needs its fingerprint checked. The settings are applied again in
    // every case.
    if (wasOut) {
        SameDisc();
        Note("the disc was taken out of the drive during the copy and put back; the copy went on");
    }
    m_plan.Reapply();
    Doing(ReadSteering::Doing::Reading);
}

std::optional<bool> DriveFile::DiscPresent() {
    // Nothing when the command fails or the answer is too short to read.
    const auto answer = Ask(*m_drive, drive_cmd::MediaEvent(8), 8);
    const auto status = answer ? drive_cmd::ReadMediaEvent(*answer) : std::nullopt;
    if (!status)
        return std::nullopt;
    return status->present;
}

void DriveFile::SameDisc() {
    // Before the first fast pass there is no fingerprint to compare, so any disc is accepted.
    if (!m_fingerprint)
        return;
    // A disc just put back may still answer "becoming ready" or its unit
    // attention first.
    std::optional<std::uint64_t> now;
    // Up to four tries, 500 ms apart, give a disc just put back time to answer.
    for (int i = 0; i < 4 && !now; ++i) {
        if (i > 0)
            m_drive->Pause(kTick * kTicksPerPoll);
        now = Fingerprint();
    }
    // A fingerprint that cannot be taken differs from the stored one, so it halts with the second
    // message.
    if (now == m_fingerprint)
        return;
    // Clears the DiscOut state before the copy is halted.
    Doing(ReadSteering::Doing::Reading);
    throw DriveHaltError(m_path, ENOMEDIUM,
                         now ? "another disc is in the drive. The copy stopped, and what it read "
                               "is kept with its map; put the disc being copied back in and rip "
                               "again to go on"
                             : "the disc put back in the drive cannot be told to be the one being "
                               "copied. The copy stopped, and what it read is kept with its map; "
                               "put the disc being copied back in and rip again to go on",
                         false);
}

std::optional<std::uint64_t> DriveFile::Fingerprint() {
    // The disc's size and its volume descriptors (sectors 16 to 31, where
    // the file systems name the disc and when it was made).
    std::uint64_t h = 1469598103934665603ULL;
    // Each byte is XORed in and then multiplied by a constant, over READ CAPACITY's 8 bytes
    // followed by the 16 sectors from LBA 16.
    auto mix = [&h](std::uint8_t b) { h = (h ^ b) * 1099511628211ULL; };
    const auto cap = Ask(*m_drive, drive_cmd::ReadCapacity(), 8);
    if (!cap)
        return std::nullopt;
    for (std::uint8_t b : *cap)
        mix(b);
    // SendRead is used directly, not ReadSectors, so a failure means no fingerprint, with no
    // waits, retries or notes.
    if (!SendRead(16, 16, false).Good())
        return std::nullopt;
    // A good read of the disc lets a later fault halt the copy.
    m_metGood = true;
    for (std::size_t i = 0; i < 16 * kSectorSize; ++i)
        mix(static_cast<std::uint8_t>(m_buffer[i]));
    return h;
}

std::unique_ptr<DriveFile> drive_file::Open(const std::string& device, std::string& why) {
    why.clear();
    std::unique_ptr<PassThrough> drive = pass_through::Open(device, why);
    if (!drive)
        return nullptr;
    const auto cdb = drive_cmd::TestUnitReady();
    // Only a refusal by the system fails here; a drive that answers "not ready" still goes on to
    // the probe.
    const PassThrough::Reply ready = drive->Send(cdb.Span(), Dir::None, {}, kProbeTimeout);
    if (ready.error != 0) {
        why = "the system refused commands to the drive (" + system_text::ErrnoText(ready.error) +
              ")";
        return nullptr;
    }
    std::optional<DriveFacts> facts = ProbeDrive(*drive);
    if (!facts) {
        // No optical drive leaves why empty, so the caller reads the block device and has nothing
        // to report.
        why.clear(); // no optical drive: nothing to say
        return nullptr;
    }
    return std::make_unique<DriveFile>(std::move(drive), std::move(*facts), device,
                                       PassPlan::StateDir());
}
