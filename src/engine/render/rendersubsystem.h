#pragma once

#include "core/array.h"
#include "core/rotator.h"
#include "core/vec.h"
#include "render/renderdevice.h"
#include "render/sceneview.h"
#include "render/textureinfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

class UActor;
class UFont;
class UObject;
class UPalette;
class UTexture;
struct BspSurface;
struct Poly;

// A rectangle of the canvas drawing: (X0, Y0) to (X1, Y1), in canvas units
// or, for texels, in texels.
struct TileRect
{
	float X0 = 0.0f;
	float Y0 = 0.0f;
	float X1 = 0.0f;
	float Y1 = 0.0f;
};

// The engine's renderer: turns the state of the running game into calls on the
// render device that the game window owns. The engine creates it once the
// window exists and has it draw every frame; it also draws the stand-alone
// loading-message and movie frames. What it reads of the engine comes through
// RenderHost. Main thread only.
class RenderSubsystem
{
public:
	explicit RenderSubsystem(RenderDevice* device);
	RenderSubsystem(const RenderSubsystem&) = delete;
	RenderSubsystem& operator=(const RenderSubsystem&) = delete;

	// The frame (rendersubsystem.cpp).
	// One game frame: the canvas events around the scene, the flash, present.
	void DrawGame(float deltaTime);
	// One frame showing a message through the console's "DrawLevelInfo".
	void DrawLevelInfo(const std::string& text);
	// One frame of a movie: the frame and an alpha-blended overlay over the
	// whole canvas; either may be null.
	void DrawVideoFrame(TextureInfo* frame, TextureInfo* overlay);
	// A level was loaded or a saved game restored: the device drops its uploads.
	void OnLevelChange();
	// Advances an animated or procedural texture at most once per drawn scene.
	void UpdateTexture(UTexture* texture);
	// Describes a texture for the device (nothing but the cache key for null).
	void GetTextureInfo(TextureInfo& out, UTexture* texture);
	// The same at the texture's own size: scale 1, no pan (sprites, coronas,
	// particles, decals). Without takeChange the texture keeps its change
	// mark and the description reports none.
	void GetUnscaledTextureInfo(TextureInfo& out, UTexture* texture, bool takeChange = true);
	// A surface's description: the texture's, panned by the surface's pan and,
	// with the auto-pan flags, by the panning clock.
	void GetSurfaceTextureInfo(TextureInfo& out, const BspSurface& surface, UTexture* texture, float uPanSpeed, float vPanSpeed);
	void GetSurfaceTextureInfo(TextureInfo& out, const Poly& poly, UTexture* texture, float uPanSpeed, float vPanSpeed);
	// The frame of its animation a texture shows now: its AnimCurrent, or the
	// texture itself when that is None (surfacedrawing.cpp).
	static UTexture* GetAnimFrame(UTexture* texture);
	// The texture's word of boolean surface properties (the one that holds
	// bInvisible), read as poly flags; 0 without a texture or for one that
	// cannot be loaded.
	static uint32_t TextureFlagWord(UTexture* texture);
	// Whether the object's properties may be read: it is loaded and its
	// class gave it its block. An object a level refers to but did not load
	// (an actor of a level model taken alone, an object of a class the game
	// lacks) has none.
	static bool HasProperties(UObject* object);
	// The texture ready to draw: one still waiting for its load is loaded now,
	// with what it refers to, as the level loads its objects. Null for none and
	// for one that cannot be loaded (its load failed, or its package is a
	// stand-in without it): the caller draws without it, or with the default
	// texture, and the frame goes on.
	static UTexture* LoadedTexture(UTexture* texture);
	// The same for an object reference (None and non-textures give null).
	static UTexture* LoadedTexture(UObject* object);
	// Forgets the textures whose loads failed (a new level may have others
	// at their places).
	static void ForgetFailedTextureLoads();
	// The poly flags of an actor's Style: Masked for 2, Translucent for 3,
	// Modulated for 4, none otherwise.
	static uint32_t StylePolyFlags(uint8_t style);
	// The poly flags a mesh takes from its actor: the Style's, and NoSmooth,
	// Selected, Environment, Curvy and Unlit from its switches.
	static uint32_t MeshActorPolyFlags(UActor* actor);

	// The steps of a frame, also used by the stand-alone frames.
	void PrepareCanvas();
	void CallPreRender();
	void DrawOverlays();
	void CallPostRenderFlash();
	void DrawPostRender();
	// The 3D world from the engine's view, and from the camera of a Deus Ex
	// viewport window while a frame is open (levelrenderdata.cpp).
	void DrawScene();
	void DrawViewportWindowScene(UObject* window);
	// The statistics lines and the collision debug overlay.
	void DrawStats();
	void DrawCollisionDebug();

