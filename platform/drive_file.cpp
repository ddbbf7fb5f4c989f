#include "platform/drive_file.h"

#include "platform/drive_sense.h"
#include "platform/dvd_sector.h"
#include "platform/file_error.h"
#include "platform/system_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using Dir = PassThrough::Direction;
using drive_sense::Kind;
constexpr auto kProbeTimeout = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(500);
// Answers that ask for the same read again (a reset, a disc back) before it
// counts as failed.
constexpr int kMaxAgain = 8;
// How long a drive may stay "becoming ready" when no copy waits on it.
constexpr int kReadyPolls = 60;

// Sends cdb and returns the answer's bytes that came back; nothing on any error.
std::optional<std::vector<std::uint8_t>> Ask(PassThrough& drive, const drive_cmd::Cdb& cdb,
                                             std::size_t length) {
    std::vector<std::uint8_t> answer(length);
    const auto r = drive.Send(cdb.Span(), Dir::FromDrive, std::as_writable_bytes(std::span(answer)),
                              kProbeTimeout);
    if (!r.Good())
        return std::nullopt;
    answer.resize(length - std::min(length, r.residual));
    return answer;
}

} // namespace

std::string DriveFacts::Model() const {
    std::string m = vendor;
    for (const std::string* part : {&product, &revision})
        if (!part->empty())
            m += (m.empty() ? "" : " ") + *part;
    return m;
}

std::string DriveFacts::Identity() const {
    return vendor + "_" + product + "_" + revision + "_" + serial;
}

std::optional<bool> DriveFacts::Encrypted() const {
    if (!copyright)
        return std::nullopt;
    return copyright->protection != 0;
}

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

std::optional<DriveFacts> ProbeDrive(PassThrough& drive) {
    const auto inquiry = Ask(drive, drive_cmd::Inquiry(96), 96);
    const auto data = inquiry ? drive_cmd::ReadInquiry(*inquiry) : std::nullopt;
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
    const std::unique_ptr<PassThrough> drive = pass_through::Open(device, why);
    return drive ? ProbeDrive(*drive) : std::nullopt;
}

DriveFile::DriveFile(std::unique_ptr<PassThrough> drive, DriveFacts facts, std::string path,
                     std::string stateDir)
    : m_drive(std::move(drive)), m_facts(std::move(facts)), m_path(std::move(path)),
      m_plan(*m_drive, m_facts.Identity(), std::move(stateDir),
             [this](const std::string& text) { Note(text); }) {
    m_plan.RestoreLeftover();
}

DriveFile::~DriveFile() {
    m_plan.Restore();
}

void DriveFile::Note(const std::string& text) {
    const std::string line = m_path + ": " + text;
    if (std::find(m_noted.begin(), m_noted.end(), line) != m_noted.end())
        return;
    m_noted.push_back(line);
    if (m_steered && m_steering.note)
        m_steering.note(line);
}

void DriveFile::Doing(ReadSteering::Doing doing) {
    if (m_steered && m_steering.doing)
        m_steering.doing(doing);
}

void DriveFile::Fail(int error, const std::string& words) {
    throw FileError(m_path, error, words);
}

void DriveFile::Steer(const ReadSteering& steering) {
    const bool first = !m_steered;
    m_steering = steering;
    m_steered = true;
    if (first)
        for (const std::string& line : m_noted)
            if (m_steering.note)
                m_steering.note(line);
    switch (steering.pass) {
    case ReadSteering::Pass::Fast:
        if (!m_fingerprint)
            m_fingerprint = Fingerprint();
        m_plan.Cut();
        break;
    case ReadSteering::Pass::Last:
        m_plan.PutBack();
        Doing(ReadSteering::Doing::ReadingSlowly);
        break;
    case ReadSteering::Pass::Done:
        m_plan.Restore();
        break;
    }
}

std::uint64_t DriveFile::Size() {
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
    const std::uint32_t most =
        static_cast<std::uint32_t>(std::max<std::size_t>(m_drive->MaxTransfer() / kSectorSize, 1));
    std::size_t done = 0;
    while (done < buf.size()) {
        const std::uint64_t at = pos + done;
        const std::uint64_t first = at / kSectorSize;
        const std::uint64_t end = (pos + buf.size() + kSectorSize - 1) / kSectorSize;
        if (first > UINT32_MAX)
            return done;
        auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(end - first, most));
        // A piece that does not reach the end stops on the disc's 16-sector
        // grid, so no error-correction block is read by two commands.
        if (first + count < end && count > (first + count) % 16)
            count -= static_cast<std::uint32_t>((first + count) % 16);
        const std::uint32_t got = ReadSectors(static_cast<std::uint32_t>(first), count, fua);
        const auto skip = static_cast<std::size_t>(at - first * kSectorSize);
        const std::size_t avail = std::size_t{got} * kSectorSize;
        const std::size_t n = std::min(buf.size() - done, avail > skip ? avail - skip : 0);
        std::memcpy(buf.data() + done, m_buffer.data() + skip, n);
        done += n;
        if (got < count)
            break;
    }
    return done;
}

