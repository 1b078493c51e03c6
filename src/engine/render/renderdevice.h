#pragma once

#include "core/mat.h"
#include "core/vec.h"
#include "render/textureinfo.h"
#include "widgets/core/geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Widget;

// The poly-flag bits that cross the device interface. Bits a device does not
// know pass through unchanged; the scene side reads further bits of the word.
namespace PolyFlags
{
	// Depth is written but no colour.
	constexpr uint32_t Invisible = 0x1;
	// Palette index 0 transparent, drawn with the alpha test; cleared by the
	// device when Translucent is also set.
	constexpr uint32_t Masked = 0x2;
	// Additive blend: source plus destination times one minus source colour.
	constexpr uint32_t Translucent = 0x4;
	// Environment-mapped mesh triangle.
	constexpr uint32_t Environment = 0x10;
	// Modulating blend: destination times source colour times two.
	constexpr uint32_t Modulated = 0x40;
	// With Invisible clear: a sky-portal surface.
	constexpr uint32_t Backdrop = 0x80;
	constexpr uint32_t TwoSided = 0x100;
	constexpr uint32_t AutoUPan = 0x200;
	constexpr uint32_t AutoVPan = 0x400;
	// Nearest-texel sampling.
	constexpr uint32_t NoSmooth = 0x800;
	constexpr uint32_t Curvy = 0x4000;
	constexpr uint32_t WandLit = 0x40000;
	constexpr uint32_t SpecialLit = 0x100000;
	constexpr uint32_t WandAppear = 0x200000;
	constexpr uint32_t Unlit = 0x400000;
	constexpr uint32_t WandLightSurface = 0x800000;
	constexpr uint32_t Selected = 0x2000000;
	constexpr uint32_t WarpPortal = 0x04000000;
	constexpr uint32_t Mirror = 0x08000000;
	// Premultiplied alpha blend, when neither Translucent nor Modulated is set.
	constexpr uint32_t AlphaBlend = 0x10000000;
	// The vertex fog colours are applied.
	constexpr uint32_t RenderFog = 0x40000000;
	// Depth is written; the device adds it to every draw that is neither
	// Translucent nor Modulated.
	constexpr uint32_t Occlude = 0x80000000;
	// Every bit set: not a combination of the bits above but the glyph mode of
	// the widget canvas, drawn by the device's glyph pipeline.
	constexpr uint32_t Glyph = 0xFFFFFFFF;
}

// Line flags of the line and rectangle operations: only this bit counts. Clear,
// the line draws in front of all scene geometry; set, it keeps the scene's
// depth range.
constexpr uint32_t LineFlagSceneDepth = 0x1;

// The frame a device draws in; the device keeps a pointer to the last one
// made current, so its owner keeps it alive for the frame.
struct SceneFrame
{
	// The top-left corner of the viewport in window pixels, and its size.
	int32_t X = 0;
	int32_t Y = 0;
	int32_t Width = 0;
	int32_t Height = 0;
	// Width and Height as floats, and their halves.
	float FX = 0.0f;
	float FY = 0.0f;
	float FX2 = 0.0f;
	float FY2 = 0.0f;
	// The window of the widget canvas; null in the game's frames.
	Widget* Owner = nullptr;
	// The horizontal field of view in degrees.
	float FovAngle = 90.0f;
	mat4 ObjectToView = mat4::Identity();
	mat4 WorldToView = mat4::Identity();
	mat4 Projection = mat4::Identity();
	// The clip plane in view space; the default keeps points with view z of at least 1.
	vec4 NearClip = vec4(0.0f, 0.0f, 1.0f, -1.0f);
};

// The projection of every frame: a depth range of 0 to 1 from near 1 to far
// 32768, the vertical extent following the frame's aspect.
mat4 GetSceneFrameProjection(float fovAngle, float fx, float fy);

// A BSP surface's texture layers; any of them may be null.
struct SurfaceInfo
{
	uint32_t PolyFlags = 0;
	TextureInfo* Texture = nullptr;
	TextureInfo* LightMap = nullptr;
	TextureInfo* MacroTexture = nullptr;
	TextureInfo* DetailTexture = nullptr;
	TextureInfo* FogMap = nullptr;
	// All four colour components of the surface are multiplied by it.
	float ColorScale = 1.0f;
};

