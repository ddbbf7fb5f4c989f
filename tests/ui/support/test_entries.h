#pragma once
// The UI tests build their cell entries with the core tests' helper.

#include "../../core/support/test_entries.h"
