#pragma once
// Callback types an SQL statement forwards to its caller: those of the
// table cursor (progress, abort progress, data loss) and of the directory
// (stepped progress, log). Their Boolean results are not read by the
// statement.

#include "engine/cursor/CursorTypes.h"
#include "engine/database/EngineCallbacks.h"
