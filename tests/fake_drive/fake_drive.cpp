/*
 * A simulated DVD drive for tests, backed by an image file: it answers SCSI command blocks through
 * Send and block-device reads through PlainRead. Both paths reach Read, which first hands out
 * outcomes queued by scripted events (Pending), then applies damage entries to the 16-sector
 * blocks a read touches, and charges simulated milliseconds to m_clock. The retry count set by
 * MODE SELECT is written to an optional state file by SaveState and loaded by the next FakeDrive's
 * constructor, so it outlives one instance. An optional log gets one line per command, and Arm
 * stores commands for SendArmedNow to send later.
 */
#include "fake_drive.h"

#include "platform/drive_commands.h"
#include "platform/file_error.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sstream>
#include <utility>

namespace {

using drive_cmd::GetBe16;
using drive_cmd::GetBe32;

// Two lowercase hex digits for the log's opcode field; for example, 10 gives "0a".
std::string Hex2(std::uint8_t v) {
    char t[4];
    std::snprintf(t, sizeof t, "%02x", v);
    return t;
}

} // namespace

// The image size is counted in whole sectors, so a trailing partial sector is dropped; a 5000-byte
// image gives 2.
FakeDrive::FakeDrive(Config config) : m_config(std::move(config)) {
    m_image = std::fopen(m_config.image.c_str(), "rb");
    if (m_image) {
        std::fseek(m_image, 0, SEEK_END);
        m_sectors = static_cast<std::uint64_t>(std::ftell(m_image)) / 2048;
    }
    // The log is opened for appending, so several drives or runs add to one file.
    if (!m_config.logFile.empty())
        m_log = std::fopen(m_config.logFile.c_str(), "ab");
    // A drive keeps its page until power off: what an earlier run left.
    if (!m_config.stateFile.empty())
        if (std::FILE* f = std::fopen(m_config.stateFile.c_str(), "r")) {
            // The state file holds "retry=N". If it is missing or unparsable, m_retries keeps its
            // initial value.
            unsigned r = 0;
            if (std::fscanf(f, "retry=%u", &r) == 1)
                m_retries = r;
            std::fclose(f);
        }
}

FakeDrive::~FakeDrive() {
    if (m_image)
        std::fclose(m_image);
    if (m_log)
        std::fclose(m_log);
}

// Lines are either "event N word", where word is one of five names, or "first count kind", where
// weak and hang need one more number. Blank lines and "#" lines are skipped. The first bad line
// stops parsing with why set, and entries already added stay in config.
bool FakeDrive::ParseDamage(const std::string& text, Config& config, std::string& why) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string first;
        if (!(in >> first) || first.starts_with('#'))
            continue;
        if (first == "event") {
            std::uint64_t n = 0;
            std::string what;
            if (!(in >> n >> what) ||
                (what != "tray-open" && what != "other-disc" && what != "changed" &&
                 what != "reset" && what != "becoming-ready")) {
                why = "bad event line: " + line;
                return false;
            }
            // A repeated event number replaces the earlier event; N counts reads from 1.
            config.events[n] = what;
            continue;
        }
        Damage d;
        std::string kind;
        // strtoull yields 0 for text that is not a number, so such a line damages from block 0.
        d.firstBlock = std::strtoull(first.c_str(), nullptr, 10);
        if (!(in >> d.count >> kind)) {
            why = "bad damage line: " + line;
            return false;
        }
        if (kind == "hard")
            d.kind = Damage::Kind::Hard;
        else if (kind == "scrambled")
            d.kind = Damage::Kind::Scrambled;
        else if ((kind == "weak" || kind == "hang") && (in >> d.arg))
            d.kind = kind == "weak" ? Damage::Kind::Weak : Damage::Kind::Hang;
        else {
            why = "bad damage line: " + line;
            return false;
        }
        config.damage.push_back(d);
    }
    return true;
}

