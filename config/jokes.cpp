// Placeholder until this screen is built: Enter on its item changes nothing.
#include "steps.h"

Step AddJokes(EditorState&) { return Step::MenuLoop; }
Step UpdateJokeCount(EditorState&) { return Step::MenuLoop; }
