#include "scripted_console.h"
