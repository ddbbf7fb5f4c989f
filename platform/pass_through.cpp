/*
 * Linux side of PassThrough: SCSI commands to an optical drive through the SG_IO ioctl on its
 * block device node. Open tries read-write, then read-only, accepts only block devices whose sg
 * interface is version 3 or later, and sizes transfers from the queue's hardware limit.
 * SgDrive::Send fills one sg_io_hdr per command. Arm prepares headers in one of two global slots
 * with a duplicated descriptor, and SendArmed takes the slot in use and issues its ioctls without
 * allocating, so a signal handler can call it.
 */
#include "platform/pass_through.h"

#include "platform/system_text.h"
#include "platform/unique_fd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace {

// Where the queue's limit cannot be read, a transfer every drive takes.
constexpr std::size_t kFallbackTransfer = std::size_t{64} * 1024;

// The commands kept for a signal handler: built whole beforehand, so the
// handler only issues the ioctl.
struct ArmedSlot {
    // A duplicate of the drive's descriptor, owned by the slot, so the armed commands have a
    // descriptor of their own; -1 when the slot is empty.
    int fd = -1;
    std::size_t count = 0;
    std::array<PassThrough::Armed, 3> commands;
    // Headers point into this slot's commands and its single shared sense buffer, which live as
    // long as the global slot.
    std::array<sg_io_hdr_t, 3> headers{};
    std::array<unsigned char, 32> sense{};
};
// Two slots, so one can be filled while the other stays live.
ArmedSlot g_slots[2];
// The only value SendArmed reads; being atomic, it always sees a whole index.
std::atomic<int> g_armed{-1}; // the slot in use, -1 for none

class SgDrive final : public PassThrough {
public:
    SgDrive(int fd, bool writable, std::size_t maxTransfer)
        : m_fd(fd), m_writable(writable), m_max(maxTransfer) {}

    // Disarms first when this drive's slot is the live one, so a handler never issues an ioctl on
    // a closed descriptor.
    ~SgDrive() override {
        if (m_armed >= 0 && g_armed.load() == m_armed)
            g_armed = -1;
        if (m_armed >= 0)
            ::close(std::exchange(g_slots[m_armed].fd, -1));
    }

    // EINTR is retried. When the ioctl itself fails, only error is set to errno. A negative resid
    // counts as 0. took uses the kernel's duration when it reports one, else the wall time around
    // the ioctl, retries included.
    Reply Send(std::span<const std::uint8_t> cdb, Direction dir, std::span<std::byte> data,
               std::chrono::seconds timeout) override {
        Reply reply;
        sg_io_hdr_t io{};
        io.interface_id = 'S';
        io.cmdp = const_cast<unsigned char*>(cdb.data());
        io.cmd_len = static_cast<unsigned char>(cdb.size());
        io.dxfer_direction = dir == Direction::FromDrive ? SG_DXFER_FROM_DEV
                             : dir == Direction::ToDrive ? SG_DXFER_TO_DEV
                                                         : SG_DXFER_NONE;
        io.dxferp = data.empty() ? nullptr : data.data();
        io.dxfer_len = static_cast<unsigned>(data.size());
        io.sbp = reply.sense.data();
        io.mx_sb_len = static_cast<unsigned char>(reply.sense.size());
        // The kernel raises anything under 7 s to 7 s.
        io.timeout = static_cast<unsigned>(timeout.count()) * 1000;
        const auto start = std::chrono::steady_clock::now();
        int rc;
        do
            rc = ::ioctl(m_fd.get(), SG_IO, &io);
        while (rc < 0 && errno == EINTR);
        if (rc < 0) {
            reply.error = errno;
            return reply;
        }
        reply.lost = io.host_status != 0 || (io.driver_status & 0x0F) == 0x03 /* DRIVER_TIMEOUT */;
        reply.status = static_cast<std::uint8_t>(io.status);
        reply.senseLength = std::min<std::size_t>(io.sb_len_wr, reply.sense.size());
        reply.residual = static_cast<std::size_t>(std::max(io.resid, 0));
        reply.took = io.duration > 0 ? std::chrono::milliseconds(io.duration)
                                     : std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start);
        return reply;
    }

    std::size_t MaxTransfer() const override { return m_max; }
    bool MayChangeSettings() const override { return m_writable; }

    // nanosleep writes the remaining time back into t, so a sleep cut short by a signal resumes
    // with what is left rather than starting over.
    void Pause(std::chrono::milliseconds ms) override {
        timespec t{static_cast<time_t>(ms.count() / 1000),
                   static_cast<long>(ms.count() % 1000) * 1000000L};
        while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
        }
    }

    void Arm(std::span<const Armed> commands) override {
        // The slot not in use is filled, then made the one in use, so a
        // signal between the two finds a whole list either way.
        const int next = g_armed.load() == 0 ? 1 : 0;
        ArmedSlot& slot = g_slots[next];
        if (slot.fd >= 0)
            ::close(slot.fd);
        // An empty list, or a failed dup, leaves fd at -1 and so disarms below. Commands beyond
        // three are dropped.
        slot.fd = commands.empty() ? -1 : ::fcntl(m_fd.get(), F_DUPFD_CLOEXEC, 0);
        slot.count = std::min(commands.size(), slot.commands.size());
        for (std::size_t i = 0; i < slot.count; ++i) {
            slot.commands[i] = commands[i];
            sg_io_hdr_t& io = slot.headers[i];
            io = {};
            io.interface_id = 'S';
            io.cmdp = slot.commands[i].cdb.data();
            io.cmd_len = static_cast<unsigned char>(slot.commands[i].cdbLength);
            // Armed commands only send data to the drive; none reads from it.
            io.dxfer_direction = slot.commands[i].dataLength > 0 ? SG_DXFER_TO_DEV : SG_DXFER_NONE;
            io.dxferp = slot.commands[i].data.data();
            io.dxfer_len = static_cast<unsigned>(slot.commands[i].dataLength);
            io.sbp = slot.sense.data();
            io.mx_sb_len = static_cast<unsigned char>(slot.sense.size());
            io.timeout = 30000;
        }
        // Published only after every header is complete.
        g_armed = slot.fd >= 0 ? next : -1;
        if (m_armed >= 0 && m_armed != next && g_slots[m_armed].fd >= 0) {
            ::close(g_slots[m_armed].fd);
            g_slots[m_armed].fd = -1;
        }
        m_armed = slot.fd >= 0 ? next : -1;
    }

