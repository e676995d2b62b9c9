#pragma once
// SIGTERM and SIGINT end the event loop, so the program leaves the way a
// window's close does: the socket file removed, the client seeing the link end.

class QCoreApplication;

namespace brickSim {

void quitOnSignals(QCoreApplication& app);

} // namespace brickSim
