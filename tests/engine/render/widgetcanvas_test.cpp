// The widget canvas over a render device, on the recording device: textures
// as B, G, R, A bytes, the canvas frame of the whole window, the four drawing
// primitives as device calls, the depth and frame hooks, and the toolkit's own
// drawing (rectangles, images, text, clipping, a window's paint) reaching the
// device as tiles in window pixels. Windows come from the widget tests'
// in-memory display backend.

#include "render/renderdevicecanvas.h"

#include "widgets/core/canvasfont.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/image.h"
#include "widgets/core/widget.h"

#include "memorybackend.h"
#include "recordingrenderdevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
	// The in-memory display backend at a DPI scale for the test's life.
	class WidgetCanvasBackend
	{
	public:
		explicit WidgetCanvasBackend(double scale)
		{
			auto backend = std::make_unique<widgettest::MemoryBackend>();
			backend->Scale = scale;
			DisplayBackend::Set(std::move(backend));
		}
		~WidgetCanvasBackend() { DisplayBackend::Set(nullptr); }

		WidgetCanvasBackend(const WidgetCanvasBackend&) = delete;
		WidgetCanvasBackend& operator=(const WidgetCanvasBackend&) = delete;
	};

	// A top-level window of the given size in units whose canvas draws
	// through a recording device.
	struct WidgetCanvasWindow
	{
		WidgetCanvasWindow(double width, double height)
		{
			Window = std::make_unique<Widget>(nullptr, WidgetType::Window);
			Window->SetFrameGeometry(0.0, 0.0, width, height);
			Device = std::make_unique<qetest::RecordingRenderDevice>(Window.get());
			auto canvas = std::make_unique<RenderDeviceCanvas>(Device.get());
			Canvas = canvas.get();
			Window->SetCanvas(std::move(canvas));
		}
		~WidgetCanvasWindow()
		{
			// The canvas goes before the device it draws with.
			Window.reset();
		}

		std::unique_ptr<Widget> Window;
		std::unique_ptr<qetest::RecordingRenderDevice> Device;
		RenderDeviceCanvas* Canvas = nullptr;
	};

	std::vector<float> WidgetCanvasMatrix(const mat4& m)
	{
		return std::vector<float>(m.Matrix, m.Matrix + 16);
	}

	std::vector<uint8_t> WidgetCanvasTextureBytes(CanvasTexture* texture)
	{
		auto tex = dynamic_cast<RenderDeviceTexture*>(texture);
		if (!tex)
			return {};
		return std::vector<uint8_t>(tex->Mip.Data.begin(), tex->Mip.Data.end());
	}

	// A tile's numbers: x, y, width, height, u, v, texel width, texel height, z.
	std::vector<float> WidgetCanvasTile(float x, float y, float w, float h, float u, float v, float uw, float vh)
	{
		return { x, y, w, h, u, v, uw, vh, 1.0f };
	}

	// One font file with one glyph, 'A': advance 5 pixels, its image 2 x 3
	// pixels, left edge 1 pixel from the pen, top 3 pixels above the
	// baseline, fully covered.
	class WidgetCanvasFontFile : public CanvasFontFile
	{
	public:
		uint32_t GetGlyphIndex(uint32_t codepoint) override { return codepoint == 'A' ? 1 : 0; }
		CanvasFontFileMetrics GetFontMetrics(double) override { return { 8.0, 2.0, 0.0 }; }
		CanvasGlyphImage LoadGlyph(uint32_t, double) override
		{
			CanvasGlyphImage image;
			image.advanceWidth = 15;
			image.leftOffset = 3;
			image.yOffset = -3;
			image.width = 6;
			image.height = 3;
			image.coverage.assign(18, 255);
			return image;
		}
	};

	class WidgetCanvasFontSource : public CanvasFontSource
	{
	public:
		std::vector<std::unique_ptr<CanvasFontFile>> OpenFamily(const std::string&) override
		{
			std::vector<std::unique_ptr<CanvasFontFile>> files;
			files.push_back(std::make_unique<WidgetCanvasFontFile>());
			return files;
		}
	};

	// A child that paints one rectangle.
	class WidgetCanvasFilledChild : public Widget
	{
	public:
		explicit WidgetCanvasFilledChild(Widget* parent) : Widget(parent) {}
		void OnPaint(Canvas* canvas) override { canvas->FillRect(Rect(0.0, 0.0, 10.0, 5.0), Colorf(0.0f, 1.0f, 0.0f, 1.0f)); }
	};
}

