#pragma once
// Puts the process-wide rip job back to its start-up state between tests:
// no worker, empty lists and strings, clear flag, the system file layer.

void ResetRipJob();
