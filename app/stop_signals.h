// SIGTERM, SIGINT and SIGHUP (systemctl stop, Ctrl+C in the terminal, the
// terminal closing, a shutdown) close the panel as closing its window does:
// the end line goes to the server if connected, a brightness save still
// waiting is written, and the process ends with status 0. A second such
// signal ends the process at once, as the system's default does.
#pragma once

#include <functional>

// Installs the handlers. `close` runs on the calling (window) thread at its
// next event processing after the first signal, nested session loops included.
// Call once, after the window exists.
void closeOnStopSignals(std::function<void(int signal)> close);