// A texture holds its pixels as B, G, R, A bytes and describes itself to the
// device as one BGRA8 level it owns, keyed by the texture's own address.
TEST(WidgetCanvas, TexturesHoldTheirPixelsAsBgraBytes)
{
	qetest::RecordingRenderDevice device;
	RenderDeviceCanvas canvas(&device);
	const uint8_t source[8] = { 10, 20, 30, 40, 50, 60, 70, 80 };

	struct Case
	{
		ImageFormat format;
		std::vector<uint8_t> stored;
	};
	for (const Case& c : { Case{ ImageFormat::R8G8B8A8, { 30, 20, 10, 40, 70, 60, 50, 80 } }, Case{ ImageFormat::B8G8R8A8, { 10, 20, 30, 40, 50, 60, 70, 80 } } })
	{
		SCOPED_TRACE(static_cast<int>(c.format));
		std::unique_ptr<CanvasTexture> texture = canvas.CreateTexture(2, 1, source, c.format);
		auto tex = dynamic_cast<RenderDeviceTexture*>(texture.get());
		ASSERT_NE(tex, nullptr);
		EXPECT_EQ(tex->Width, 2);
		EXPECT_EQ(tex->Height, 1);
		EXPECT_EQ(WidgetCanvasTextureBytes(tex), c.stored);

		const TextureInfo& info = tex->Info;
		EXPECT_EQ(info.CacheKey, tex);
		EXPECT_EQ(info.Texture, nullptr);
		EXPECT_EQ(info.Format, TextureFormat::BGRA8);
		EXPECT_EQ(info.USize, 2);
		EXPECT_EQ(info.VSize, 1);
		EXPECT_EQ(info.UScale, 1.0f);
		EXPECT_EQ(info.VScale, 1.0f);
		EXPECT_EQ(info.Pan, vec2(0.0f));
		EXPECT_EQ(info.NumMips, 1);
		EXPECT_EQ(info.Mips, &tex->Mip);
		EXPECT_EQ(info.Palette, nullptr);
		EXPECT_EQ(tex->Mip.Width, 2);
		EXPECT_EQ(tex->Mip.Height, 1);
		EXPECT_EQ(tex->Mip.UBits, 0);
		EXPECT_EQ(tex->Mip.VBits, 0);
		// The devices' data check hands the level to an uploader.
		EXPECT_EQ(GetCheckedTextureMip(info, 0), &tex->Mip);
	}

	// No pixels give zeros; a negative size is empty.
	std::unique_ptr<CanvasTexture> blank = canvas.CreateTexture(1, 2, nullptr);
	EXPECT_EQ(WidgetCanvasTextureBytes(blank.get()), std::vector<uint8_t>(8, 0));
	std::unique_ptr<CanvasTexture> empty = canvas.CreateTexture(-3, 4, source);
	EXPECT_EQ(empty->Width, 0);
	EXPECT_TRUE(WidgetCanvasTextureBytes(empty.get()).empty());
	EXPECT_EQ(GetCheckedTextureMip(static_cast<RenderDeviceTexture*>(empty.get())->Info, 0), nullptr);

	// Making textures draws nothing.
	EXPECT_TRUE(device.Log.empty());
}

// A device may still hold the upload of a texture freed before at the same
// address: a new texture's first description asks for a fresh upload.
TEST(WidgetCanvas, ANewTextureAsksForAFreshUpload)
{
	qetest::RecordingRenderDevice device;
	RenderDeviceCanvas canvas(&device);
	uint32_t red = 0xffff0000;
	std::unique_ptr<CanvasTexture> texture = canvas.CreateTexture(1, 1, &red);
	EXPECT_TRUE(static_cast<RenderDeviceTexture*>(texture.get())->Info.bRealtimeChanged);
}