// A surface's texture mapping frame and one convex polygon of it: U is the dot
// product with XAxis and V with YAxis, relative to Origin. ZAxis is not read.
// Fewer than three vertices draw nothing.
struct SurfaceFacet
{
	vec3 Origin;
	vec3 XAxis;
	vec3 YAxis;
	vec3 ZAxis;
	const vec3* Vertices = nullptr;
	uint32_t NumVertices = 0;
};

// A vertex of a shaded polygon: thirteen floats.
struct ShadedVertex
{
	vec3 Point;
	vec3 Light;
	float U = 0.0f;
	float V = 0.0f;
	vec4 Fog;
	float LightAlpha = 0.0f;
};

// What the present and screenshot passes are given: the layout of the
// shaders' "PresentPushConstants" block.
struct PresentConstants
{
	float Contrast = 1.0f;
	float Saturation = 1.0f;
	float Brightness = 0.0f;
	float HdrScale = 1.0f;
	// The gamma of red, green and blue, and the mode value.
	vec4 GammaCorrection;
};

// The abstract render device, created for one game window and owned by it.
// Everything the engine draws is a sequence of calls on it: Lock, SetSceneFrame,
// draws (and ClearZ, further frames), DrawFlashOverlay when wanted, Unlock. All
// calls come from the main thread; pointer arguments are borrowed for the call
// unless said otherwise.
class RenderDevice
{
public:
	// The defaults, then the launcher's "RenderDevice" settings.
	RenderDevice();
	virtual ~RenderDevice() = default;

	RenderDevice(const RenderDevice&) = delete;
	RenderDevice& operator=(const RenderDevice&) = delete;

	// What a library installs to build its device for a window.
	using Factory = std::function<std::unique_ptr<RenderDevice>(Widget* window)>;

	// The device for the window: what is installed for Vulkan (2) or OpenGL
	// (3), or, with nothing installed, a device that draws nothing. Any other
	// value raises "Render API not available on this platform". A device whose
	// construction raises an error is freed and the error passes on.
	static std::unique_ptr<RenderDevice> Create(Widget* window, RenderAPI api);
	// Installs the factory of one API (an empty one removes it); only Vulkan
	// and OpenGL are ever served.
	static void InstallFactory(RenderAPI api, Factory factory);