private:
    UniqueFd m_fd;
    bool m_writable;
    std::size_t m_max;
    int m_armed = -1;
};

// Reads the limit for the device's major:minor in KiB: 512 gives 524288 bytes. A missing file, an
// unreadable value or one under 2 gives 64 KiB.
std::size_t QueueLimit(dev_t device) {
    char path[96];
    std::snprintf(path, sizeof path, "/sys/dev/block/%u:%u/queue/max_hw_sectors_kb", major(device),
                  minor(device));
    std::FILE* f = std::fopen(path, "re");
    if (!f)
        return kFallbackTransfer;
    unsigned long kb = 0;
    const bool read = std::fscanf(f, "%lu", &kb) == 1;
    std::fclose(f);
    return read && kb >= 2 ? kb * 1024 : kFallbackTransfer;
}

} // namespace

// why is set when neither open succeeds, and cleared when the device is not an sg-capable block
// device, so callers can tell a refusal from "no drive". writable records whether O_RDWR worked,
// which MayChangeSettings reports.
std::unique_ptr<PassThrough> pass_through::Open(const std::string& device, std::string& why) {
    // O_NONBLOCK: a pressed disc opened for writing would fail with EROFS,
    // and an empty drive would not open at all.
    bool writable = true;
    UniqueFd fd(::open(device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        writable = false;
        fd.reset(::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    }
    if (fd.get() < 0) {
        why = "the device could not be opened for commands (" + system_text::ErrnoText(errno) + ")";
        return nullptr;
    }
    struct stat st {};
    // A device that takes no SCSI commands (a loop device, a disk of
    // another kind) is no drive to say anything about.
    int version = 0;
    // SG_IO needs version 3 of the sg interface, which reports itself as 30000 or above.
    if (::fstat(fd.get(), &st) != 0 || !S_ISBLK(st.st_mode) ||
        ::ioctl(fd.get(), SG_GET_VERSION_NUM, &version) != 0 || version < 30000) {
        why.clear();
        return nullptr;
    }
    // release hands the descriptor to SgDrive's own UniqueFd.
    return std::make_unique<SgDrive>(fd.release(), writable, QueueLimit(st.st_rdev));
}

// The exchange to -1 makes a second call, such as a signal during the exit path, send nothing. The
// ioctl results are ignored.
void pass_through::SendArmed() noexcept {
    const int at = g_armed.exchange(-1);
    if (at < 0)
        return;
    ArmedSlot& slot = g_slots[at];
    for (std::size_t i = 0; i < slot.count; ++i)
        ::ioctl(slot.fd, SG_IO, &slot.headers[i]);
}