// Attaching makes the toolkit's opaque white 1 x 1 texture on this canvas.
TEST(WidgetCanvas, TheWhiteTextureIsOneOpaqueWhiteTexel)
{
	qetest::RecordingRenderDevice device;
	RenderDeviceCanvas canvas(&device);
	canvas.Attach(nullptr);
	auto white = dynamic_cast<RenderDeviceTexture*>(canvas.GetWhiteTexture());
	ASSERT_NE(white, nullptr);
	EXPECT_EQ(white->Info.USize, 1);
	EXPECT_EQ(white->Info.VSize, 1);
	EXPECT_EQ(WidgetCanvasTextureBytes(white), (std::vector<uint8_t>{ 255, 255, 255, 255 }));
	EXPECT_TRUE(device.Log.empty());
}

// Begin locks the device with no flash and the clear colour and makes the
// frame of the whole window current; End presents.
TEST(WidgetCanvas, BeginLocksAndMakesTheWindowFrameEndPresents)
{
	WidgetCanvasBackend backend(2.0);
	WidgetCanvasWindow w(320.0, 240.0);
	ASSERT_EQ(w.Window->GetPixelWidth(), 640);
	ASSERT_EQ(w.Window->GetPixelHeight(), 480);

	w.Canvas->Begin(Colorf(0.25f, 0.5f, 0.75f, 1.0f));
	w.Canvas->End();
	EXPECT_EQ(w.Device->Describe(),
		"Lock (0 0 0 0) (0 0 0 0) (0.25 0.5 0.75 1) false\n"
		"SetSceneFrame\n"
		"Unlock true\n");

	ASSERT_EQ(w.Device->Log.size(), 3u);
	ASSERT_TRUE(w.Device->Log[1].Frame);
	const SceneFrame& frame = *w.Device->Log[1].Frame;
	EXPECT_EQ(frame.X, 0);
	EXPECT_EQ(frame.Y, 0);
	EXPECT_EQ(frame.Width, 640);
	EXPECT_EQ(frame.Height, 480);
	EXPECT_EQ(frame.FX, 640.0f);
	EXPECT_EQ(frame.FY, 480.0f);
	EXPECT_EQ(frame.FX2, 320.0f);
	EXPECT_EQ(frame.FY2, 240.0f);
	EXPECT_EQ(frame.Owner, w.Window.get());
	EXPECT_EQ(frame.FovAngle, 90.0f);
	EXPECT_EQ(WidgetCanvasMatrix(frame.ObjectToView), WidgetCanvasMatrix(mat4::Identity()));
	EXPECT_EQ(WidgetCanvasMatrix(frame.WorldToView), WidgetCanvasMatrix(mat4::Identity()));
	EXPECT_EQ(WidgetCanvasMatrix(frame.Projection), WidgetCanvasMatrix(GetSceneFrameProjection(90.0f, 640.0f, 480.0f)));
	EXPECT_EQ(frame.NearClip, vec4(0.0f, 0.0f, 1.0f, -1.0f));

	// The next frame follows the window's new size.
	w.Window->SetFrameGeometry(0.0, 0.0, 100.0, 50.0);
	w.Device->Clear();
	w.Canvas->Begin(Colorf(0.0f, 0.0f, 0.0f, 1.0f));
	ASSERT_EQ(w.Device->Log.size(), 2u);
	EXPECT_EQ(w.Device->Log[1].Frame->Width, 200);
	EXPECT_EQ(w.Device->Log[1].Frame->Height, 100);
	EXPECT_EQ(WidgetCanvasMatrix(w.Device->Log[1].Frame->Projection), WidgetCanvasMatrix(GetSceneFrameProjection(90.0f, 200.0f, 100.0f)));
	w.Canvas->End();
}

