#pragma once

// Gives the renderer the extension windows' render viewport, layout offsets
// and viewport-window cameras.
void InstallDeusExViewportWindows();
