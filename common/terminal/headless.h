// The console device of a program without a terminal.
#pragma once

#include <memory>

#include "device.h"

// A device for a program without a terminal: presents nothing, delivers no key, real clock.
std::unique_ptr<ConsoleDevice> OpenHeadless();
