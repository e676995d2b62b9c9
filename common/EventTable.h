#pragma once
// The brick control's events as a bare X-macro, with no includes, like the
// operation table: the brick core, common/BrickCalls.h and the window's wrapper
// all take the dispatch IDs from these rows. Columns: name, dispatch ID.

#define DRAVIK_EVENTS(X)          \
    X(InputChange,         1)     \
    X(VariableChange,      2)     \
    X(RetransmitInfo,      3)     \
    X(DownloadDone,        4)     \
    X(DownloadTime,        5)     \
    X(AsyncronBrickError,  6)     \
    X(DownloadSize,        7)     \
    X(DownloadTimeAndSize, 8)     \
    X(DownloadStatus,      9)
