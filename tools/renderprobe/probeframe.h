#pragma once

// One frame of a real map drawn through the Vulkan device from a view point,
// with the frame's CPU time split into its parts: what the render probe writes
// out for a reviewer and what the frame benchmarks time. The maps are those of
// the scene checks (Entry loaded by an Engine over a scratch copy of the game
// with a stand-in Botpack; the level models of DM-Fetid and CTF-Coret alone),
// with each player start of Entry and DM-Fetid and three of CTF-Coret's as
// the view points.

#include "render/renderdevice.h"
#include "render/rendersubsystem.h"

#include "scenerealfixture.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class ULevel;
class VulkanRenderDevice;
class Widget;

namespace renderprobe
{
	// The CPU time of one frame, in milliseconds.
	struct FrameSplit
	{
		// The renderer's own work: the light pass, the walk of the BSP, the
		// surfaces' descriptions (cached light maps only).
		double Scene = 0.0;
		// Building the light maps the view needs (none when they are cached).
		double LightMaps = 0.0;
		// Inside the device's draw calls: recording the frame.
		double Recording = 0.0;
		// Inside Lock and Unlock: the submission and the wait for it.
		double Submission = 0.0;
		int32_t Surfaces = 0;
		int32_t LightMapsBuilt = 0;

		double Total() const { return Scene + LightMaps + Recording + Submission; }
	};

	// A device that passes every call on to another and adds up the time spent
	// inside them: the frame's opening and closing apart from the draws.
	class TimingRenderDevice : public RenderDevice
	{
	public:
		explicit TimingRenderDevice(RenderDevice* inner);

		void Flush(bool allowPrecache) override;
		void Lock(vec4 flashScale, vec4 flashFog, vec4 screenClear, uint8_t* hitData, int* hitSize) override;
		void Unlock(bool blit) override;
		void DrawSurface(const SceneFrame* frame, const SurfaceInfo* surface, const SurfaceFacet* facet) override;
		void DrawShadedPolygon(const SceneFrame* frame, TextureInfo* texture, const ShadedVertex* points, int numPoints, uint32_t polyFlags) override;
		void DrawTile(const SceneFrame* frame, TextureInfo* texture, float x, float y, float xl, float yl, float u, float v, float ul, float vl, float z, vec4* color,
			vec4* fog, uint32_t polyFlags) override;
		void Draw3DLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2) override;
		void Draw2DLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2) override;
		void Draw2DRect(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, float x1, float y1, float x2, float y2, float z) override;
		void ClearZ(const SceneFrame* frame) override;
		void PushHitRecord(const uint8_t* data, int count) override;
		void PopHitRecord(int count, bool force) override;
		void ReadPixels(uint32_t* pixels, int width, int height) override;
		void DrawFlashOverlay() override;
		void SetSceneFrame(SceneFrame* frame) override;
		void CacheTexture(TextureInfo* texture, uint32_t polyFlags) override;
		bool IsTextureFormatSupported(int format) override;
		void UpdateTextureRegion(TextureInfo* texture, int x, int y, int width, int height) override;

		// Seconds inside the draws, and inside Lock and Unlock, since the last reset.
		double DrawSeconds = 0.0;
		double FrameSeconds = 0.0;
		void ResetTimes() { DrawSeconds = FrameSeconds = 0.0; }

	private:
		// Adds the time of the scope to a sum.
		struct Timed
		{
			explicit Timed(double& sum) : sum(sum), start(std::chrono::steady_clock::now()) {}
			~Timed() { sum += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
			Timed(const Timed&) = delete;
			Timed& operator=(const Timed&) = delete;
			double& sum;
			std::chrono::steady_clock::time_point start;
		};

		RenderDevice* inner;
	};

	// The real maps and their view points: each player start of Entry and of
	// DM-Fetid's level model.
	struct ProbeWorld
	{
		std::unique_ptr<scenereal::SceneRealWorld> World;
		std::vector<scenereal::ScenePoint> EntryStarts;
		std::vector<scenereal::ScenePoint> FetidStarts;

		// Null without the game data (error left empty) or when the maps
		// could not be made (error says why).
		static std::unique_ptr<ProbeWorld> Open(const std::filesystem::path& realGameFolder, std::string& error);
	};

	// A window of the given size with the Vulkan device on it, a renderer on
	// the device and a host that shows the renderer the view points of the
	// world at the window's size. A display is needed (run under Xvfb).
	class VulkanProbe
	{
	public:
		// Throws when the window or the device cannot be made.
		VulkanProbe(ProbeWorld& world, int width, int height, bool validation);
		~VulkanProbe();
		VulkanProbe(const VulkanProbe&) = delete;
		VulkanProbe& operator=(const VulkanProbe&) = delete;

		// One frame of the level from the point: opened, the scene drawn,
		// presented. The light maps the view needs are built first, on their
		// own clock.
		FrameSplit DrawFrame(ULevel* level, const scenereal::ScenePoint& point);
		// The last frame's pixels (0xAARRGGBB, rows top to bottom).
		std::vector<uint32_t> ReadPixels();

		int Width() const;
		int Height() const;
		VulkanRenderDevice* Device() const { return device.get(); }

	private:
		class Host;

		ProbeWorld& world;
		std::unique_ptr<Widget> window;
		std::unique_ptr<VulkanRenderDevice> device;
		std::unique_ptr<TimingRenderDevice> timing;
		std::unique_ptr<RenderSubsystem> renderer;
		// The light maps are built on a renderer of their own over a device
		// that draws nothing.
		NullRenderDevice nullDevice;
		std::unique_ptr<RenderSubsystem> lightMapRenderer;
		std::unique_ptr<Host> host;
	};

	// Writes the pixels as an 8-bit RGB PNG through libpng; throws on failure.
	void WritePng(const std::filesystem::path& path, const std::vector<uint32_t>& pixels, int width, int height);

	// The value at the fraction of the sorted values (nearest rank).
	double Percentile(std::vector<double> values, double fraction);
}
