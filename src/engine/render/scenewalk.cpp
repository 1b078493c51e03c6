#include "render/sceneview.h"

#include "render/renderhost.h"
#include "render/viewportwindows.h"

#include <cmath>

// Placeholder bodies; the walk is being written.
void SceneView::Setup(const vec3&, const mat4& worldToView, const Coords&, bool, int32_t, const Array<CoverageSpan>&, const vec4&)
{
	SetupFrame(worldToView);
}

void SceneView::SetupFrame(const mat4& worldToView)
{
	RenderHost& host = RenderHost::Get();
	Frame.X = 0;
	Frame.Y = 0;
	Frame.Width = host.ViewportWidth();
	Frame.Height = host.ViewportHeight();
	Frame.FX = static_cast<float>(Frame.Width);
	Frame.FY = static_cast<float>(Frame.Height);

	// Deus Ex: the 3D view area its root window was given.
	ViewportWindows& windows = ViewportWindows::Get();
	RootRenderViewport area;
	if (UObject* root = host.RootWindow(); root && windows.GetRenderViewport(root, area))
	{
		const float scale = windows.WindowScale(Frame.Height);
		float x = 0.0f;
		float y = 0.0f;
		if (!(area.RenderX <= 0.0f && area.RenderWidth >= area.Width))
		{
			x = (area.RenderX + area.OffsetX) * scale;
			Frame.FX = area.RenderWidth * scale;
		}
		if (!(area.RenderY <= 0.0f && area.RenderHeight >= area.Height))
		{
			y = (area.RenderY + area.OffsetY) * scale;
			Frame.FY = area.RenderHeight * scale;
		}
		Frame.Width = static_cast<int32_t>(Frame.FX);
		Frame.Height = static_cast<int32_t>(Frame.FY);
		Frame.X = static_cast<int32_t>(std::lround(x));
		Frame.Y = static_cast<int32_t>(std::lround(y));
	}

	Frame.FX2 = Frame.FX * 0.5f;
	Frame.FY2 = Frame.FY * 0.5f;
	Frame.ObjectToView = mat4::Identity();
	Frame.WorldToView = worldToView;
	Frame.FovAngle = host.ViewFOV();
	const float t = std::tan(Frame.FovAngle * 0.017453292f * 0.5f);
	const float aspect = Frame.FY / Frame.FX;
	Frame.Projection = mat4::Frustum(-t, t, -aspect * t, aspect * t, 1.0f, 32768.0f, false, 1);
}
void SceneView::WalkBsp(int32_t) {}
void SceneView::AddNodeSurface(int32_t, bool) {}
vec3 SceneView::GetEyeLocation() const { return vec3(0.0f); }
vec3 SceneView::WarpPoint(UWarpZoneInfo*, const vec3& p) const { return p; }
vec3 SceneView::WarpDirection(UWarpZoneInfo*, const vec3& d) const { return d; }
Coords SceneView::WarpCoords(UWarpZoneInfo*, const Coords& c) const { return c; }
void SceneView::UpdateStoryShadows() {}
