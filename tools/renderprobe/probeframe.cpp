/*
 * Draws frames of loaded maps through the Vulkan device and splits the CPU time of each into scene
 * work, light maps, recording and submission. ProbeWorld::Open gathers the maps and view points,
 * and VulkanProbe stacks a renderer on a timing wrapper on the device. The wrapper adds the time
 * of forwarded calls to two sums, which DrawFrame clears before a frame and reads after it. A
 * frame must have been drawn before ReadPixels has a picture for WritePng to store.
 */
#include "probeframe.h"

#include "core/errors.h"
#include "launcher/launchersettings.h"
#include "level/actor.h"
#include "level/level.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "render/renderhost.h"
#include "render/vulkan/vulkanrenderdevice.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/widget.h"

#include "realmap.h"
#include "lavapipedriver.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace renderprobe
{
	TimingRenderDevice::TimingRenderDevice(RenderDevice* inner) : inner(inner)
	{
		// Copied once, so a later change of these fields on the inner device does not show here.
		// The inner device is not owned and must outlive the wrapper.
		API = inner->API;
		Window = inner->Window;
	}

	// Forwarded without a timer, like the hit record calls and ReadPixels: time spent here during
	// a frame ends up in the Scene share, which DrawFrame gets by subtraction.
	void TimingRenderDevice::Flush(bool allowPrecache)
	{
		inner->Flush(allowPrecache);
	}

	void TimingRenderDevice::Lock(vec4 flashScale, vec4 flashFog, vec4 screenClear, uint8_t* hitData, int* hitSize)
	{
		Timed timed(FrameSeconds);
		// Callers set Brightness on the wrapper, so it has to be handed on before the inner Lock.
		// A change made after Lock reaches the inner device with the next one.
		inner->Brightness = Brightness;
		inner->Lock(flashScale, flashFog, screenClear, hitData, hitSize);
	}

	void TimingRenderDevice::Unlock(bool blit)
	{
		// Adds to the same sum as Lock; the timer's destructor does the adding, after the inner
		// call has returned.
		Timed timed(FrameSeconds);
		inner->Unlock(blit);
	}

	void TimingRenderDevice::DrawSurface(const SceneFrame* frame, const SurfaceInfo* surface, const SurfaceFacet* facet)
	{
		Timed timed(DrawSeconds);
		inner->DrawSurface(frame, surface, facet);
	}

	void TimingRenderDevice::DrawShadedPolygon(const SceneFrame* frame, TextureInfo* texture, const ShadedVertex* points, int numPoints, uint32_t polyFlags)
	{
		Timed timed(DrawSeconds);
		inner->DrawShadedPolygon(frame, texture, points, numPoints, polyFlags);
	}

	void TimingRenderDevice::DrawTile(const SceneFrame* frame, TextureInfo* texture, float x, float y, float xl, float yl, float u, float v, float ul, float vl, float z,
		vec4* color, vec4* fog, uint32_t polyFlags)
	{
		Timed timed(DrawSeconds);
		inner->DrawTile(frame, texture, x, y, xl, yl, u, v, ul, vl, z, color, fog, polyFlags);
	}

	void TimingRenderDevice::Draw3DLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2)
	{
		Timed timed(DrawSeconds);
		inner->Draw3DLine(frame, color, lineFlags, p1, p2);
	}

	void TimingRenderDevice::Draw2DLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2)
	{
		Timed timed(DrawSeconds);
		inner->Draw2DLine(frame, color, lineFlags, p1, p2);
	}

	void TimingRenderDevice::Draw2DRect(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, float x1, float y1, float x2, float y2, float z)
	{
		Timed timed(DrawSeconds);
		inner->Draw2DRect(frame, color, lineFlags, x1, y1, x2, y2, z);
	}

	void TimingRenderDevice::ClearZ(const SceneFrame* frame)
	{
		Timed timed(DrawSeconds);
		inner->ClearZ(frame);
	}

	void TimingRenderDevice::PushHitRecord(const uint8_t* data, int count)
	{
		inner->PushHitRecord(data, count);
	}

	void TimingRenderDevice::PopHitRecord(int count, bool force)
	{
		inner->PopHitRecord(count, force);
	}

	void TimingRenderDevice::ReadPixels(uint32_t* pixels, int width, int height)
	{
		inner->ReadPixels(pixels, width, height);
	}

	void TimingRenderDevice::DrawFlashOverlay()
	{
		Timed timed(DrawSeconds);
		inner->DrawFlashOverlay();
	}

	void TimingRenderDevice::SetSceneFrame(SceneFrame* frame)
	{
		Timed timed(DrawSeconds);
		inner->SetSceneFrame(frame);
	}

	void TimingRenderDevice::CacheTexture(TextureInfo* texture, uint32_t polyFlags)
	{
		// Texture work counts with the draws, so a first frame that has to prepare its textures
		// shows it under Recording and not under Scene.
		Timed timed(DrawSeconds);
		inner->CacheTexture(texture, polyFlags);
	}

	bool TimingRenderDevice::IsTextureFormatSupported(int format)
	{
		return inner->IsTextureFormatSupported(format);
	}

	void TimingRenderDevice::UpdateTextureRegion(TextureInfo* texture, int x, int y, int width, int height)
	{
		Timed timed(DrawSeconds);
		inner->UpdateTextureRegion(texture, x, y, width, height);
	}

	std::unique_ptr<ProbeWorld> ProbeWorld::Open(const std::filesystem::path& realGameFolder, std::string& error)
	{
		auto probe = std::make_unique<ProbeWorld>();
		probe->World = scenereal::SceneRealWorld::Open(realGameFolder, error);
		if (!probe->World)
			return nullptr;
		scenereal::SceneRealWorld& world = *probe->World;
		try
		{
			// DM-Fetid's light and zone actors, unloaded by its model-only
			// load, take their class defaults, so that its surfaces are lit.
			scenereal::GiveUnloadedActorsClassDefaults(world.Fetid->Model);

			for (UActor* actor : world.Entry->Actors)
			{
				// The actor list can hold null entries, hence the test before IsA.
				if (actor && actor->IsA(NameString("PlayerStart")))
					probe->EntryStarts.push_back({ actor->Location(), actor->Rotation(), "Entry-" + actor->Name.ToString(), -1 });
			}

			// DM-Fetid's player starts, loaded export by export beside its
			// model; what they refer to stays unloaded.
			Engine& engine = *world.Game.engine;
			Package* map = engine.Packages->FindMapPackage("DM-Fetid");
			std::vector<UActor*> starts = leveltest::LoadEngineActors(map, "PlayerStart");
			// Has to follow the loading of the starts: dropping the engine's pending loads is what
			// keeps the objects they refer to from being loaded later.
			engine.Packages->pendingLoads.Clear();
			for (UActor* start : starts)
				probe->FetidStarts.push_back({ start->Location(), start->Rotation(), "DM-Fetid-" + start->Name.ToString(), -1 });
		}
		catch (const std::exception& e)
		{
			// A standard exception from any step above becomes the error text, and the partly
			// filled probe is freed on return.
			error = e.what();
			return nullptr;
		}
		return probe;
	}

	// The scene's host with the viewport of the probe's window.
	class VulkanProbe::Host : public scenereal::SceneRealHost
	{
	public:
		Host(scenereal::SceneRealWorld& world, RenderSubsystem* renderer, int width, int height)
			: SceneRealHost(world, renderer), width(width), height(height)
		{
		}

		int32_t ViewportWidth() override { return width; }
		int32_t ViewportHeight() override { return height; }

	private:
		int width;
		int height;
	};

	VulkanProbe::VulkanProbe(ProbeWorld& world, int width, int height, bool validation) : world(world)
	{
		// Comes before the device is made, since the driver has to be chosen by then.
		if (!qetest::PointVulkanAtLavapipe())
			ThrowError("Mesa's lavapipe driver is not installed");
		// A static initialiser runs once per process, so further probes share the first one's
		// display backend. The variable is unset first so that it cannot steer the choice.
		static const bool backendReady = [] {
			unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
			DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
			return true;
		}();
		(void)backendReady;

		window = std::make_unique<Widget>(nullptr, WidgetType::Window, RenderAPI::Vulkan);
		window->SetFrameGeometry(Rect::xywh(0, 0, width, height));
		window->Show();
		DisplayWindow::ProcessEvents();

		// The frames are timed: presenting waits for no display refresh.
		LauncherSettings::RenderDeviceSettings& settings = LauncherSettings::Get().RenderDevice;
		// The launcher settings are shared by the whole process. They are changed only while the
		// device is constructed and put back on both the normal and the throwing path.
		const LauncherSettings::RenderDeviceSettings saved = settings;
		settings.UseDebugLayer = validation;
		settings.UseVSync = false;
		try
		{
			device = std::make_unique<VulkanRenderDevice>(window.get());
		}
		catch (...)
		{
			// The destructor does not run when the constructor throws; the members already built,
			// such as the window, are destroyed by the language.
			settings = saved;
			throw;
		}
		settings = saved;

		timing = std::make_unique<TimingRenderDevice>(device.get());
		renderer = std::make_unique<RenderSubsystem>(timing.get());
		lightMapRenderer = std::make_unique<RenderSubsystem>(&nullDevice);
		// Takes the window's actual pixel size, which may differ from the size asked for. The host
		// keeps these numbers for its lifetime.
		host = std::make_unique<Host>(*world.World, renderer.get(), Width(), Height());
	}

	VulkanProbe::~VulkanProbe()
	{
		// Taken down from the top of the stack: the renderers hold pointers to their devices, and
		// the timing wrapper points to the Vulkan device.
		host.reset();
		lightMapRenderer.reset();
		renderer.reset();
		timing.reset();
		// The device goes before its window.
		device.reset();
		window.reset();
	}

	int VulkanProbe::Width() const
	{
		return window->GetPixelWidth();
	}

	int VulkanProbe::Height() const
	{
		return window->GetPixelHeight();
	}

	FrameSplit VulkanProbe::DrawFrame(ULevel* level, const scenereal::ScenePoint& point)
	{
		using Clock = std::chrono::steady_clock;
		auto milliseconds = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
		// DrawScene takes no arguments, so the level and view are set on the host before the first
		// pass.
		host->Level = level;
		host->View = point;
		FrameSplit split;

		// The light maps first: the same view drawn on the device that draws
		// nothing builds what the level's cache lacks. The builds are counted
		// on the host's renderer.
		renderer->LightMapsUpdated = 0;
		const auto lightStart = Clock::now();
		lightMapRenderer->DrawScene();
		const double lightPass = milliseconds(Clock::now() - lightStart);
		// Read before the second pass below, so that it counts the first pass alone.
		split.LightMapsBuilt = renderer->LightMapsUpdated;
		// What the pass took beyond the same pass with every map cached was
		// the building of light maps.
		if (split.LightMapsBuilt > 0)
		{
			const auto warmStart = Clock::now();
			lightMapRenderer->DrawScene();
			// If the first pass takes 12 ms and the warm one 4 ms, the light maps cost 8 ms. Clock
			// noise can make the warm pass the slower one, so the result is held at zero or above.
			split.LightMaps = std::max(0.0, lightPass - milliseconds(Clock::now() - warmStart));
		}

		// Then the frame itself, every light map cached.
		timing->ResetTimes();
		renderer->SurfacesDrawn = 0;
		const auto frameStart = Clock::now();
		// Lock and Unlock go through the wrapper and not the device, or Submission would stay at
		// zero.
		timing->Lock(vec4(0.5f, 0.5f, 0.5f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 0.0f), nullptr, nullptr);
		renderer->DrawScene();
		timing->Unlock(true);
		const double frame = milliseconds(Clock::now() - frameStart);

		split.Recording = timing->DrawSeconds * 1000.0;
		split.Submission = timing->FrameSeconds * 1000.0;
		// What is left of the frame is the renderer's own work: 10 ms in all with 3 recording and
		// 4 submission leaves 3. The light map passes ran before this clock started and are not in
		// it.
		split.Scene = std::max(0.0, frame - split.Recording - split.Submission);
		split.Surfaces = renderer->SurfacesDrawn;
		return split;
	}

	std::vector<uint32_t> VulkanProbe::ReadPixels()
	{
		// Both factors are widened before multiplying, so the product is not formed in int. The
		// device fills one word per pixel.
		std::vector<uint32_t> pixels(size_t(Width()) * size_t(Height()), 0u);
		device->ReadPixels(pixels.data(), Width(), Height());
		return pixels;
	}

	void WritePng(const std::filesystem::path& path, const std::vector<uint32_t>& pixels, int width, int height)
	{
		// The sign tests come first, since a negative size cast to size_t would become huge. A
		// buffer larger than the picture is accepted and its tail ignored.
		if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height))
			ThrowError("No picture to write to " + path.string());
		FILE* file = std::fopen(path.c_str(), "wb");
		if (!file)
			ThrowError("Could not create " + path.string());
		png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
		png_infop info = png ? png_create_info_struct(png) : nullptr;
		// Allocated before setjmp, so that a jump out of libpng does not skip the vector's
		// destructor.
		std::vector<uint8_t> row(size_t(width) * 3);
		bool ok = png && info;
		// With no error handler given, libpng reports an error by jumping back here with a nonzero
		// value, which leads to the else branch. The test of ok keeps png_jmpbuf away from a null
		// struct.
		if (ok && setjmp(png_jmpbuf(png)) == 0)
		{
			png_init_io(png, file);
			png_set_IHDR(png, info, uint32_t(width), uint32_t(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
				PNG_FILTER_TYPE_DEFAULT);
			png_write_info(png, info);
			for (int y = 0; y < height; y++)
			{
				for (int x = 0; x < width; x++)
				{
					const uint32_t pixel = pixels[size_t(y) * size_t(width) + size_t(x)];
					// 0xFF204060 becomes the bytes 20, 40, 60 in hex; the top byte, alpha, is
					// dropped.
					row[size_t(x) * 3 + 0] = uint8_t(pixel >> 16);
					row[size_t(x) * 3 + 1] = uint8_t(pixel >> 8);
					row[size_t(x) * 3 + 2] = uint8_t(pixel);
				}
				png_write_row(png, row.data());
			}
			png_write_end(png, nullptr);
		}
		else
		{
			ok = false;
		}
		png_destroy_write_struct(&png, &info);
		// Closing flushes the buffered bytes, so a full disk may show up only now. Both outcomes
		// are checked after the libpng structs and the file are released.
		const bool closed = std::fclose(file) == 0;
		if (!ok || !closed)
			ThrowError("Could not write " + path.string());
	}

	double Percentile(std::vector<double> values, double fraction)
	{
		// Also keeps size() - 1 below from wrapping round.
		if (values.empty())
			return 0.0;
		std::sort(values.begin(), values.end());
		// Adding 0.5 rounds to the nearest index. With five values, fraction 0.9 gives 4.1, so
		// index 4, the largest; with four, fraction 0.5 gives 2.0, the third value. The clamp
		// below covers fractions above 1.
		size_t index = size_t(fraction * double(values.size() - 1) + 0.5);
		return values[std::min(index, values.size() - 1)];
	}
}
