#pragma once
// A model of a DVD drive behind the pass-through seam, for tests: a disc
// image with damage on its 16-sector blocks, a page 01h whose read retry
// count the drive honours, ignores or rejects, events (the tray opened, a
// reset) at given reads, and a virtual clock instead of sleeps. It answers
// the commands Velmora sends and plain reads as the kernel's block layer
// would; every command is one line of its log. README.md gives the model.

#include "platform/pass_through.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

class FakeDrive final : public PassThrough {
public:
    enum class Personality { Honours, Ignores, Rejects };
    struct Damage {
        std::uint64_t firstBlock = 0, count = 0;
        enum class Kind { Hard, Weak, Hang, Scrambled } kind = Kind::Hard;
        unsigned arg = 0; // weak: failed tries before it reads; hang: seconds
    };
    struct Config {
        std::string image;
        std::vector<Damage> damage;
        std::map<std::uint64_t, std::string> events; // read number -> event
        Personality personality = Personality::Honours;
        std::string stateFile; // its page 01h across runs; empty: none
        std::string logFile;   // empty: no log
        bool writable = true;  // the node was opened for writing
    };

    static constexpr unsigned kDefaultRetries = 24;
    static constexpr double kSeekMs = 80, kRevolutionMs = 60;
    static constexpr std::uint32_t k1x = 1385, kMaxKBps = 16 * k1x;

    explicit FakeDrive(Config config);
    ~FakeDrive() override;

    // The damage file's lines ("FIRST COUNT KIND [ARG]", "event N WHAT");
    // false with why for a line it cannot read.
    static bool ParseDamage(const std::string& text, Config& config, std::string& why);
    static std::optional<Personality> ParsePersonality(const std::string& word);

    Reply Send(std::span<const std::uint8_t> cdb, Direction dir, std::span<std::byte> data,
               std::chrono::seconds timeout) override;
    std::size_t MaxTransfer() const override { return 64 * 1024; }
    bool MayChangeSettings() const override { return m_config.writable; }
    void Pause(std::chrono::milliseconds ms) override {
        m_clock += static_cast<double>(ms.count());
    }
    void Arm(std::span<const Armed> commands) override;

    // A plain read of the device node (the block path): bytes read, or -1
    // with errno's value in error. Costs what the kernel's retries cost.
    long PlainRead(std::uint64_t pos, std::span<std::byte> buf, int& error);
    std::uint64_t Bytes() const { return m_sectors * 2048; }

    // What a signal handler would send now (the armed commands), as the
    // seam's pass_through::SendArmed does on a real drive.
    void SendArmedNow();

    double Clock() const { return m_clock; }
    unsigned Retries() const { return m_retries; }
    std::uint32_t Speed() const { return m_speed; }
    std::uint64_t FailedReads() const { return m_failed; }

private:
    struct Outcome {
        std::uint8_t key = 0, asc = 0, ascq = 0;
        bool Good() const { return key == 0; }
    };
    // The pending answer of an event, if any, for a command now.
    std::optional<Outcome> Pending(bool isRead);
    Outcome Read(std::uint64_t lba, std::uint64_t count, std::span<std::byte> data, bool plain,
                 double timeoutMs);
    void Log(std::uint8_t op, const std::string& range, const Outcome& o, int retry = -1);
    void SaveState();
    unsigned EffectiveRetries() const;

    Config m_config;
    std::FILE* m_image = nullptr;
    std::FILE* m_log = nullptr;
    std::uint64_t m_sectors = 0;
    double m_clock = 0;
    unsigned m_retries = kDefaultRetries;
    std::uint32_t m_speed = kMaxKBps;
    std::uint64_t m_reads = 0, m_failed = 0;
    bool m_other = false;          // another disc is in: every byte of the image flipped
    std::deque<Outcome> m_pending; // answers owed to the next commands
    std::vector<Armed> m_armed;
};