// An empty word selects the same behaviour as "honours".
std::optional<FakeDrive::Personality> FakeDrive::ParsePersonality(const std::string& word) {
    if (word.empty() || word == "honours")
        return Personality::Honours;
    if (word == "ignores")
        return Personality::Ignores;
    if (word == "rejects")
        return Personality::Rejects;
    return std::nullopt;
}

// Each line is the rounded clock, the opcode, the range and either "good" or key/asc/ascq, plus
// the retry value when one was read or set. The line is flushed at once so a reader sees it even
// if the process dies.
void FakeDrive::Log(std::uint8_t op, const std::string& range, const Outcome& o, int retry) {
    if (!m_log)
        return;
    std::string outcome = "good";
    if (!o.Good()) {
        char t[16];
        std::snprintf(t, sizeof t, "%X/%02X/%02X", o.key, o.asc, o.ascq);
        outcome = t;
    }
    std::fprintf(m_log, "%llu %s %s %s", static_cast<unsigned long long>(std::llround(m_clock)),
                 Hex2(op).c_str(), range.c_str(), outcome.c_str());
    if (retry >= 0)
        std::fprintf(m_log, " retry=%d", retry);
    std::fputc('\n', m_log);
    std::fflush(m_log);
}

// Overwrites the state file with the current retry count; without a configured path, nothing
// persists.
void FakeDrive::SaveState() {
    if (m_config.stateFile.empty())
        return;
    if (std::FILE* f = std::fopen(m_config.stateFile.c_str(), "wb")) {
        std::fprintf(f, "retry=%u\n", m_retries);
        std::fclose(f);
    }
}

unsigned FakeDrive::EffectiveRetries() const {
    // A drive that ignores the page always reads with its default retries, whatever MODE SELECT
    // stored.
    return m_config.personality == Personality::Ignores ? kDefaultRetries : m_retries;
}

// Only reads advance m_reads, and it is incremented before the lookup, so the first read triggers
// event 1. Any command drains one queued outcome, and each costs 1 ms.
std::optional<FakeDrive::Outcome> FakeDrive::Pending(bool isRead) {
    if (isRead) {
        ++m_reads;
        const auto e = m_config.events.find(m_reads);
        if (e != m_config.events.end()) {
            const std::string& what = e->second;
            // The tray is open for four commands, then the same disc is back:
            // "medium may have changed" once, then two of "becoming ready".
            if (what == "tray-open" || what == "other-disc") {
                // Once set, m_other stays set, so every later read of this instance returns
                // inverted bytes.
                m_other = m_other || what == "other-disc";
                for (int i = 0; i < 4; ++i)
                    m_pending.push_back({0x02, 0x3A, 0x02});
                m_pending.push_back({0x06, 0x28, 0x00});
                m_pending.push_back({0x02, 0x04, 0x01});
                m_pending.push_back({0x02, 0x04, 0x01});
            } else if (what == "changed") {
                m_pending.push_back({0x06, 0x28, 0x00});
            } else if (what == "reset") {
                // A reset puts the page and speed back to the drive's own.
                m_retries = kDefaultRetries;
                m_speed = kMaxKBps;
                SaveState();
                m_pending.push_back({0x06, 0x29, 0x00});
            } else {
                // "becoming-ready" queues three not-ready outcomes with nothing before them.
                for (int i = 0; i < 3; ++i)
                    m_pending.push_back({0x02, 0x04, 0x01});
            }
        }
    }
    if (m_pending.empty())
        return std::nullopt;
    const Outcome o = m_pending.front();
    m_pending.pop_front();
    m_clock += 1;
    return o;
}

