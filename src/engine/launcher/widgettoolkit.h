#pragma once

#include <string>

// Sets up the widget toolkit for the program: the display backend named by
// the environment (no display is opened until a window is), the resource
// loader over the program's archive, the canvas's fonts from the archive
// through the toolkit's own font reader, and the stylesheet "theme/Theme.css"
// with the theme name. Errors pass on: "Could not open QuorvelEngine.pk3",
// "Could not load theme/Theme.css", an unknown backend name.
void InitWidgetToolkit(const std::string& themeName);

// Removes the archive's resource loader (closing the archive). The backend and
// the theme stay until the process ends.
void ShutdownWidgetToolkit();
