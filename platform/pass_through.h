#pragma once
// The one way a command block reaches an optical drive: SG_IO on Linux,
// IOCTL_SCSI_PASS_THROUGH_DIRECT on Windows, a model of a drive in tests.
// A command goes out with its data buffer and comes back with the drive's
// status, its sense data, how much of the buffer it did not fill and how
// long it took. Nothing here knows what a command means (drive_commands.h
// builds and reads them).

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class PassThrough {
public:
    enum class Direction { None, FromDrive, ToDrive };

    struct Reply {
        // The system's errno when the command never reached the drive (the
        // call was refused: EPERM, EACCES, EINVAL for a transfer too large).
        int error = 0;
        // The adapter or its driver lost the command (a bridge that drops
        // it, a reset, a time-out in the kernel).
        bool lost = false;
        std::uint8_t status = 0; // SCSI status: 00h good, 02h check condition
        std::array<std::uint8_t, 32> sense{};
        std::size_t senseLength = 0;
        std::size_t residual = 0; // bytes of the buffer not transferred
        std::chrono::milliseconds took{0};

        bool Good() const { return error == 0 && !lost && status == 0; }
        std::span<const std::uint8_t> Sense() const { return {sense.data(), senseLength}; }
    };

    virtual ~PassThrough() = default;
    // Sends cdb with data flowing as dir; timeout is rounded up by the
    // system where it has a floor.
    virtual Reply Send(std::span<const std::uint8_t> cdb, Direction dir, std::span<std::byte> data,
                       std::chrono::seconds timeout) = 0;
    // The largest transfer one command may carry, in bytes.
    virtual std::size_t MaxTransfer() const = 0;
    // Whether commands that change settings (MODE SELECT, SET CD SPEED, SET
    // STREAMING) may pass: the node was opened for writing.
    virtual bool MayChangeSettings() const = 0;
    // Waits before polling the drive again: a real wait on a drive, the
    // model's clock moving in tests.
    virtual void Pause(std::chrono::milliseconds ms) = 0;
    // Keeps commands ready to be sent from a signal handler or at an exit
    // that runs no destructors (pass_through::SendArmed); an empty list
    // disarms. Each command: its CDB then the bytes it sends.
    struct Armed {
        std::array<std::uint8_t, 16> cdb{};
        std::size_t cdbLength = 0;
        std::array<std::byte, 32> data{};
        std::size_t dataLength = 0;
    };
    virtual void Arm(std::span<const Armed> commands) = 0;
};

namespace pass_through {

// The drive at device (/dev/sr0, or D: on Windows) for pass-through, or
// nothing with why set when the system refuses it.
std::unique_ptr<PassThrough> Open(const std::string& device, std::string& why);

// Sends what the last Arm armed, once. Async-signal-safe.
void SendArmed() noexcept;

} // namespace pass_through
