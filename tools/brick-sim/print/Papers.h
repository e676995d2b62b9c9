#pragma once
// The paper sizes the command line names (--page), in the order --help lists them.
// Plain data, so the option parser needs no Qt Gui; ScenePdf maps each to Qt's size.

#include <array>

namespace brickSim::print {

enum class Paper { A4, A3, Letter };

struct PaperName {
    Paper paper;
    const char* name;
};

inline constexpr std::array<PaperName, 3> kPapers{{{Paper::A4, "A4"}, {Paper::A3, "A3"}, {Paper::Letter, "Letter"}}};

} // namespace brickSim::print
