// Placeholder until this screen is built: Enter on its item changes nothing.
#include "steps.h"

Step TemplatePicker(EditorState&) { return Step::MenuLoop; }
Step OutputPicker(EditorState&) { return Step::MenuLoop; }