// A device without a window (or a window without pixels) gets an empty frame
// whose projection is still a number.
TEST(WidgetCanvas, AFrameWithoutPixelsKeepsAFiniteProjection)
{
	Widget owner;
	for (Widget* window : { static_cast<Widget*>(nullptr), &owner })
	{
		qetest::RecordingRenderDevice device(window);
		RenderDeviceCanvas canvas(&device);
		canvas.Attach(nullptr);
		canvas.Begin(Colorf(0.0f, 0.0f, 0.0f, 1.0f));
		const SceneFrame& frame = canvas.GetFrame();
		EXPECT_EQ(frame.Width, 0);
		EXPECT_EQ(frame.Height, 0);
		EXPECT_EQ(frame.Owner, window);
		for (int i = 0; i < 16; i++)
			EXPECT_TRUE(std::isfinite(frame.Projection.Matrix[i])) << i;
		canvas.End();
	}
}

// The four primitives as device calls, in window pixels of the canvas frame.
TEST(WidgetCanvas, PrimitivesBecomeDeviceTilesAndLines)
{
	WidgetCanvasBackend backend(1.0);
	WidgetCanvasWindow w(200.0, 100.0);
	uint32_t texels[4] = { 0xff000000, 0xffffffff, 0xff808080, 0xff101010 };
	std::unique_ptr<CanvasTexture> texture = w.Canvas->CreateTexture(2, 2, texels);
	const Colorf halfRed(1.0f, 0.0f, 0.0f, 0.5f);

	w.Canvas->Begin(Colorf(0.0f, 0.0f, 0.0f, 1.0f));
	w.Device->Clear();

	struct Case
	{
		const char* name;
		std::function<void()> draw;
		const void* cacheKey;
		std::vector<float> numbers;
		uint32_t flags;
	};
	RenderDeviceCanvas* canvas = w.Canvas;
	CanvasTexture* white = canvas->GetWhiteTexture();
	CanvasTexture* tex = texture.get();
	const std::vector<Case> cases = {
		// The white texture, opaque, blended as premultiplied alpha.
		{ "FillTile", [&] { canvas->FillTile(3.0f, 4.0f, 50.0f, 20.0f, halfRed); }, white, WidgetCanvasTile(3, 4, 50, 20, 0, 0, 1, 1), PolyFlags::AlphaBlend },
		{ "DrawTile", [&] { canvas->DrawTile(tex, 5.5f, 6.0f, 8.0f, 9.0f, 0.5f, 1.0f, 1.5f, 1.0f, halfRed); }, tex, WidgetCanvasTile(5.5f, 6, 8, 9, 0.5f, 1, 1.5f, 1), PolyFlags::AlphaBlend },
		// The glyph mode: every bit set.
		{ "DrawGlyph", [&] { canvas->DrawGlyph(tex, 7.0f, 8.0f, 2.0f, 2.0f, 0.0f, 0.0f, 2.0f, 2.0f, halfRed); }, tex, WidgetCanvasTile(7, 8, 2, 2, 0, 0, 2, 2), 0xFFFFFFFFu },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		w.Device->Clear();
		c.draw();
		ASSERT_EQ(w.Device->Names(), std::vector<std::string>{ "DrawTile" });
		const qetest::RecordedRenderCall& call = w.Device->Log[0];
		ASSERT_TRUE(call.Texture);
		EXPECT_EQ(call.Texture->Info.CacheKey, c.cacheKey);
		EXPECT_EQ(call.Texture->Info.Format, TextureFormat::BGRA8);
		EXPECT_EQ(call.Numbers, c.numbers);
		EXPECT_EQ(call.Flags, c.flags);
		// The colour as given; no fog.
		EXPECT_EQ(call.Colors[0], vec4(1.0f, 0.0f, 0.0f, 0.5f));
		EXPECT_TRUE(std::isnan(call.Colors[1].x));
		ASSERT_TRUE(call.Frame);
		EXPECT_EQ(call.Frame->Owner, w.Window.get());
		EXPECT_EQ(call.Frame->Width, 200);
	}

	w.Device->Clear();
	canvas->DrawLineAntialiased(1.0f, 2.0f, 30.0f, 40.0f, halfRed);
	EXPECT_EQ(w.Device->Describe(), "Draw2DLine (1 0 0 0.5) (1 2 1) (30 40 1)\n");
	EXPECT_EQ(w.Device->Log[0].Flags, 0u);
	EXPECT_EQ(w.Device->Log[0].Frame->Width, 200);

	// A missing texture draws nothing.
	w.Device->Clear();
	canvas->DrawTile(nullptr, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, halfRed);
	canvas->DrawGlyph(nullptr, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, halfRed);
	EXPECT_TRUE(w.Device->Log.empty());
	canvas->End();
}

