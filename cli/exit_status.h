#pragma once
// velmora-rip's exit statuses and what each means, in one table: the rip
// and verify commands' help is made from it, and a test holds the README
// and the manual page to it.

#include <array>
#include <string>

namespace exit_code {
inline constexpr int kOk = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;
inline constexpr int kZeroFilled = 3;
inline constexpr int kMismatch = 4; // a copy disagrees with the disc's navigation packs
inline constexpr int kChanged = 5;  // verify: a copy no longer matches its checksum record
// A signal ends the process with 128 + its number, as a shell reports it.
inline constexpr int kHungUp = 129;
inline constexpr int kInterrupted = 130;
inline constexpr int kQuit = 131;
inline constexpr int kTerminated = 143;
} // namespace exit_code

namespace exit_status {

struct Meaning {
    int code;
    const char* words; // what the status means; the README and manual page say it so; empty: rip
                       // never ends so
    const char* more;  // said in the help after the words, in parentheses; may be empty
    const char* verify = nullptr; // what it means from verify; nullptr: verify never ends so
};

// In the order the help tells them.
inline constexpr std::array<Meaning, 10> kTable = {{
    {exit_code::kOk, "every cell copied whole", "", "every file agrees"},
    {exit_code::kZeroFilled, "copied, but some sectors were written as zeros",
     "unreadable, or not on the disc", "some file is a partial copy, its map beside it"},
    {exit_code::kMismatch, "copied, but some copy disagrees with the disc's navigation packs",
     "the cell table names the wrong sectors; 4 wins over 3",
     "some file disagrees with its name or with itself, or holds sectors with no MPEG pack"},
    {exit_code::kChanged, "", "",
     "some file changed since it was ripped (its digest no longer matches velmora.sha256)"},
    {exit_code::kFailure, "failure or nothing to copy", "",
     "a file cannot be read, its name gives no cell, or it holds no MPEG program stream"},
    {exit_code::kUsage, "usage", "", "usage"},
    {exit_code::kInterrupted, "interrupted", "Ctrl+C"},
    {exit_code::kTerminated, "terminated", "SIGTERM"},
    {exit_code::kHungUp, "hung up", "SIGHUP"},
    {exit_code::kQuit, "quit", "SIGQUIT"},
}};

// The help's paragraph, "Exit status: 0 every cell copied whole; ...",
// wrapped as the rest of the help is.
std::string HelpText();

// The same for verify: "Exit status: 0 every file agrees; ...".
std::string VerifyHelpText();

// The words of a status ("terminated"), or nullptr; safe in a signal handler.
const char* Words(int code);

} // namespace exit_status
