#pragma once

namespace toolkit {

// Labels that act as buttons show themselves to the accessibility service as buttons with a press action.
void installLabelAccessibility();

} // namespace toolkit