// The toolkit's depth and frame hooks reach the device with the canvas frame.
TEST(WidgetCanvas, DepthAndFrameHooksForwardToTheDevice)
{
	WidgetCanvasBackend backend(1.0);
	WidgetCanvasWindow w(64.0, 32.0);
	w.Canvas->Begin(Colorf(0.0f, 0.0f, 0.0f, 1.0f));
	w.Device->Clear();

	w.Canvas->ClearZ();
	w.Canvas->ResetSceneFrame();
	EXPECT_EQ(w.Device->Names(), (std::vector<std::string>{ "ClearZ", "SetSceneFrame", "ClearZ" }));
	for (const qetest::RecordedRenderCall& call : w.Device->Log)
	{
		ASSERT_TRUE(call.Frame) << call.Name;
		EXPECT_EQ(call.Frame->Width, 64);
		EXPECT_EQ(call.Frame->Height, 32);
		EXPECT_EQ(call.Frame->Owner, w.Window.get());
	}
	w.Canvas->End();
}

// The toolkit's own drawing in units reaches the device as tiles in window
// pixels: scaled by the DPI scale, moved by the origin, cut to the clip.
TEST(WidgetCanvas, ToolkitDrawingArrivesAsTilesInWindowPixels)
{
	WidgetCanvasBackend backend(2.0);
	WidgetCanvasWindow w(200.0, 100.0);
	CanvasFontSource::Set(std::make_unique<WidgetCanvasFontSource>());
	RenderDeviceCanvas* canvas = w.Canvas;
	const Colorf blue(0.0f, 0.0f, 1.0f, 1.0f);

	canvas->Begin(Colorf(0.0f, 0.0f, 0.0f, 1.0f));
	EXPECT_EQ(canvas->GetDpiScale(), 2.0);
	w.Device->Clear();

	canvas->SetOrigin(Point(10.0, 5.0));
	canvas->FillRect(Rect(1.0, 2.0, 3.0, 4.0), blue);
	auto image = Image::Create(4, 2, ImageFormat::R8G8B8A8, nullptr);
	canvas->DrawImage(image, Point(0.0, 0.0));
	// The glyph: pen (10 + 1) x 2 = 22 plus its left edge 1; baseline
	// (5 + 20) x 2 = 50 less 3.
	canvas->DrawText(Font::Create("sans", 10.0), Point(1.0, 20.0), "AA", blue);

	ASSERT_EQ(w.Device->Names(), (std::vector<std::string>(4, "DrawTile")));
	EXPECT_EQ(w.Device->Log[0].Numbers, WidgetCanvasTile(22, 14, 6, 8, 0, 0, 1, 1));
	EXPECT_EQ(w.Device->Log[0].Flags, PolyFlags::AlphaBlend);
	EXPECT_EQ(w.Device->Log[1].Numbers, WidgetCanvasTile(20, 10, 8, 4, 0, 0, 4, 2));
	EXPECT_EQ(w.Device->Log[1].Texture->Info.USize, 4);
	EXPECT_EQ(w.Device->Log[1].Flags, PolyFlags::AlphaBlend);
	EXPECT_EQ(w.Device->Log[2].Numbers, WidgetCanvasTile(23, 47, 2, 3, 0, 0, 2, 3));
	EXPECT_EQ(w.Device->Log[3].Numbers, WidgetCanvasTile(28, 47, 2, 3, 0, 0, 2, 3));
	for (int i : { 2, 3 })
	{
		EXPECT_EQ(w.Device->Log[i].Flags, PolyFlags::Glyph);
		EXPECT_EQ(w.Device->Log[i].Colors[0], vec4(0.0f, 0.0f, 1.0f, 1.0f));
	}
	// Both glyphs share the glyph's one texture.
	EXPECT_EQ(w.Device->Log[2].Texture->Info.CacheKey, w.Device->Log[3].Texture->Info.CacheKey);

	// Clipped to (12, 7)-(17, 9) in units, (24, 14)-(34, 18) in pixels: the
	// rectangle and the image lose what lies outside, their texels in
	// proportion; what lies wholly outside is not drawn.
	w.Device->Clear();
	canvas->PushClip(Rect(2.0, 2.0, 5.0, 2.0));
	canvas->FillRect(Rect(1.0, 2.0, 3.0, 4.0), blue);
	canvas->DrawImage(image, Rect(0.0, 0.0, 8.0, 4.0));
	canvas->DrawText(Font::Create("sans", 10.0), Point(1.0, 20.0), "A", blue);
	canvas->FillRect(Rect(30.0, 0.0, 3.0, 4.0), blue);
	canvas->PopClip();
	ASSERT_EQ(w.Device->Names(), (std::vector<std::string>(2, "DrawTile")));
	EXPECT_EQ(w.Device->Log[0].Numbers, WidgetCanvasTile(24, 14, 4, 4, 1.0f / 3.0f, 0, 2.0f / 3.0f, 0.5f));
	// The image at (20, 10) size 16 x 8 for its 4 x 2 texels: a texel is 4
	// pixels, so (24, 14)-(34, 18) are texels 1 to 3.5 and 1 to 2.
	EXPECT_EQ(w.Device->Log[1].Numbers, WidgetCanvasTile(24, 14, 10, 4, 1, 1, 2.5f, 1));

	canvas->SetOrigin(Point(0.0, 0.0));
	canvas->End();
	CanvasFontSource::Set(nullptr);
}

