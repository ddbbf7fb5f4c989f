// SPTI: each command through IOCTL_SCSI_PASS_THROUGH_DIRECT on a handle of
// the drive opened for reading and writing, its data in a buffer on the
// adapter's alignment, its time-out in seconds.

#include "platform/pass_through.h"
#include "platform/win32_text.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

// windows.h first: the others use its types.
// clang-format off
#include <windows.h>
#include <ntddscsi.h>
#include <winioctl.h>
// clang-format on

namespace {

// The request and the sense bytes after it, as one buffer for the ioctl.
struct Request {
    SCSI_PASS_THROUGH_DIRECT spt;
    ULONG filler;
    UCHAR sense[32];
};

struct ArmedSlot {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::size_t count = 0;
    std::array<PassThrough::Armed, 3> commands;
    std::array<Request, 3> requests{};
};
ArmedSlot g_slots[2];
std::atomic<int> g_armed{-1};

void Fill(Request& r, std::span<const std::uint8_t> cdb, UCHAR dataIn, void* data, ULONG length,
          ULONG seconds) {
    std::memset(&r, 0, sizeof r);
    r.spt.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    r.spt.CdbLength = static_cast<UCHAR>(std::min<std::size_t>(cdb.size(), 16));
    std::memcpy(r.spt.Cdb, cdb.data(), r.spt.CdbLength);
    r.spt.DataIn = dataIn;
    r.spt.DataTransferLength = length;
    r.spt.DataBuffer = data;
    // Seconds, as SPTI counts them.
    r.spt.TimeOutValue = seconds;
    r.spt.SenseInfoLength = sizeof r.sense;
    r.spt.SenseInfoOffset = offsetof(Request, sense);
}

class SptiDrive final : public PassThrough {
public:
    SptiDrive(HANDLE handle, std::size_t alignMask, std::size_t maxTransfer)
        : m_handle(handle), m_alignMask(alignMask), m_max(maxTransfer) {}

    ~SptiDrive() override {
        if (m_armed >= 0 && g_armed.load() == m_armed)
            g_armed = -1;
        ::operator delete (m_bounce, std::align_val_t{Alignment()});
        ::CloseHandle(m_handle);
    }

    Reply Send(std::span<const std::uint8_t> cdb, Direction dir, std::span<std::byte> data,
               std::chrono::seconds timeout) override {
        Reply reply;
        // The adapter takes only buffers on its alignment; transfers of 0-1
        // bytes fail on Windows, so a single byte goes as two.
        const std::size_t length = data.size() == 1 ? 2 : data.size();
        std::byte* buffer = Bounce(length);
        if (dir == Direction::ToDrive)
            std::memcpy(buffer, data.data(), data.size());
        Request r;
        Fill(r, cdb,
             dir == Direction::FromDrive ? SCSI_IOCTL_DATA_IN
             : dir == Direction::ToDrive ? SCSI_IOCTL_DATA_OUT
                                         : SCSI_IOCTL_DATA_UNSPECIFIED,
             length ? buffer : nullptr, static_cast<ULONG>(length),
             static_cast<ULONG>(timeout.count()));
        DWORD returned = 0;
        const ULONGLONG start = ::GetTickCount64();
        if (!::DeviceIoControl(m_handle, IOCTL_SCSI_PASS_THROUGH_DIRECT, &r, sizeof r, &r, sizeof r,
                               &returned, nullptr)) {
            reply.error = win32_text::ErrnoOf(::GetLastError());
            return reply;
        }
        reply.took = std::chrono::milliseconds(::GetTickCount64() - start);
        reply.status = r.spt.ScsiStatus;
        reply.senseLength = std::min<std::size_t>(r.spt.SenseInfoLength, sizeof r.sense);
        if (reply.status == 0)
            reply.senseLength = 0;
        std::memcpy(reply.sense.data(), r.sense, reply.senseLength);
        const std::size_t moved = std::min<std::size_t>(r.spt.DataTransferLength, data.size());
        reply.residual = data.size() - moved;
        if (dir == Direction::FromDrive)
            std::memcpy(data.data(), buffer, moved);
        return reply;
    }

