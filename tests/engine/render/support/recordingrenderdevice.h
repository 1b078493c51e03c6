#pragma once

#include "render/renderdevice.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qetest
{
	// A recorded value that calls with the same argument share: read like a
	// std::optional (has_value, bool, *, ->, value), never changed once made.
	// The count of holders is not atomic: a log is read on the thread that
	// recorded it.
	template<typename T>
	class RecordedShared
	{
	public:
		RecordedShared() = default;
		RecordedShared(std::nullopt_t) {}
		explicit RecordedShared(T value) : node(new Node{ std::move(value), 1 }) {}
		RecordedShared(const RecordedShared& other) : node(other.node)
		{
			if (node)
				node->refs++;
		}
		RecordedShared(RecordedShared&& other) noexcept : node(std::exchange(other.node, nullptr)) {}
		~RecordedShared() { reset(); }

		RecordedShared& operator=(const RecordedShared& other)
		{
			if (other.node)
				other.node->refs++;
			reset();
			node = other.node;
			return *this;
		}

		RecordedShared& operator=(RecordedShared&& other) noexcept
		{
			if (this != &other)
			{
				reset();
				node = std::exchange(other.node, nullptr);
			}
			return *this;
		}

		RecordedShared& operator=(std::nullopt_t)
		{
			reset();
			return *this;
		}

		void reset()
		{
			if (node && --node->refs == 0)
				delete node;
			node = nullptr;
		}

		bool has_value() const { return node != nullptr; }
		explicit operator bool() const { return node != nullptr; }
		const T& operator*() const { return node->value; }
		const T* operator->() const { return &node->value; }

		const T& value() const
		{
			if (!node)
				throw std::bad_optional_access();
			return node->value;
		}

		friend bool operator==(const RecordedShared& shared, std::nullopt_t) { return !shared.node; }

	private:
		struct Node
		{
			T value;
			uint32_t refs;
		};
		Node* node = nullptr;
	};

	// A texture description as the device was given it. The mip records are
	// kept as their sizes, the palette as its 256 colours; texel bytes are not
	// copied.
	struct RecordedTexture
	{
		TextureInfo Info;
		std::vector<std::pair<int32_t, int32_t>> MipSizes;
		std::vector<uint32_t> Palette;
	};

	// One call on the device, with copies of everything its arguments pointed
	// at. Calls given equal frames or equal textures share one copy of them.
	struct RecordedRenderCall
	{
		// Provided, so that a new call is made from the members' own
		// defaults without first zeroing all of it.
		RecordedRenderCall() {}

		std::string Name;
		// The frame passed with the call, or made current by SetSceneFrame.
		RecordedShared<SceneFrame> Frame;
		// The texture of a shaded polygon, a tile, CacheTexture or UpdateTextureRegion.
		RecordedShared<RecordedTexture> Texture;
		// DrawSurface: the surface, its five layers (Texture, LightMap,
		// MacroTexture, DetailTexture, FogMap) and its facet with its vertices.
		RecordedShared<SurfaceInfo> Surface;
		std::array<RecordedShared<RecordedTexture>, 5> SurfaceTextures;
		RecordedShared<SurfaceFacet> Facet;
		std::vector<vec3> Vertices;
		// DrawShadedPolygon's points.
		std::vector<ShadedVertex> Points;
		// Lock: flash scale, flash fog, screen clear. DrawTile: colour and fog
		// (an absent one as NaN). Lines and rectangles: their colour.
		std::vector<vec4> Colors;
		// The number arguments in order: DrawTile's x to z, Draw2DRect's x1 to
		// z, UpdateTextureRegion's rectangle, DrawShadedPolygon's point count,
		// PushHitRecord's and PopHitRecord's count, IsTextureFormatSupported's
		// format.
		std::vector<float> Numbers;
		// Line end points.
		std::vector<vec3> LinePoints;
		// Poly flags or line flags.
		uint32_t Flags = 0;
		// Flush, Unlock, PopHitRecord's force; Lock: whether a hit test was asked.
		bool Switch = false;
		// PushHitRecord's bytes.
		std::vector<uint8_t> Bytes;
		// Exec's text.
		std::string Text;

		// The call as one line: its name and its main arguments.
		std::string Describe() const;
	};

	// A device that draws nothing and logs every call. DrawTile applies the
	// glyph mode to the caller's colour as every device does; Exec answers
	// false; IsTextureFormatSupported answers for the codes that have a Vulkan
	// uploader; ReadPixels fills the pixels with ReadPixelsValue. Clear()
	// empties the log and keeps its storage and that of its calls' colours
	// and numbers for the calls that follow, so that a log of the same tiles
	// and rectangles again makes no allocation.
	class RecordingRenderDevice : public RenderDevice
	{
	public:
		RecordingRenderDevice() = default;
		explicit RecordingRenderDevice(Widget* window) { Window = window; }

		std::vector<RecordedRenderCall> Log;
		uint32_t ReadPixelsValue = 0;

		// The names of the logged calls in order.
		std::vector<std::string> Names() const;
		// The logged calls described, one a line.
		std::string Describe() const;
		void Clear();

		void Flush(bool allowPrecache) override;
		bool Exec(std::string text) override;
		void Lock(vec4 flashScale, vec4 flashFog, vec4 screenClear, uint8_t* hitData, int* hitSize) override;
		void Unlock(bool blit) override;
		void DrawSurface(const SceneFrame* frame, const SurfaceInfo* surface, const SurfaceFacet* facet) override;
		void DrawShadedPolygon(const SceneFrame* frame, TextureInfo* texture, const ShadedVertex* points, int numPoints, uint32_t polyFlags) override;
		void DrawTile(const SceneFrame* frame, TextureInfo* texture, float x, float y, float xl, float yl, float u, float v, float ul, float vl,
			float z, vec4* color, vec4* fog, uint32_t polyFlags) override;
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

	private:
		RecordedRenderCall& Add(std::string_view name, const SceneFrame* frame = nullptr);
		RecordedShared<RecordedTexture> Texture(const TextureInfo* info);

		// The storage of the lists of the calls before the last Clear(), for
		// the calls that follow to take over.
		std::vector<std::vector<vec4>> spareColors;
		std::vector<std::vector<float>> spareNumbers;
		// The last frame and the last textures recorded, shared with the
		// calls given the same again.
		RecordedShared<SceneFrame> lastFrame;
		std::array<RecordedShared<RecordedTexture>, 4> lastTextures;
		size_t nextTexture = 0;
	};

	// The device that draws nothing, as the factory gives it with no library installed.
	using NullRenderDevice = ::NullRenderDevice;

	// A copy of a texture description; none for null.
	RecordedShared<RecordedTexture> RecordTexture(const TextureInfo* info);

	// The recording device as the factory of both drawing APIs, for as long
	// as it lives; Made holds the devices it made, in order.
	struct RecordingDeviceFactory
	{
		RecordingDeviceFactory()
		{
			for (RenderAPI api : { RenderAPI::Vulkan, RenderAPI::OpenGL })
			{
				RenderDevice::InstallFactory(api, [this, api](Widget* window) {
					auto device = std::make_unique<RecordingRenderDevice>(window);
					device->API = api;
					Made.push_back(device.get());
					return device;
				});
			}
		}
		~RecordingDeviceFactory()
		{
			RenderDevice::InstallFactory(RenderAPI::Vulkan, {});
			RenderDevice::InstallFactory(RenderAPI::OpenGL, {});
		}
		RecordingDeviceFactory(const RecordingDeviceFactory&) = delete;
		RecordingDeviceFactory& operator=(const RecordingDeviceFactory&) = delete;

		std::vector<RecordingRenderDevice*> Made;
	};
}
