#pragma once
// How the desktop knows the client: its desktop entry (packaging/parvane.desktop) and the icon
// name it installs. The notices, the sound events and the window name it.

namespace parvane {

inline constexpr char DesktopFileName[] = "parvane"; // without ".desktop"
inline constexpr char IconName[] = "parvane";

} // namespace parvane
