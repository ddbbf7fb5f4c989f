#pragma once
// Keeps the machine from going to sleep while a rip runs, where the system
// has a call for it. On Windows the calling thread's execution state
// (SetThreadExecutionState) holds the system awake until End() on the same
// thread; the screen may still go dark. On Linux there is no such call: the
// desktop's bus services do it (ui/sleep_inhibitor), so both are no-ops here.

namespace keep_awake {

// Asks the system to stay awake; true when it took the request.
bool Begin();
// Gives the request back (same thread as Begin()).
void End();

} // namespace keep_awake
