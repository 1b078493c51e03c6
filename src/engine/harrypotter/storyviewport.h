#pragma once

// The story titles' view of the window: the 3D scene over the whole width,
// the console's menus and the loading screens in a centred 4:3 pillarbox, the
// UI scale from the window height, and the window mouse mapped into the
// pillarbox.

#include <cstdint>

struct SceneFrame;

// Fits the frame (X origin and width) and the canvas and console sizes (in
// UI units of the scale) to the viewport: the full width, or with the
// pillarbox flag a centred 4:3 area, whose offset and scale the mouse mapping
// then follows.
void ComputeStoryViewport(SceneFrame& frame, float uiScale, bool pillarbox);
// Maps window mouse coordinates into the last pillarboxed frame, in place.
void MapMouseToStoryViewport(float& x, float& y);
// max(1, height / 768).
float StoryUiScale(int32_t viewportHeight);
// Where a centred text line of the width starts.
float StoryCentredPosition(float centreX, float width);

namespace StoryViewport
{
	// The offset and scale of the last pillarboxed frame (0 and 1 before one).
	int32_t MouseOffsetX();
	float MouseScale();
}
