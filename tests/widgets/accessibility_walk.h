#pragma once
// Moved to tests/support; kept so older includes still build.
#include "support/accessibility_walk.h"
