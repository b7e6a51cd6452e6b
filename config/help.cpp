// Placeholder until this screen is built: Enter on its item changes nothing.
#include "steps.h"

Step HelpIndex(EditorState&) { return Step::ShowMainScreen; }