// A window painted by the toolkit draws its widgets through the device, one
// device frame per paint.
TEST(WidgetCanvas, AWindowPaintIsOneDeviceFrame)
{
	WidgetCanvasBackend backend(1.0);
	WidgetCanvasWindow w(100.0, 80.0);
	EXPECT_EQ(w.Window->GetCanvas(), w.Canvas);
	auto child = new WidgetCanvasFilledChild(w.Window.get());
	child->SetFrameGeometry(7.0, 9.0, 20.0, 20.0);
	w.Window->SetWindowBackground(Colorf(0.0f, 0.0f, 0.0f, 1.0f));
	w.Device->Clear();

	w.Window->OnWindowPaint();
	std::vector<std::string> names = w.Device->Names();
	ASSERT_GE(names.size(), 3u);
	EXPECT_EQ(names.front(), "Lock");
	EXPECT_EQ(names[1], "SetSceneFrame");
	EXPECT_EQ(names.back(), "Unlock");
	EXPECT_TRUE(w.Device->Log.back().Switch);
	EXPECT_EQ(w.Device->Log[0].Colors[2], vec4(0.0f, 0.0f, 0.0f, 1.0f));

	// The child's rectangle at its place in the window.
	int found = 0;
	for (const qetest::RecordedRenderCall& call : w.Device->Log)
	{
		if (call.Name == "DrawTile" && call.Colors[0] == vec4(0.0f, 1.0f, 0.0f, 1.0f))
		{
			found++;
			Point content = child->MapTo(w.Window.get(), Point(0.0, 0.0)) + w.Window->GetContentGeometry().pos();
			EXPECT_EQ(call.Numbers, WidgetCanvasTile((float)content.x, (float)content.y, 10, 5, 0, 0, 1, 1));
		}
	}
	EXPECT_EQ(found, 1) << w.Device->Describe();
}
