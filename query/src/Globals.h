#pragma once
// The four global texts of the query engine behind one lock.

#include <memory>
#include <mutex>

#include "text/Text.h"

enum class Global { classNumber, resultHtml, rowNumber, rowName };

// The lock that guards the globals. A run is cancelled under it, so a store that
// checked the run under it can never land after the cancel.
std::mutex& globalsMutex();

// Replaces the global unless the calling thread's current run is cancelled.
// Returns the value stored, shared with the global so that a large text (the
// result table) needs no second copy while it is read; null when the run was
// cancelled and nothing was stored.
std::shared_ptr<const Text> storeGlobal(Global global, Text value);

Text loadGlobal(Global global);