PassThrough::Reply DriveFile::SendRead(std::uint32_t lba, std::uint32_t count, bool fua) {
    m_buffer.resize(std::max<std::size_t>(m_buffer.size(), std::size_t{count} * kSectorSize));
    const auto cdb = count > 0xFFFF
                         ? drive_cmd::Read12(lba, count, fua)
                         : drive_cmd::Read10(lba, static_cast<std::uint16_t>(count), fua);
    const bool last = m_steered && m_steering.pass == ReadSteering::Pass::Last;
    return m_drive->Send(cdb.Span(), Dir::FromDrive,
                         std::span(m_buffer).first(std::size_t{count} * kSectorSize),
                         last ? kLastTimeout : kFastTimeout);
}

std::uint32_t DriveFile::ReadSectors(std::uint32_t lba, std::uint32_t count, bool fua) {
    for (int again = 0;; ++again) {
        const PassThrough::Reply r = SendRead(lba, count, fua);
        if (r.error != 0)
            Fail(r.error, "the system refused the read: " + system_text::ErrnoText(r.error));
        if (r.Good())
            return count;
        const auto sense = drive_sense::Parse(r.Sense());
        const Kind kind = sense    ? drive_sense::Classify(*sense)
                          : r.lost ? Kind::DriveFault
                                   : Kind::Other;
        const std::string code = sense ? " (" + drive_sense::Code(*sense) + ")" : "";
        const std::string words = std::string(drive_sense::Words(kind)) + code;
        if (again >= kMaxAgain)
            Fail(EIO, words);
        switch (kind) {
        case Kind::Recovered:
            return count;
        case Kind::EndOfDisc: {
            // READ CAPACITY may count up to 75 sectors past the last one
            // written: the sectors before the end are read one by one.
            if (count == 1)
                return 0;
            std::vector<std::byte> held;
            std::uint32_t got = 0;
            for (; got < count; ++got) {
                if (ReadSectors(lba + got, 1, fua) == 0)
                    break;
                held.insert(held.end(), m_buffer.begin(), m_buffer.begin() + kSectorSize);
            }
            std::copy(held.begin(), held.end(), m_buffer.begin());
            return got;
        }
        case Kind::NoDisc:
            WaitForDisc(true);
            continue;
        case Kind::BecomingReady:
            WaitForDisc(false);
            continue;
        case Kind::DiscChanged:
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
            if (m_plan.IsCut() && !m_judged) {
                // One failure read again with the drive's own count tells
                // whether the cut saves anything.
                m_judged = true;
                m_plan.PutBack();
                const PassThrough::Reply full = SendRead(lba, count, true);
                m_plan.Cut();
                if (full.Good())
                    return count;
                m_plan.Judge(r.took, full.took);
            }
            Fail(EIO, words);
        case Kind::DriveFault:
        case Kind::Other:
            Fail(EIO, words);
        }
    }
}

void DriveFile::WaitForDisc(bool out) {
    const bool waits = m_steered && m_steering.keepGoing;
    if (out && !waits)
        Fail(ENOMEDIUM, std::string(drive_sense::Words(Kind::NoDisc)));
    Doing(out ? ReadSteering::Doing::DiscOut : ReadSteering::Doing::Waiting);
    bool wasOut = out;
    for (int polls = 0;; ++polls) {
        if (waits ? !m_steering.keepGoing() : polls >= kReadyPolls)
            Fail(ENOMEDIUM, wasOut ? "the disc was taken out of the drive and the copy was "
                                     "stopped: insert the disc again and copy again to go on"
                                   : "the drive did not get the disc ready");
        m_drive->Pause(kPoll);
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
            Doing(ReadSteering::Doing::Waiting);
        } else if (kind != Kind::DiscChanged && kind != Kind::SettingsLost) {
            break; // the read says what is wrong now
        }
    }
    if (wasOut) {
        SameDisc();
        Note("the disc was taken out of the drive during the copy and put back");
    }
    m_plan.Reapply();
    Doing(ReadSteering::Doing::Reading);
}

void DriveFile::SameDisc() {
    if (!m_fingerprint)
        return;
    const std::optional<std::uint64_t> now = Fingerprint();
    if (now && *now != *m_fingerprint)
        Fail(ENOMEDIUM, "another disc is in the drive: insert the disc being copied and copy "
                        "again to go on");
}

std::optional<std::uint64_t> DriveFile::Fingerprint() {
    // The disc's size and its volume descriptors (sectors 16 to 31, where
    // the file systems name the disc and when it was made).
    std::uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](std::uint8_t b) { h = (h ^ b) * 1099511628211ULL; };
    if (const auto cap = Ask(*m_drive, drive_cmd::ReadCapacity(), 8))
        for (std::uint8_t b : *cap)
            mix(b);
    if (!SendRead(16, 16, false).Good())
        return std::nullopt;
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
    const PassThrough::Reply ready = drive->Send(cdb.Span(), Dir::None, {}, kProbeTimeout);
    if (ready.error != 0) {
        why = "the system refused commands to the drive (" + system_text::ErrnoText(ready.error) +
              ")";
        return nullptr;
    }
    std::optional<DriveFacts> facts = ProbeDrive(*drive);
    if (!facts) {
        why.clear(); // no optical drive: nothing to say
        return nullptr;
    }
    return std::make_unique<DriveFile>(std::move(drive), std::move(*facts), device,
                                       PassPlan::StateDir());
}