	// Canvas drawing (canvasdrawing.cpp), in canvas units unless said otherwise.
	void Draw2DLine(const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2, bool bScale);
	void Draw3DLine(const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2);
	// Draws the actor in the frame of the last world drawing; it ends hidden.
	void DrawActor(UActor* actor, bool bWireFrame, bool bClearZ);
	void DrawClippedActor(UActor* actor, bool bWireFrame, int width, int height, int left, int top, bool bClearZ);
	void DrawTile(UTexture* texture, float x, float y, float xl, float yl, float u, float v, float ul, float vl, float z, const vec4& color, const vec4& fog, uint32_t polyFlags);
	void DrawTileClipped(UTexture* texture, float orgX, float orgY, float curX, float curY, float xl, float yl, float u, float v, float ul, float vl, float z,
		const vec4& color, const vec4& fog, uint32_t polyFlags, float clipX, float clipY);
	// Window pixels, passed on as they are.
	void DrawDeviceTile(TextureInfo* info, float x, float y, float xl, float yl, float u, float v, float ul, float vl, float z, const vec4& color, const vec4& fog, uint32_t polyFlags);
	void ClipAndDrawTile(TextureInfo* info, TileRect dest, TileRect tex, TileRect clip, float z, const vec4& color, const vec4& fog, uint32_t polyFlags);
	// Lays out and draws text; with bMeasureOnly only the four in-out values change.
	void DrawText(UFont* font, vec4& color, float orgX, float orgY, float& curX, float& curY, float& curXL, float& curYL, bool bNewLine, const std::string& text,
		uint32_t polyFlags, bool bCenter, float spaceX, float spaceY, float clipX, bool bMeasureOnly);
	void DrawTextClipped(UFont* font, vec4& color, float x, float y, float offsetX, float offsetY, const std::string& text, uint32_t polyFlags, bool bCheckHotKey,
		float clipWidth, float clipHeight, bool bCenter);
	// (width, height) of the text in the font.
	std::pair<float, float> MeasureText(UFont* font, const std::string& text, float spaceX, float spaceY);
	void SetTile3DOffset(bool bEnable, std::optional<vec3> offset = {}, std::optional<Rotator> rotation = {}, std::optional<uint8_t> option1 = {},
		std::optional<float> scale = {}, std::optional<uint8_t> option2 = {});

	// Working vertices of the scene code, at least count of them; kept between frames.
	vec3* GetScratchVertices(int count);

	bool ShowTimedemo = false;
	bool ShowRenderStats = false;
	bool ShowAudioStats = false;
	bool ShowCollisionDebug = false;
	// Advances once per drawn scene; stamps texture updates.
	int32_t FrameCounter = 0;
	// The serial of the next scene view set up. Shared by every renderer of
	// the process, so that a renderer made later never takes a serial that
	// actors of a level still carry from an earlier one.
	static inline int32_t NextViewSerial = 0;
	// Borrowed from the game window.
	RenderDevice* Device = nullptr;
	// The texture of each slot of the mesh being drawn, and its environment map.
	Array<UTexture*> MeshTextureTable;
	UTexture* EnvironmentMapTexture = nullptr;
	// Counts of the frame, zeroed at the start of every game frame.
	int32_t ViewsDrawn = 0;
	int32_t SurfacesDrawn = 0;
	int32_t ActorsDrawn = 0;
	int32_t LightMapsUpdated = 0;
	// The scene view of the game frame.
	SceneView View{ this };
	// Seconds of the current frame, and the panning clock (64 a second, never wraps).
	float FrameTime = 0.0f;
	float PanClock = 0.0f;
	// Window pixels per canvas unit in the current frame.
	float UIScale = 1.0f;
	int32_t ShownFps = 0;
	int32_t FramesThisPeriod = 0;
	int64_t LastFpsTime = 0;
	// The whole-viewport frame of 2D drawing.
	SceneFrame CanvasFrame;
	Array<vec3> ScratchVertices;
	Array<ShadedVertex> ScratchShadedVertices;

private:
	// The 256 colours a P8 description needs: a palette's own colours, or a
	// copy padded with opaque black when it holds fewer.
	const uint32_t* GetPaletteColors(UPalette* palette);
	std::unordered_map<const UPalette*, Array<uint32_t>> PaddedPalettes;
};