// Order matters: queued outcomes come first, then the range check, then damage, and only then the
// image read. A pending outcome therefore fails even an otherwise valid read.
FakeDrive::Outcome FakeDrive::Read(std::uint64_t lba, std::uint64_t count,
                                   std::span<std::byte> data, bool plain, double timeoutMs) {
    if (const auto p = Pending(true))
        return *p;
    // Out-of-range and empty reads fail without charging time.
    if (lba + count > m_sectors || count == 0)
        return {0x05, 0x21, 0x00};
    // Damaged blocks in the read, in order: a weak one that reads costs its
    // tries and the read goes on; the first that does not read ends it.
    const std::uint64_t b0 = lba / 16, b1 = (lba + count - 1) / 16;
    std::vector<const Damage*> hits;
    for (const Damage& d : m_config.damage)
        if (d.firstBlock <= b1 && d.firstBlock + d.count > b0)
            hits.push_back(&d);
    // Sorting by first block makes the earliest damaged block in the read decide the outcome.
    std::sort(hits.begin(), hits.end(),
              [](const Damage* x, const Damage* y) { return x->firstBlock < y->firstBlock; });
    // One try plus the retries. With 3 retries, a hard block costs a seek and 4 revolutions.
    const unsigned tries = EffectiveRetries() + 1;
    // The kernel tries a time-out inside the drive three more times through
    // the block device; a medium error it fails at once.
    const unsigned kernelTries = plain ? 4 : 1;
    // Counts the failure and charges its time. A plain read that times out inside the drive is
    // charged four times over.
    auto fail = [&](double each, Outcome o) {
        ++m_failed;
        m_clock += (plain && o.key == 0x04 ? kernelTries : 1) * each;
        return o;
    };
    for (const Damage* hit : hits) {
        switch (hit->kind) {
        // Scrambled blocks fail after a seek alone and are not counted in m_failed.
        case Damage::Kind::Scrambled:
            m_clock += kSeekMs;
            return {0x05, 0x6F, 0x03};
        case Damage::Kind::Hard:
            return fail(kSeekMs + tries * kRevolutionMs, {0x03, 0x11, 0x05});
        case Damage::Kind::Hang:
            // A hang lasts arg seconds unless the timeout is shorter. Send passes the command's
            // timeout; PlainRead passes 30000 ms.
            return fail(std::min(timeoutMs, hit->arg * 1000.0), {0x04, 0x3E, 0x02});
        case Damage::Kind::Weak: {
            // A weak block reads only when tries exceed arg; with arg 3, the drive needs at least
            // 3 retries.
            if (tries <= hit->arg)
                return fail(kSeekMs + tries * kRevolutionMs, {0x03, 0x11, 0x05});
            // Each weak block of the entry in the read.
            const std::uint64_t first = std::max(hit->firstBlock, b0);
            const std::uint64_t last = std::min(hit->firstBlock + hit->count - 1, b1);
            // Only the weak blocks inside the read are charged. An entry for blocks 4-7 read
            // through blocks 5-6 costs 2 × (seek + arg revolutions).
            m_clock += static_cast<double>(last - first + 1) * (kSeekMs + hit->arg * kRevolutionMs);
            break;
        }
        }
    }
    std::fseek(m_image, static_cast<long>(lba * 2048), SEEK_SET);
    // Reads no more than the buffer holds, even if count asks for more.
    const std::size_t n = std::min<std::size_t>(data.size(), count * 2048);
    if (std::fread(data.data(), 1, n, m_image) != n)
        return {0x03, 0x11, 0x00};
    if (m_other)
        for (std::size_t i = 0; i < n; ++i)
            data[i] = ~data[i];
    // kB/s equals bytes per ms; at 10000 kB/s, 20480 bytes take about 2 ms.
    m_clock += static_cast<double>(count * 2048) / m_speed; // kB/s: bytes per ms
    return {};
}

