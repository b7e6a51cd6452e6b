// Where the door's standard error leads, for its lines about a run: the terminal it draws
// on, the journal, or a log of some other kind.
#pragma once

// True when standard error is the terminal the door draws on, where a line would land on
// the screen while it is drawn.
bool ErrorsReachTheTerminal();

// True when standard error is the journal's stream (systemd names it in JOURNAL_STREAM),
// which stamps every line with its own time.
bool ErrorsGoToTheJournal();