    std::size_t MaxTransfer() const override { return m_max; }
    bool MayChangeSettings() const override { return true; }
    void Pause(std::chrono::milliseconds ms) override { ::Sleep(static_cast<DWORD>(ms.count())); }

    void Arm(std::span<const Armed> commands) override {
        const int next = g_armed.load() == 0 ? 1 : 0;
        ArmedSlot& slot = g_slots[next];
        slot.handle = m_handle;
        slot.count = std::min(commands.size(), slot.commands.size());
        for (std::size_t i = 0; i < slot.count; ++i) {
            slot.commands[i] = commands[i];
            const Armed& a = slot.commands[i];
            Fill(slot.requests[i], {a.cdb.data(), a.cdbLength},
                 a.dataLength ? SCSI_IOCTL_DATA_OUT : SCSI_IOCTL_DATA_UNSPECIFIED,
                 a.dataLength ? slot.commands[i].data.data() : nullptr,
                 static_cast<ULONG>(a.dataLength), 30);
        }
        g_armed = commands.empty() ? -1 : next;
        m_armed = commands.empty() ? -1 : next;
    }

private:
    std::size_t Alignment() const { return std::max<std::size_t>(m_alignMask + 1, 16); }

    std::byte* Bounce(std::size_t length) {
        if (length > m_bounceSize) {
            ::operator delete (m_bounce, std::align_val_t{Alignment()});
            m_bounce =
                static_cast<std::byte*>(::operator new (length, std::align_val_t{Alignment()}));
            m_bounceSize = length;
        }
        return m_bounce;
    }

    HANDLE m_handle;
    std::size_t m_alignMask;
    std::size_t m_max;
    std::byte* m_bounce = nullptr;
    std::size_t m_bounceSize = 0;
    int m_armed = -1;
};

// "D:", "D:\" or "\\.\D:" as the drive's own device.
std::wstring DeviceOf(const std::string& device) {
    if (device.size() >= 2 && device[1] == ':')
        return L"\\\\.\\" + win32_text::Wide(device.substr(0, 2));
    return win32_text::Wide(device);
}

} // namespace

std::unique_ptr<PassThrough> pass_through::Open(const std::string& device, std::string& why) {
    // Pass-through asks for a handle open for reading and writing.
    const HANDLE h =
        ::CreateFileW(DeviceOf(device).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = win32_text::MessageOf(::GetLastError());
        return nullptr;
    }
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageAdapterProperty;
    query.QueryType = PropertyStandardQuery;
    STORAGE_ADAPTER_DESCRIPTOR adapter{};
    DWORD returned = 0;
    std::size_t mask = 0, max = 64 * 1024;
    if (::DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &adapter,
                          sizeof adapter, &returned, nullptr) &&
        returned >= offsetof(STORAGE_ADAPTER_DESCRIPTOR, AlignmentMask) + sizeof(DWORD)) {
        mask = adapter.AlignmentMask;
        if (adapter.MaximumTransferLength >= 2048)
            max = std::min<std::size_t>(adapter.MaximumTransferLength, 1024 * 1024);
    }
    return std::make_unique<SptiDrive>(h, mask, max);
}

void pass_through::SendArmed() noexcept {
    const int at = g_armed.exchange(-1);
    if (at < 0)
        return;
    ArmedSlot& slot = g_slots[at];
    for (std::size_t i = 0; i < slot.count; ++i) {
        DWORD returned = 0;
        ::DeviceIoControl(slot.handle, IOCTL_SCSI_PASS_THROUGH_DIRECT, &slot.requests[i],
                          sizeof(Request), &slot.requests[i], sizeof(Request), &returned, nullptr);
    }
}