PassThrough::Reply FakeDrive::Send(std::span<const std::uint8_t> cdb, Direction dir,
                                   std::span<std::byte> data, std::chrono::seconds timeout) {
    Reply reply;
    // took is the simulated time this command added, not wall-clock time.
    const double start = m_clock;
    if (cdb.empty()) {
        reply.error = EINVAL;
        return reply;
    }
    const std::uint8_t op = cdb[0];
    Outcome o;
    std::string range = "- -";
    int retry = -1;
    std::vector<std::uint8_t> answer;
    auto need = [&](std::size_t n) { return cdb.size() >= n; };
    const bool isRead = op == drive_cmd::kRead10 || op == drive_cmd::kRead12;
    if (isRead && need(op == drive_cmd::kRead10 ? 10 : 12)) {
        const std::uint64_t lba = GetBe32(cdb, 2);
        // The LBA is big-endian at bytes 2-5. READ(10) has a 16-bit count at byte 7 and READ(12) a
        // 32-bit count at byte 6.
        const std::uint64_t count = op == drive_cmd::kRead10 ? GetBe16(cdb, 7) : GetBe32(cdb, 6);
        range = std::to_string(lba) + " " + std::to_string(count);
        // A buffer too small for count sectors is refused before any damage or event is applied.
        if (count * 2048 > data.size())
            o = {0x05, 0x24, 0x00};
        else
            o = Read(lba, count, data, false, static_cast<double>(timeout.count()) * 1000);
        if (o.Good())
            reply.residual = data.size() - count * 2048;
        else
            reply.residual = data.size();
    } else if (op == drive_cmd::kEventStatus) {
        // Asked while the tray is open, it says so, and the tray stays open
        // one command less.
    } else if (const auto p = Pending(false)) {
        o = *p;
        // INQUIRY leaves the pending outcome at the front, so the next command receives it
        // instead.
        if (op == drive_cmd::kInquiry) // INQUIRY answers whatever else is pending
            m_pending.push_front(o), o = {};
    }
    // Non-read commands that have nothing pending cost 1 ms and are answered by opcode.
    if (!isRead && o.Good()) {
        m_clock += 1;
        switch (op) {
        case drive_cmd::kTestUnitReady:
            break;
        case drive_cmd::kInquiry:
            // With the EVPD bit and page 0x80, the answer is the serial page; otherwise it is a
            // 36-byte standard answer padded with spaces.
            if ((cdb[1] & 1) && cdb[2] == 0x80) {
                const std::string serial = "FAKE0001";
                answer = {0x05, 0x80, 0x00, static_cast<std::uint8_t>(serial.size())};
                answer.insert(answer.end(), serial.begin(), serial.end());
            } else {
                answer.assign(36, ' ');
                answer[0] = 0x05;
                answer[1] = 0x80;
                answer[2] = 0x05;
                answer[3] = 0x02;
                answer[4] = 31;
                std::memcpy(&answer[8], "VELMORA ", 8);
                std::memcpy(&answer[16], "FAKE DVD-ROM    ", 16);
                std::memcpy(&answer[32], "1.0 ", 4);
            }
            break;
        case drive_cmd::kReadCapacity:
            answer.assign(8, 0);
            // READ CAPACITY reports the last LBA, one less than the sector count, and a block
            // length of 2048.
            drive_cmd::PutBe32(answer, 0, static_cast<std::uint32_t>(m_sectors - 1));
            drive_cmd::PutBe32(answer, 4, 2048);
            break;
        case drive_cmd::kGetConfiguration:
            answer.assign(8, 0);
            drive_cmd::PutBe32(answer, 0, 4);
            // An 8-byte header whose length field is 4, with 0x0010 written into bytes 6-7.
            drive_cmd::PutBe16(answer, 6, 0x0010);
            break;
        case drive_cmd::kModeSense10: {
            // The page control field follows the SCSI values: 0 current, 1 changeable, 2 default.
            // Only page 1 is answered.
            const std::uint8_t pc = cdb[2] >> 6;
            if ((cdb[2] & 0x3F) != 0x01) {
                o = {0x05, 0x24, 0x00};
                break;
            }
            answer.assign(20, 0);
            drive_cmd::PutBe16(answer, 0, 18);
            answer[8] = 0x81; // PS: the page could be saved
            answer[9] = 0x0A;
            answer[10] = pc == 1 ? 0x00 : 0xC0; // AWRE, ARRE
            const bool changes = m_config.personality != Personality::Rejects;
            // The changeable mask is all ones unless the drive rejects changes. The value reported
            // is also logged as retry.
            answer[11] = pc == 1   ? (changes ? 0xFF : 0x00)
                         : pc == 2 ? kDefaultRetries
                                   : static_cast<std::uint8_t>(m_retries);
            retry = answer[11];
            break;
        }
        case drive_cmd::kModeSelect10: {
            if (!m_config.writable) {
                // An EPERM reply carries no sense and is not logged.
                reply.error = EPERM; // the kernel lets no read-only node change settings
                break;
            }
            const std::size_t len = GetBe16(cdb, 7);
            const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
            // Refused when the saved-page bit is set, the page-format bit is clear, the list is
            // shorter than 20 bytes or longer than the buffer, the page is not page 1, or DCR is
            // set.
            if ((cdb[1] & 0x01) || !(cdb[1] & 0x10) || len < 20 || data.size() < len ||
                (p[8] & 0x3F) != 0x01 || (p[10] & 0x01)) {
                o = {0x05, 0x24, 0x00}; // SP set, PF clear, DCR set: refused
                break;
            }
            retry = p[11];
            // A rejecting drive refuses only a change; writing back the value it already holds
            // succeeds.
            if (m_config.personality == Personality::Rejects && p[11] != m_retries) {
                o = {0x05, 0x26, 0x00};
                break;
            }
            m_retries = p[11];
            // Saved at once so a later FakeDrive, like a drive that keeps its page until power
            // off, starts with this value.
            SaveState();
            break;
        }
        case drive_cmd::kSetCdSpeed:
            if (!m_config.writable) {
                reply.error = EPERM;
                break;
            }
            // 0xFFFF asks for the fastest speed. Any other value is clamped to between k1x and
            // kMaxKBps.
            m_speed = GetBe16(cdb, 2) == 0xFFFF
                          ? kMaxKBps
                          : std::clamp<std::uint32_t>(GetBe16(cdb, 2), k1x, kMaxKBps);
            range = std::to_string(m_speed) + " -";
            break;
        case drive_cmd::kReadDvdStructure: {
            const bool scrambled =
                std::any_of(m_config.damage.begin(), m_config.damage.end(),
                            [](const Damage& d) { return d.kind == Damage::Kind::Scrambled; });
            // Byte 4 is 1 when any damage entry is scrambled, whether or not a read ever reaches
            // it.
            answer = {0, 6, 0, 0, static_cast<std::uint8_t>(scrambled ? 1 : 0), 0, 0, 0};
            break;
        }
        case drive_cmd::kReportKey:
            if ((cdb[10] & 0x3F) == 0x05)
                answer = {0, 6, 0, 0, 0, 0, 0, 0};
            else
                answer = {0, 6, 0, 0, 0x40, 0xFE, 0x01, 0};
            break;
        case drive_cmd::kEventStatus: {
            // While a tray-open outcome is at the front, each status query consumes one and
            // reports the tray open, so asking shortens the open period by one command.
            const bool out = !m_pending.empty() && m_pending.front().key == 0x02 &&
                             m_pending.front().asc == 0x3A;
            if (out)
                m_pending.pop_front();
            // Media class: an event (3, removal) and the tray open, or the disc present.
            answer = {0,
                      6,
                      0x04,
                      0x10,
                      static_cast<std::uint8_t>(out ? 3 : 0),
                      static_cast<std::uint8_t>(out ? 0x01 : 0x02),
                      0,
                      0};
            break;
        }
        case drive_cmd::kSetStreaming: {
            if (!m_config.writable) {
                reply.error = EPERM;
                break;
            }
            const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
            // Requires a 28-byte descriptor. Speed is size × 1000 / ms, computed in 64 bits: size
            // 5540 over ms 1000 gives 5540, before clamping.
            if (GetBe16(cdb, 9) < 28 || data.size() < 28) {
                o = {0x05, 0x24, 0x00};
                break;
            }
            const std::span<const std::uint8_t> d(p, 28);
            const std::uint32_t size = GetBe32(d, 12), ms = GetBe32(d, 16);
            // RDD: the drive's own performance back.
            m_speed = (d[0] & 0x04) || ms == 0
                          ? kMaxKBps
                          : std::clamp<std::uint32_t>(
                                static_cast<std::uint32_t>(std::uint64_t{size} * 1000 / ms), k1x,
                                kMaxKBps);
            range = std::to_string(m_speed) + " -";
            break;
        }
        default:
            // Opcodes not handled above get an error outcome.
            o = {0x05, 0x20, 0x00};
            break;
        }
    }
    // The answer is truncated to the buffer, and residual counts the bytes left unfilled.
    if (reply.error == 0 && !answer.empty() && dir == Direction::FromDrive) {
        const std::size_t n = std::min(answer.size(), data.size());
        std::memcpy(data.data(), answer.data(), n);
        reply.residual = data.size() - n;
    }
    if (!o.Good()) {
        reply.status = 0x02;
        // Fixed-format sense: key in byte 2, additional length 10 (18 bytes in all), and asc and
        // ascq in bytes 12 and 13.
        reply.sense = {0x70, 0, o.key, 0, 0, 0, 0, 10, 0, 0, 0, 0, o.asc, o.ascq};
        reply.senseLength = 18;
    }
    // Replies failed with an errno are not logged.
    if (reply.error == 0)
        Log(op, range, o, retry);
    reply.took = std::chrono::milliseconds(std::llround(m_clock - start));
    return reply;
}

