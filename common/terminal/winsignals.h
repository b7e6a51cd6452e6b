// The console's control events of a Windows program (Ctrl+C, Ctrl+Break, closing the
// window, logging off, shutting down) as the ending signal that EndSignal reports: the
// handler only sets the flag and wakes a waiting device, as the POSIX handlers do.
#pragma once

#include <windows.h>

// Installs the control handler once (again after RemoveControlHandler); false when the
// system gives no handler or no events.
bool InstallControlHandler();
// Takes the handler away: a control event then ends the process as the system does.
void RemoveControlHandler();
// Forgets an ending signal that came before a new start (a second open of the console).
void ClearEndSignal();
// The event the handler sets, so a wait ends at once.
HANDLE ControlWakeEvent();
// Tells a handler that holds a closing console open that the console has been given back.
void ReleaseControlWait();