	// Finishes pending work and drops every cached texture upload and what
	// derives from it.
	virtual void Flush(bool allowPrecache) = 0;
	// The base answers false; no device overrides it.
	virtual bool Exec(std::string text);
	// Begins a frame: remembers the flash for DrawFlashOverlay and clears the
	// colour target. hitData and hitSize are null unless a hit test is wanted.
	virtual void Lock(vec4 flashScale, vec4 flashFog, vec4 screenClear, uint8_t* hitData, int* hitSize) = 0;
	// Ends the frame; with true it is presented through the colour curve.
	virtual void Unlock(bool blit) = 0;
	virtual void DrawSurface(const SceneFrame* frame, const SurfaceInfo* surface, const SurfaceFacet* facet) = 0;
	virtual void DrawShadedPolygon(const SceneFrame* frame, TextureInfo* texture, const ShadedVertex* points, int numPoints, uint32_t polyFlags) = 0;
	// A screen-aligned rectangle. With the glyph mode the caller's colour gets
	// r, g, b = 1 (alpha kept).
	virtual void DrawTile(const SceneFrame* frame, TextureInfo* texture, float x, float y, float xl, float yl, float u, float v, float ul, float vl,
		float z, vec4* color, vec4* fog, uint32_t polyFlags) = 0;
	virtual void Draw3DLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2) = 0;
	virtual void Draw2DLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2) = 0;
	virtual void Draw2DRect(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, float x1, float y1, float x2, float y2, float z) = 0;
	// What follows draws over everything drawn so far.
	virtual void ClearZ(const SceneFrame* frame) = 0;
	virtual void PushHitRecord(const uint8_t* data, int count) = 0;
	virtual void PopHitRecord(int count, bool force) = 0;
	// Copies the last frame, at the window's size, into the caller's width x
	// height 32-bit pixels (rows from the top): the part both share, so a
	// window resized since the last frame reads no further than the buffer;
	// the rest of the buffer stays as it is.
	virtual void ReadPixels(uint32_t* pixels, int width, int height) = 0;
	virtual void DrawFlashOverlay() = 0;
	// Makes a frame current; the device keeps the pointer.
	virtual void SetSceneFrame(SceneFrame* frame) = 0;
	virtual void CacheTexture(TextureInfo* texture, uint32_t polyFlags) = 0;
	virtual bool IsTextureFormatSupported(int format) = 0;
	// Re-uploads a rectangle of level 0 of a cached texture.
	virtual void UpdateTextureRegion(TextureInfo* texture, int x, int y, int width, int height) = 0;

	// The present curve of the device's settings and current Brightness.
	void GetPresentConstants(PresentConstants& out) const;
	// A line colour corrected so that it keeps its colour on screen after the
	// present curve; alpha is unchanged.
	void GammaCorrectColor(vec4& out, const vec4& in) const;

	// The API the device draws with.
	RenderAPI API = RenderAPI::Vulkan;

	// The window the device draws into; set by the concrete device.
	Widget* Window = nullptr;
	// Rewritten every frame from the client's "Brightness"; drives the gamma.
	float Brightness = 0.5f;
	// The pixels of the scene that a hit test reads back.
	int32_t HitX = 0;
	int32_t HitY = 0;
	int32_t HitWidth = 0;
	int32_t HitHeight = 0;
	// "UseVSync": present in step with the display.
	bool UseVSync = true;
	// Added to the gamma exponent of all channels, and of one channel.
	float GammaOffset = 0.0f;
	float GammaOffsetRed = 0.0f;
	float GammaOffsetGreen = 0.0f;
	float GammaOffsetBlue = 0.0f;
	// Colour adjustment; 128, 128 and 255 are neutral.
	uint8_t BrightnessLevel = 128;
	uint8_t ContrastLevel = 128;
	uint8_t SaturationLevel = 255;
	// The grey formula of the colour adjustment, read clamped to 0..2.
	int32_t ColorCorrectMode = 1;
	// The mip bias of the scene texture samplers.
	float LODBias = -0.5f;
	// "Hdr": present in extended-range linear colour when the surface offers it.
	bool Hdr = false;
	uint8_t HdrScale = 128;
	bool Bloom = false;
	uint8_t BloomAmount = 128;
	// "Antialias": 0 off, 1 two samples, 2 four samples.
	uint8_t Antialias = 2;
	// "Gamma": 0 the "D3D9" curve, 1 the "XOpenGL" curve.
	uint8_t GammaMode = 0;
	// "Light": 0 normal, 1 one-x, 2 brighter actors.
	uint8_t LightMode = 0;
	// ReadPixels applies the present curve.
	bool GammaCorrectScreenshots = true;
	// "UseDebugLayer": the device enables its API's validation layer.
	bool UseDebugLayer = false;
};

// A device that draws nothing: every operation does nothing, no texture format
// is supported, and ReadPixels leaves the pixels as they are.
class NullRenderDevice : public RenderDevice
{
public:
	NullRenderDevice() = default;
	explicit NullRenderDevice(Widget* window, RenderAPI api = RenderAPI::Vulkan)
	{
		Window = window;
		API = api;
	}

	void Flush(bool) override {}
	void Lock(vec4, vec4, vec4, uint8_t*, int*) override {}
	void Unlock(bool) override {}
	void DrawSurface(const SceneFrame*, const SurfaceInfo*, const SurfaceFacet*) override {}
	void DrawShadedPolygon(const SceneFrame*, TextureInfo*, const ShadedVertex*, int, uint32_t) override {}
	void DrawTile(const SceneFrame*, TextureInfo*, float, float, float, float, float, float, float, float, float, vec4*, vec4*, uint32_t) override {}
	void Draw3DLine(const SceneFrame*, const vec4&, uint32_t, const vec3&, const vec3&) override {}
	void Draw2DLine(const SceneFrame*, const vec4&, uint32_t, const vec3&, const vec3&) override {}
	void Draw2DRect(const SceneFrame*, const vec4&, uint32_t, float, float, float, float, float) override {}
	void ClearZ(const SceneFrame*) override {}
	void PushHitRecord(const uint8_t*, int) override {}
	void PopHitRecord(int, bool) override {}
	void ReadPixels(uint32_t*, int, int) override {}
	void DrawFlashOverlay() override {}
	void SetSceneFrame(SceneFrame*) override {}
	void CacheTexture(TextureInfo*, uint32_t) override {}
	bool IsTextureFormatSupported(int) override { return false; }
	void UpdateTextureRegion(TextureInfo*, int, int, int, int) override {}
};
