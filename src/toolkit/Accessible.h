#pragma once

namespace toolkit {

// What the accessibility service is told of the toolkit's components: labels that act
// as buttons are buttons, with a press action, or with a press and a release action
// when they act while held; panels are panels, and a form that is a window is a window.
// Each form installs it when it is made (once per program).
void installAccessibility();

} // namespace toolkit