// Widens the request to whole sectors, clamped at the image end. With pos 3000 and 2000 bytes, lba
// is 1, end is 3 and count 2, so 952 bytes are skipped and all 2000 are copied. Past the end it
// returns 0, as at end of file.
long FakeDrive::PlainRead(std::uint64_t pos, std::span<std::byte> buf, int& error) {
    // The block layer asks the drive for whole sectors; the page cache
    // hands out any bytes of them.
    const std::uint64_t lba = pos / 2048;
    if (lba >= m_sectors || buf.empty())
        return 0;
    const std::uint64_t end = std::min<std::uint64_t>((pos + buf.size() + 2047) / 2048, m_sectors);
    const std::uint64_t count = end - lba;
    std::vector<std::byte> sectors(count * 2048);
    const Outcome o = Read(lba, count, sectors, true, 30000);
    Log(drive_cmd::kRead10, std::to_string(lba) + " " + std::to_string(count), o);
    if (!o.Good()) {
        // A not-ready key maps to ENOMEDIUM; every other failure maps to EIO.
        error = o.key == 0x02 ? ENOMEDIUM : EIO;
        return -1;
    }
    const auto skip = static_cast<std::size_t>(pos - lba * 2048);
    const std::size_t n = std::min(buf.size(), sectors.size() - skip);
    std::memcpy(buf.data(), sectors.data() + skip, n);
    return static_cast<long>(n);
}

void FakeDrive::Arm(std::span<const Armed> commands) {
    // Replaces any commands armed earlier.
    m_armed.assign(commands.begin(), commands.end());
}

void FakeDrive::SendArmedNow() {
    // The list is taken before sending, so a second call sends nothing. Each command goes to the
    // drive with a 30 s timeout, and its reply is discarded.
    const std::vector<Armed> armed = std::exchange(m_armed, {});
    for (const Armed& a : armed) {
        std::vector<std::byte> data(a.data.begin(), a.data.begin() + a.dataLength);
        Send({a.cdb.data(), a.cdbLength}, a.dataLength ? Direction::ToDrive : Direction::None, data,
             std::chrono::seconds(30));
    }
}
