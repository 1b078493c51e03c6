#pragma once

class RenderSubsystem;
class UFont;
class UGC;
class UWindow;

// The passes that lay out and draw the extension window tree over the game
// view each frame, on the Engine's root window (RenderHost::RootWindow) and
// graphics context (WindowHost::GraphicsContext). Without a root window
// they do nothing.

// The root's focus when none is set, then the layout of the tree.
void PrepareRootWindow(RenderSubsystem& renderer);

// Sets the full-viewport frame and clears the depth buffer, clips to the
// viewport and draws the tree: every visible window clipped to its
// ancestors, its DrawWindow, its children, then its PostDrawWindow. With
// the host's debug switch, a list of the windows over it.
void DrawRootWindow(RenderSubsystem& renderer);

// One window and its subtree; x and y are the absolute position of the
// window's parent in window units.
void DrawExtensionWindow(UGC* gc, UWindow* window, float x, float y);

// The graphics context as a window's drawing starts: the default state,
// then the window's fonts, colours and text switches, its origin at (x, y).
void ResetGCForWindow(UGC* gc, UWindow* window, float x, float y);

// One line per visible window of the subtree, at x 20 per depth from the
// running y on, children topmost first.
void DrawWindowDebugList(RenderSubsystem& renderer, UFont* font, UWindow* window, int depth, float& y);
