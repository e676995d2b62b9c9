#pragma once

class QWidget;

namespace toolkit {

// The container and everything on it look the same enabled and disabled:
// their disabled colours become their active ones.
void keepLookWhenDisabled(QWidget* container);

} // namespace toolkit
