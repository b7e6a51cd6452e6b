// The console device of a program without a terminal.
#pragma once

#include <memory>

#include "device.h"

// A device for a program without a terminal: presents nothing, delivers no key, real clock.
// It handles the ending signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) as PendingSignal, so the
// door ends its own way (its temporary file removed, status 0) instead of dying by them,
// and it ignores SIGTTOU, so a background job that prints its final lines never stops.
std::unique_ptr<ConsoleDevice> OpenHeadless();
