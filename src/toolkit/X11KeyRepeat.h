#pragma once
// Key auto-repeat on X11 as one press after another and a single release.
//
// By default the X server sends every repeat as a release and a press; Qt pairs
// them by looking for the press in its queue, and under load, when the press has
// not been read yet, it hands the window a real release: the held key's handler
// stopped the motors for a moment. Asking the server for detectable auto-repeat
// (an XKB per-client flag) removes the fake releases at their source.

namespace toolkit {

// On the xcb platform, asks for detectable auto-repeat; elsewhere does nothing.
void useDetectableKeyRepeat();

} // namespace toolkit
