/*
 * Checks the software canvas by its exact pixels. A fixture attaches the canvas to a fake window
 * and begins a frame in one colour; a test then draws and reads the buffer back, and End hands the
 * finished frame to the window. The drawing tests cover blending, clipping, lines, tiles and the
 * texture cache. The text tests install a font source with made-up glyphs, so widths and pixels
 * can be worked out by hand and do not depend on the fonts of the machine.
 */
#include "widgets/core/bitmapcanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	// A window as the canvas sees it; remembers what was presented.
	class FakeTarget : public CanvasTarget
	{
	public:
		FakeTarget(int width, int height, double scale) : Width(width), Height(height), Scale(scale) {}

		int GetPixelWidth() const override { return Width; }
		int GetPixelHeight() const override { return Height; }
		double GetDpiScale() const override { return Scale; }
		void PresentBitmap(int width, int height, const uint32_t* pixels) override
		{
			Presents++;
			PresentedWidth = width;
			PresentedHeight = height;
			// The pixels are copied, so a test can still compare them after the canvas has begun
			// another frame. The cast makes the product a size_t before it is added to the
			// pointer.
			Presented.assign(pixels, pixels + (size_t)width * height);
		}

		int Width, Height;
		double Scale;
		int Presents = 0;
		int PresentedWidth = 0;
		int PresentedHeight = 0;
		std::vector<uint32_t> Presented;
	};

	// The software canvas, recording the textures it makes and the lines it
	// is asked to draw.
	class RecordingCanvas : public BitmapCanvas
	{
	public:
		std::unique_ptr<CanvasTexture> CreateTexture(int width, int height, const void* pixels, ImageFormat format) override
		{
			// Counts and then passes on to the real canvas, so that a recorded call still has its
			// normal effect on the pixels.
			TexturesCreated++;
			return BitmapCanvas::CreateTexture(width, height, pixels, format);
		}

		void DrawLineAntialiased(float x0, float y0, float x1, float y1, const Colorf& color) override
		{
			// These are the ends as they arrive here, in device pixels and after the canvas has
			// clipped, scaled and moved them by the origin.
			Lines.push_back({ x0, y0, x1, y1 });
			BitmapCanvas::DrawLineAntialiased(x0, y0, x1, y1, color);
		}

		int TexturesCreated = 0;
		std::vector<std::vector<float>> Lines;
	};

	class TestImage : public Image
	{
	public:
		TestImage(int width, int height, ImageFormat format, std::vector<uint32_t> pixels) : Width(width), Height(height), Format(format), Pixels(std::move(pixels)) {}

		int GetWidth() const override { return Width; }
		int GetHeight() const override { return Height; }
		ImageFormat GetFormat() const override { return Format; }
		// Hands out the image's own storage, so a test can change Pixels later and see whether the
		// canvas kept a copy.
		void* GetData() const override { return const_cast<uint32_t*>(Pixels.data()); }

		int Width, Height;
		ImageFormat Format;
		std::vector<uint32_t> Pixels;
	};

	const Colorf Black(0.0f, 0.0f, 0.0f, 1.0f);
	const Colorf White(1.0f, 1.0f, 1.0f, 1.0f);

	// A canvas attached to a window of the given size, begun in a colour.
	struct CanvasFixture
	{
		CanvasFixture(int width = 32, int height = 32, double scale = 1.0, Colorf clear = Black) : Target(width, height, scale)
		{
			Canvas.Attach(&Target);
			Canvas.Begin(clear);
		}

		// Rows lie one after another without padding. The position is not checked, so it must be
		// inside the buffer.
		uint32_t At(int x, int y) const { return Canvas.GetPixels()[y * Canvas.GetBufferWidth() + x]; }

		// Every pixel that differs from the value given.
		std::vector<std::pair<int, int>> Changed(uint32_t background) const
		{
			std::vector<std::pair<int, int>> result;
			// Goes row by row from the top and left to right within a row; the lists the tests
			// expect are written in that order.
			for (int y = 0; y < Canvas.GetBufferHeight(); y++)
				for (int x = 0; x < Canvas.GetBufferWidth(); x++)
					if (At(x, y) != background)
						result.push_back({ x, y });
			return result;
		}

		// Declared before the canvas and so destroyed after it: the canvas holds this target's
		// address.
		FakeTarget Target;
		RecordingCanvas Canvas;
	};

	TEST(BitmapCanvas, BeginClearsAndEndPresents)
	{
		CanvasFixture f(5, 3, 1.0, Colorf(1.2f, -0.5f, 0.5f, 1.0f));
		EXPECT_EQ(f.Canvas.GetBufferWidth(), 5);
		EXPECT_EQ(f.Canvas.GetBufferHeight(), 3);
		// The clear colour is limited to 0 to 1 per channel, so 1.2 gives 0xff and -0.5 gives 0.
		// The 0.5 becomes 127.5 and is cut down to 0x7f.
		EXPECT_EQ(f.Changed(0xffff007f).size(), 0u);

		f.Canvas.End();
		EXPECT_EQ(f.Target.Presents, 1);
		EXPECT_EQ(f.Target.PresentedWidth, 5);
		EXPECT_EQ(f.Target.PresentedHeight, 3);
		EXPECT_EQ(f.Target.Presented, std::vector<uint32_t>(15, 0xffff007f));

		// The window shrank: the next frame has its new size.
		f.Target.Width = 2;
		// The window's size is read again at Begin, so this frame has 2 x 3 = 6 pixels.
		f.Canvas.Begin(White);
		EXPECT_EQ(f.Canvas.GetBufferWidth(), 2);
		f.Canvas.End();
		EXPECT_EQ(f.Target.Presented, std::vector<uint32_t>(6, 0xffffffff));

		// A detached canvas presents nothing.
		f.Canvas.Detach();
		f.Canvas.Begin(White);
		f.Canvas.End();
		// Still the two frames from before Detach; the third Begin and End ran without a window.
		EXPECT_EQ(f.Target.Presents, 2);
	}

	TEST(BitmapCanvas, BeginWithoutWindowIs32By32AtScale1)
	{
		auto canvas = BitmapCanvas::Create();
		canvas->Begin(Black);
		EXPECT_EQ(canvas->GetBufferWidth(), 32);
		EXPECT_EQ(canvas->GetBufferHeight(), 32);
		EXPECT_EQ(canvas->GetDpiScale(), 1.0);
		canvas->End();
	}

	TEST(BitmapCanvas, FillBlendsByAlpha)
	{
		struct Case
		{
			Colorf color;
			Colorf background;
			uint32_t expected;
		};
		// Alpha is cut down to a whole number: 0.5 becomes 127, or 0x7f, and 0.25 becomes 63. A
		// quarter of blue over white therefore leaves 255 - 63 = 192 = 0xc0 in red and green,
		// while blue adds up to 0xff again. White over white must not lose a step through
		// rounding.
		const Case cases[] = {
			{ Colorf(1.0f, 0.0f, 0.0f, 1.0f), Black, 0xffff0000 },
			{ Colorf(1.0f, 0.0f, 0.0f, 0.5f), Black, 0xff7f0000 },
			{ Colorf(1.0f, 1.0f, 1.0f, 0.5f), White, 0xffffffff },
			{ Colorf(0.0f, 0.0f, 1.0f, 0.25f), White, 0xffc0c0ff },
			{ Colorf(1.0f, 0.0f, 0.0f, 0.5f), Colorf(0.0f, 0.0f, 0.0f, 0.0f), 0x7f7f0000 },
		};
		for (const Case& c : cases)
		{
			CanvasFixture f(4, 4, 1.0, c.background);
			// Rect takes x, y, width and height, so pixels 1 and 2 are covered in both directions,
			// four in all.
			f.Canvas.FillRect(Rect(1.0, 1.0, 2.0, 2.0), c.color);
			EXPECT_EQ(f.At(1, 1), c.expected) << c.color.r << " " << c.color.a;
			EXPECT_EQ(f.At(2, 2), c.expected);
			// Nothing outside the rectangle.
			EXPECT_EQ(f.Changed(f.At(0, 0)).size(), c.expected == f.At(0, 0) ? 0u : 4u);
		}
	}

	TEST(BitmapCanvas, FillNothingWhenSizeOrAlphaIsNotPositive)
	{
		CanvasFixture f(8, 8);
		f.Canvas.FillTile(1.0f, 1.0f, 0.0f, 4.0f, White);
		f.Canvas.FillTile(1.0f, 1.0f, 4.0f, -1.0f, White);
		f.Canvas.FillTile(1.0f, 1.0f, 4.0f, 4.0f, Colorf(1.0f, 1.0f, 1.0f, 0.0f));
		EXPECT_TRUE(f.Changed(0xff000000).empty());
	}

	TEST(BitmapCanvas, TilesClipToTheClipRectangle)
	{
		CanvasFixture f(16, 16);
		f.Canvas.PushClip(Rect(4.0, 4.0, 4.0, 4.0));
		// Partly outside: only the inside changes.
		f.Canvas.FillTile(2.0f, 2.0f, 4.0f, 4.0f, White);
		// Wholly outside: nothing.
		f.Canvas.FillTile(10.0f, 10.0f, 4.0f, 4.0f, White);
		f.Canvas.FillTile(-100.0f, 5.0f, 50.0f, 1.0f, Colorf(1.0f, 0.0f, 0.0f, 1.0f));
		auto changed = f.Changed(0xff000000);
		// The tile covers pixels 2 to 5 and the clip 4 to 7, which leaves 4 and 5 in each
		// direction.
		std::vector<std::pair<int, int>> expected = { { 4, 4 }, { 5, 4 }, { 4, 5 }, { 5, 5 } };
		EXPECT_EQ(changed, expected);

		// Off the buffer without a clip rectangle.
		f.Canvas.PopClip();
		// These edges are far beyond the range of an int, so they have to be limited to the buffer
		// while still floating point; converting them first would be undefined.
		f.Canvas.FillTile(-1e30f, -1e30f, 2e30f, 2e30f, White);
		EXPECT_TRUE(f.Changed(0xffffffff).empty());
	}

	TEST(Canvas, ClipRectanglesTakeTheOrigin)
	{
		CanvasFixture f(32, 32);
		f.Canvas.SetOrigin(Point(10.0, 20.0));
		f.Canvas.PushClip(Rect(0.0, 0.0, 5.0, 5.0));
		// The clip keeps the origin it was pushed with. Moving the origin back afterwards leaves
		// it at (10, 20) to (14, 24), while the fill itself uses the new origin.
		f.Canvas.SetOrigin(Point(0.0, 0.0));
		f.Canvas.FillRect(Rect(0.0, 0.0, 32.0, 32.0), White);
		auto changed = f.Changed(0xff000000);
		ASSERT_EQ(changed.size(), 25u);
		EXPECT_EQ(changed.front(), std::make_pair(10, 20));
		EXPECT_EQ(changed.back(), std::make_pair(14, 24));
	}

	TEST(Canvas, DisjointClipsDrawNothing)
	{
		CanvasFixture f(32, 32);
		auto image = std::make_shared<TestImage>(1, 1, ImageFormat::B8G8R8A8, std::vector<uint32_t>{ 0xffffffff });
		f.Canvas.PushClip(Rect(0.0, 0.0, 10.0, 10.0));
		// The two rectangles do not meet, and the empty result must not be mistaken for having no
		// clip. A fill, an image, a glyph and a line are tried in turn, so that each way of
		// drawing is held to it.
		f.Canvas.PushClip(Rect(20.0, 20.0, 5.0, 5.0));
		f.Canvas.FillRect(Rect(0.0, 0.0, 32.0, 32.0), White);
		f.Canvas.DrawImage(image, Rect(0.0, 0.0, 32.0, 32.0));
		f.Canvas.DrawGlyph(f.Canvas.GetWhiteTexture(), 0.0f, 0.0f, 32.0f, 32.0f, 0.0f, 0.0f, 1.0f, 1.0f, White);
		f.Canvas.DrawLine(Point(0.0, 0.0), Point(31.0, 17.0), White);
		EXPECT_TRUE(f.Changed(0xff000000).empty());

		// Back under the outer rectangle only.
		f.Canvas.PopClip();
		f.Canvas.FillRect(Rect(0.0, 0.0, 32.0, 32.0), White);
		EXPECT_EQ(f.Changed(0xff000000).size(), 100u);
	}

	TEST(Canvas, PoppingAnEmptyClipStackIsHarmless)
	{
		CanvasFixture f(8, 8);
		f.Canvas.PopClip();
		f.Canvas.PushClip(Rect(0.0, 0.0, 2.0, 2.0));
		f.Canvas.PopClip();
		// One pop more than there were pushes. The fill below reaches the whole buffer, so neither
		// the 2 x 2 clip nor a broken stack is left behind.
		f.Canvas.PopClip();
		f.Canvas.FillRect(Rect(0.0, 0.0, 8.0, 8.0), White);
		EXPECT_TRUE(f.Changed(0xffffffff).empty());
	}

	TEST(BitmapCanvas, AntialiasedLineAt45Degrees)
	{
		CanvasFixture f(16, 16);
		f.Canvas.DrawLineAntialiased(0.0f, 0.0f, 10.0f, 10.0f, White);
		for (int i = 1; i < 10; i++)
			EXPECT_EQ(f.At(i, i), 0xffffffffu) << i;
		// The ends are half covered.
		EXPECT_EQ(f.At(0, 0) & 0xffffff, 0x808080u);
		EXPECT_EQ(f.At(10, 10) & 0xffffff, 0x808080u);
		// Pixels 0 to 10 on the diagonal and nothing beside them, because the line runs exactly
		// through the pixel positions.
		EXPECT_EQ(f.Changed(0xff000000).size(), 11u);
	}

	TEST(BitmapCanvas, AntialiasedLinesSkipPixelsOutsideTheBuffer)
	{
		struct Case
		{
			float x0, y0, x1, y1;
		};
		// Lines that leave the buffer on every side, shallow and steep, and
		// lines far away or absurdly long.
		const Case cases[] = {
			{ -40.0f, 3.0f, 60.0f, 13.0f },
			{ 60.0f, 28.0f, -40.0f, 30.5f },
			{ 3.0f, -40.0f, 13.0f, 60.0f },
			{ 28.0f, 60.0f, 30.5f, -40.0f },
			{ -100.0f, -100.0f, -50.0f, -60.0f },
			{ 31.0f, 31.0f, 1e9f, 1e9f + 3.0f },
			{ -1e9f, 5.0f, 1e9f, 9.0f },
		};
		for (const Case& c : cases)
		{
			CanvasFixture f(32, 32);
			f.Canvas.DrawLineAntialiased(c.x0, c.y0, c.x1, c.y1, White);
			// A steep line is measured along y and a shallow one along x, so the divisor below is
			// the longer extent and cannot be zero for these cases.
			bool steep = std::abs(c.y1 - c.y0) > std::abs(c.x1 - c.x0);
			// Every touched pixel lies next to the line, where it belongs,
			// not wrapped into another row.
			for (auto [x, y] : f.Changed(0xff000000))
			{
				// Finds the point of the ideal line at this pixel's row or column. For the first
				// case at x = 10, t is 50 / 100 = 0.5 and the line is at y = 8, so only rows 7 to
				// 9 pass. A pixel wrapped into another row would be far off.
				double t = steep ? (y - c.y0) / (c.y1 - c.y0) : (x - c.x0) / (c.x1 - c.x0);
				double lx = c.x0 + t * (c.x1 - c.x0);
				double ly = c.y0 + t * (c.y1 - c.y0);
				EXPECT_LT(steep ? std::abs(x - lx) : std::abs(y - ly), 2.0) << c.x0 << "," << c.y0 << " at " << x << "," << y;
			}
		}
	}

	TEST(Canvas, LinesAtScale1Point5)
	{
		// A vertical line at x = 10 fills from round(9.5 x 1.5) = 14, 1.5
		// pixels wide: one column.
		CanvasFixture f(32, 32, 1.5);
		f.Canvas.DrawLine(Point(10.0, 0.0), Point(10.0, 10.0), White);
		auto changed = f.Changed(0xff000000);
		// Ten units at scale 1.5 are 15 pixels of length.
		ASSERT_EQ(changed.size(), 15u);
		for (auto [x, y] : changed)
			EXPECT_EQ(x, 14);

		CanvasFixture g(32, 32, 1.5);
		g.Canvas.DrawLine(Point(0.0, 10.0), Point(10.0, 10.0), White);
		changed = g.Changed(0xff000000);
		ASSERT_EQ(changed.size(), 15u);
		for (auto [x, y] : changed)
			EXPECT_EQ(y, 14);

		// Without a clip the points keep their order: a vertical line drawn
		// upward has a negative height.
		CanvasFixture h(32, 32, 1.0);
		h.Canvas.DrawLine(Point(5.0, 10.0), Point(5.0, 0.0), White);
		EXPECT_TRUE(h.Changed(0xff000000).empty());
	}

	TEST(Canvas, DiagonalLinesClipToTheClipRectangle)
	{
		CanvasFixture f(32, 32);
		f.Canvas.PushClip(Rect(10.0, 0.0, 20.0, 32.0));
		// Ends at x = 8, left of the clip that starts at 10, so the line is dropped before the
		// canvas is asked to draw it.
		f.Canvas.DrawLine(Point(0.0, 0.0), Point(8.0, 20.0), White);
		EXPECT_TRUE(f.Canvas.Lines.empty());

		f.Canvas.DrawLine(Point(0.0, 0.0), Point(20.0, 20.0), White);
		ASSERT_EQ(f.Canvas.Lines.size(), 1u);
		// Cut where it enters the clip, at x = 10; the end at 20 is inside and stays.
		EXPECT_EQ(f.Canvas.Lines[0], (std::vector<float>{ 10.0f, 10.0f, 20.0f, 20.0f }));

		// The same at scale 2, and with the origin moved.
		CanvasFixture g(64, 64, 2.0);
		g.Canvas.SetOrigin(Point(5.0, 0.0));
		g.Canvas.PushClip(Rect(5.0, 0.0, 20.0, 32.0));
		g.Canvas.DrawLine(Point(20.0, 25.0), Point(-5.0, 0.0), White);
		ASSERT_EQ(g.Canvas.Lines.size(), 1u);
		// With the origin the line runs from (25, 25) to (0, 0) and the clip starts at x = 10.
		// That leaves (10, 10) to (25, 25), doubled by the scale. The ends come out left to right
		// although the line was given from right to left.
		EXPECT_EQ(g.Canvas.Lines[0], (std::vector<float>{ 20.0f, 20.0f, 50.0f, 50.0f }));
	}

	TEST(BitmapCanvas, BilinearTile2x2To4x4)
	{
		CanvasFixture f(4, 4);
		uint32_t texels[4] = { 0xff000000, 0xffff0000, 0xff00ff00, 0xffffff00 };
		auto texture = f.Canvas.CreateTexture(2, 2, texels, ImageFormat::B8G8R8A8);
		// Each target pixel is half a texel wide. Pixel 1 has its centre at 1.5 / 2 = 0.75, which
		// is 0.25 past the centre of texel 0 and takes a quarter of texel 1, 0x40. Pixel 2 takes
		// three quarters, 0xbf. Pixels 0 and 3 lie outside the outer texel centres and get the
		// border colour unmixed.
		f.Canvas.DrawTile(texture.get(), 0.0f, 0.0f, 4.0f, 4.0f, 0.0f, 0.0f, 2.0f, 2.0f, White);
		// Half-pixel centres; the outer pixels repeat the border texels.
		const uint32_t expected[4][4] = {
			{ 0xff000000, 0xff400000, 0xffbf0000, 0xffff0000 },
			{ 0xff004000, 0xff404000, 0xffbf4000, 0xffff4000 },
			{ 0xff00bf00, 0xff40bf00, 0xffbfbf00, 0xffffbf00 },
			{ 0xff00ff00, 0xff40ff00, 0xffbfff00, 0xffffff00 },
		};
		for (int y = 0; y < 4; y++)
			for (int x = 0; x < 4; x++)
				EXPECT_EQ(f.At(x, y), expected[y][x]) << x << "," << y;
	}

	TEST(BitmapCanvas, TileTintAndTranslucency)
	{
		CanvasFixture f(2, 1, 1.0, White);
		uint32_t texel = 0xffffffff;
		auto texture = f.Canvas.CreateTexture(1, 1, &texel, ImageFormat::B8G8R8A8);
		// Half alpha: a = 127 of 256 over white.
		f.Canvas.DrawTile(texture.get(), 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, Colorf(0.0f, 0.0f, 1.0f, 0.5f));
		// Opaque red tint.
		f.Canvas.DrawTile(texture.get(), 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, Colorf(1.0f, 0.0f, 0.0f, 1.0f));
		// The white background keeps 129 of 256 parts, and 255 x 129 / 256 is 128 = 0x80 in red
		// and green. The tint adds its 127 to blue, which reaches 0xff.
		EXPECT_EQ(f.At(0, 0), 0xbf8080ffu);
		EXPECT_EQ(f.At(1, 0), 0xffff0000u);
	}

	TEST(Canvas, ImagesConvertTheirByteOrder)
	{
		CanvasFixture f(4, 4);
		uint32_t word;
		const uint8_t bytes[4] = { 0x11, 0x22, 0x33, 0xff };
		// Copying the bytes fixes their order in memory as red, green, blue, alpha on a machine of
		// either byte order. Writing the word as a number would not.
		std::memcpy(&word, bytes, 4);
		auto rgba = std::make_shared<TestImage>(1, 1, ImageFormat::R8G8B8A8, std::vector<uint32_t>{ word });
		auto bgra = std::make_shared<TestImage>(1, 1, ImageFormat::B8G8R8A8, std::vector<uint32_t>{ 0xff445566 });
		f.Canvas.DrawImage(rgba, Point(0.0, 0.0));
		f.Canvas.DrawImage(bgra, Point(1.0, 0.0));
		EXPECT_EQ(f.At(0, 0), 0xff112233u);
		EXPECT_EQ(f.At(1, 0), 0xff445566u);
		EXPECT_EQ(f.Changed(0xff000000).size(), 2u);
	}

	TEST(Canvas, ImageTexturesAreMadeOncePerImage)
	{
		CanvasFixture f(4, 4);
		// The canvas may have made textures of its own by now, so the test counts from here
		// instead of from zero.
		int before = f.Canvas.TexturesCreated;
		auto image = std::make_shared<TestImage>(1, 1, ImageFormat::B8G8R8A8, std::vector<uint32_t>{ 0xffff0000 });
		f.Canvas.DrawImage(image, Point(0.0, 0.0));
		f.Canvas.DrawImage(image, Rect(1.0, 0.0, 1.0, 1.0));
		EXPECT_EQ(f.Canvas.TexturesCreated, before + 1);

		// Changed pixels are not seen: the texture is a copy.
		image->Pixels[0] = 0xff00ff00;
		f.Canvas.DrawImage(image, Rect(0.0, 0.0, 1.0, 1.0), Rect(2.0, 0.0, 1.0, 1.0));
		EXPECT_EQ(f.At(2, 0), 0xffff0000u);
		EXPECT_EQ(f.Canvas.TexturesCreated, before + 1);
	}

	TEST(Canvas, NewImageAtAReusedAddressGetsItsOwnTexture)
	{
		// Two images built one after the other in the same storage.
		alignas(TestImage) unsigned char storage[sizeof(TestImage)];
		// Builds the image in the local storage by placement new. The deleter therefore runs the
		// destructor alone, as there is no heap memory to free.
		auto make = [&](uint32_t pixel)
		{
			return std::shared_ptr<Image>(new (storage) TestImage(1, 1, ImageFormat::B8G8R8A8, std::vector<uint32_t>{ pixel }), [](Image* p) { p->~Image(); });
		};

		CanvasFixture f(4, 4);
		auto first = make(0xffff0000);
		f.Canvas.DrawImage(first, Point(0.0, 0.0));
		Image* address = first.get();
		// This ends the first image only if the canvas kept no shared pointer to it. It has to be
		// gone before the storage is used again.
		first.reset();

		auto second = make(0xff00ff00);
		// The point of the test depends on equal addresses: a cache that went by the address alone
		// would draw the second image with the first one's red texture.
		ASSERT_EQ(second.get(), address);
		f.Canvas.DrawImage(second, Point(1.0, 0.0));
		EXPECT_EQ(f.At(0, 0), 0xffff0000u);
		EXPECT_EQ(f.At(1, 0), 0xff00ff00u);
		second.reset();
	}

	TEST(BitmapCanvas, GlyphCoverage)
	{
		struct Case
		{
			uint32_t texel;
			Colorf color;
			uint32_t background;
			uint32_t expected;
		};
		// Blending in squared space takes the root at the end: half coverage gives sqrt(128 / 255)
		// x 255, about 181 = 0xb5, where a plain blend would give 0x80. With no coverage the old
		// colour must come back bit for bit, so odd values such as 0x7f and 0x81 are used to catch
		// a rounding loss.
		const Case cases[] = {
			// Full coverage in white over black.
			{ 0xffffffff, White, 0xff000000, 0xffffffff },
			// Half coverage (128/255) blends in squared space.
			{ 0xff808080, White, 0xff000000, 0xffb5b5b5 },
			// Each channel its own coverage; red text.
			{ 0x00ff8000, Colorf(1.0f, 0.0f, 0.0f, 1.0f), 0xff000000, 0xffff0000 },
			// No coverage leaves the colour exactly as it was.
			{ 0x00000000, White, 0xff817f81, 0xff817f81 },
			{ 0x00000000, Black, 0xff010203, 0xff010203 },
		};
		for (const Case& c : cases)
		{
			CanvasFixture f(1, 1);
			// The background, copied in by an opaque tile.
			auto background = f.Canvas.CreateTexture(1, 1, &c.background, ImageFormat::B8G8R8A8);
			f.Canvas.DrawTile(background.get(), 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, White);
			// Confirms the background arrived unchanged, since the cases without coverage are
			// compared with it to the last bit.
			ASSERT_EQ(f.At(0, 0), c.background);
			auto texture = f.Canvas.CreateTexture(1, 1, &c.texel, ImageFormat::B8G8R8A8);
			f.Canvas.DrawGlyph(texture.get(), 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, c.color);
			EXPECT_EQ(f.At(0, 0), c.expected) << std::hex << c.texel;
		}

		// The pixel's alpha becomes 255.
		CanvasFixture f(1, 1, 1.0, Colorf(0.0f, 0.0f, 0.0f, 0.0f));
		uint32_t none = 0;
		auto texture = f.Canvas.CreateTexture(1, 1, &none, ImageFormat::B8G8R8A8);
		f.Canvas.DrawGlyph(texture.get(), 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, White);
		EXPECT_EQ(f.At(0, 0), 0xff000000u);
	}

	// Font files made in the test: each maps a few code points to glyphs.
	struct FakeGlyph
	{
		uint32_t codepoint;
		CanvasGlyphImage image;
	};

	class FakeFontFile : public CanvasFontFile
	{
	public:
		FakeFontFile(std::vector<FakeGlyph> glyphs, CanvasFontFileMetrics metrics, std::vector<double>* heights) : Glyphs(std::move(glyphs)), Metrics(metrics), Heights(heights) {}

		// Indices start at 1 because 0 is the answer for a character this file does not have;
		// LoadGlyph takes the 1 off again.
		uint32_t GetGlyphIndex(uint32_t codepoint) override
		{
			for (size_t i = 0; i < Glyphs.size(); i++)
				if (Glyphs[i].codepoint == codepoint)
					return (uint32_t)i + 1;
			return 0;
		}
		CanvasFontFileMetrics GetFontMetrics(double pixelHeight) override
		{
			// Notes the pixel height asked for, when the file was given a list. The list belongs
			// to the font source, and the "nospace" and "broken" files have none.
			if (Heights)
				Heights->push_back(pixelHeight);
			return Metrics;
		}
		CanvasGlyphImage LoadGlyph(uint32_t glyphIndex, double) override
		{
			Loads++;
			// The size asked for is ignored, so glyphs keep their pixel size at any scale. An
			// index of 0 wraps round in the subtraction and makes at() throw.
			return Glyphs.at(glyphIndex - 1).image;
		}

		std::vector<FakeGlyph> Glyphs;
		CanvasFontFileMetrics Metrics;
		std::vector<double>* Heights;
		int Loads = 0;
	};

	// Advance, left offset and width count subpixels, three to a pixel, while yOffset and height
	// count whole pixels. An advance of 12 is thus 4 pixels. Coverage holds one byte per subpixel.
	CanvasGlyphImage GlyphImage(int advance3, int left3, int yOffset, int width3, int height, uint8_t value = 255)
	{
		CanvasGlyphImage image;
		image.advanceWidth = advance3;
		image.leftOffset = left3;
		image.yOffset = yOffset;
		image.width = width3;
		image.height = height;
		image.coverage.assign((size_t)width3 * height, value);
		return image;
	}

	// Two files: the first has 'A', space, '?' and 'é'; the second 'B' and
	// other metrics.
	class FakeFontSource : public CanvasFontSource
	{
	public:
		// Three names select special cases: no files, a file without a space, and a glyph with too
		// little data. Other names give the normal pair of files.
		std::vector<std::unique_ptr<CanvasFontFile>> OpenFamily(const std::string& family) override
		{
			std::vector<std::unique_ptr<CanvasFontFile>> files;
			if (family == "none")
				return files;
			if (family == "nospace")
			{
				files.push_back(std::make_unique<FakeFontFile>(std::vector<FakeGlyph>{ { 'A', GlyphImage(12, 0, -2, 3, 2) } }, CanvasFontFileMetrics{ 8, 2, 1 }, nullptr));
				return files;
			}
			if (family == "broken")
			{
				CanvasGlyphImage bad = GlyphImage(12, 0, -2, 6, 4);
				// The glyph claims 6 x 4 = 24 bytes of coverage but keeps just five.
				bad.coverage.resize(5);
				files.push_back(std::make_unique<FakeFontFile>(std::vector<FakeGlyph>{ { 'A', bad } }, CanvasFontFileMetrics{ 8, 2, 1 }, nullptr));
				return files;
			}
			// This file's 16, 4 and 2 add up to the line height of 22 that the tests expect. The
			// second file's metrics of 100 would stand out at once if they were used.
			files.push_back(std::make_unique<FakeFontFile>(std::vector<FakeGlyph>{
				{ 'A', GlyphImage(12, -3, -2, 7, 2) },
				{ ' ', GlyphImage(9, 0, 0, 0, 0) },
				{ '?', GlyphImage(21, 0, 0, 0, 0) },
				{ 0xe9, GlyphImage(30, 0, 0, 0, 0) },
			}, CanvasFontFileMetrics{ 16, 4, 2 }, &Heights));
			files.push_back(std::make_unique<FakeFontFile>(std::vector<FakeGlyph>{
				{ 'B', GlyphImage(15, 0, -1, 3, 1) },
			}, CanvasFontFileMetrics{ 100, 100, 100 }, &Heights));
			return files;
		}

		std::vector<double> Heights;
	};

	class CanvasText : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			auto source = std::make_unique<FakeFontSource>();
			// CanvasFontSource takes ownership on the next line; the pointer is good only while
			// that source stays installed.
			Source = source.get();
			CanvasFontSource::Set(std::move(source));
		}
		void TearDown() override { CanvasFontSource::Set(nullptr); }

		FakeFontSource* Source = nullptr;
	};

	TEST_F(CanvasText, SubpixelFilterOfAGlyph)
	{
		CanvasFixture f(16, 16);
		auto group = f.Canvas.GetFontGroup(Font::Create("sans", 10.0));
		CanvasGlyph* glyph = group->FindGlyph(&f.Canvas, 'A');
		ASSERT_NE(glyph, nullptr);
		// Seven subpixels give three pixels; the third sees subpixels 5 and 6
		// and zeros beyond. A left offset of -3 subpixels truncates to 0.
		auto texture = dynamic_cast<BitmapTexture*>(glyph->texture.get());
		ASSERT_NE(texture, nullptr);
		EXPECT_EQ(texture->Width, 3);
		EXPECT_EQ(texture->Height, 2);
		// The values fit a filter that weighs a subpixel by a half and each neighbour by a
		// quarter. Subpixel 0 lacks its left neighbour and gets three quarters, 0xbf. In the third
		// pixel, red is subpixel 6 with 0xbf, green sees a quarter of subpixel 6, 0x40, and blue
		// sees nothing. Both rows are alike.
		EXPECT_EQ(texture->Pixels, (std::vector<uint32_t>{ 0xffbfffff, 0xffffffff, 0xffbf4000, 0xffbfffff, 0xffffffff, 0xffbf4000 }));
		EXPECT_EQ(glyph->left, 0.0);
		EXPECT_EQ(glyph->top, -2.0);
		EXPECT_EQ(glyph->advance, 4.0);

		// Rendered once per font and size.
		EXPECT_EQ(group->FindGlyph(&f.Canvas, 'A'), glyph);
	}

	TEST_F(CanvasText, DrawTextPlacesGlyphsOnTheBaseline)
	{
		CanvasFixture f(16, 16);
		auto font = Font::Create("sans", 10.0);
		f.Canvas.DrawText(font, Point(5.0, 10.0), "AA", White);
		// Pen 5, baseline 10: the glyph's top-left at (5, 8); the second one
		// 4 pixels on.
		std::vector<std::pair<int, int>> expected;
		// Glyphs are 3 pixels wide and 4 apart, so column 8 between them stays empty.
		for (int y = 8; y < 10; y++)
			for (int x : { 5, 6, 7, 9, 10, 11 })
				expected.push_back({ x, y });
		std::sort(expected.begin(), expected.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
		EXPECT_EQ(f.Changed(0xff000000), expected);
		// Coverage 0xbf becomes sqrt(191 / 255) x 255, about 221 = 0xdd, and 0x40 at the right
		// edge becomes 0x80.
		EXPECT_EQ(f.At(5, 8), 0xffddffffu);
		EXPECT_EQ(f.At(6, 8), 0xffffffffu);
		EXPECT_EQ(f.At(7, 9), 0xffdd8000u);
		EXPECT_EQ(f.At(9, 9), 0xffddffffu);
	}

	TEST_F(CanvasText, FallbacksAndMalformedText)
	{
		CanvasFixture f(32, 32);
		auto font = Font::Create("sans", 10.0);
		struct Case
		{
			std::string text;
			double width;
		};
		// The widths are sums of the fake advances: 'A' 4, 'B' 5, a space 3, '?' 7 and 'é' 10. The
		// last two cases both give 10 for different reasons: a cut sequence followed by an
		// unmapped '(' is 7 + 3, while the complete sequence is the single 'é'.
		const Case cases[] = {
			{ "", 0.0 },
			{ "A", 4.0 },
			// Only the second file has 'B'.
			{ "AB", 9.0 },
			// No file maps 'Z': a space.
			{ "Z", 3.0 },
			// A malformed byte, a cut sequence: '?'.
			{ "\xff", 7.0 },
			{ "A\xc3", 11.0 },
			{ "\xc3(", 10.0 },
			{ "\xc3\xa9", 10.0 },
		};
		for (const Case& c : cases)
		{
			Rect r = f.Canvas.MeasureText(font, c.text);
			// The height is the first file's 16 + 4 + 2 for any text, the empty one included, even
			// where a glyph comes from the second file.
			EXPECT_EQ(r, Rect(0.0, 0.0, c.width, 22.0)) << c.text;
		}

		// 'B' comes from the second file, drawn one row above the baseline.
		f.Canvas.DrawText(font, Point(0.0, 20.0), "B", White);
		auto changed = f.Changed(0xff000000);
		EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{ { 0, 19 } }));
	}

	// 'A' is 4 pixels wide, a blank 3, 'é' 10 and "…" (which the fake font
	// lacks) a blank's 3.
	TEST_F(CanvasText, TextTooWideIsCutToWholeCharactersWithAnEllipsis)
	{
		struct Case
		{
			std::string text;
			double width;
			std::string fitted;
		};
		// At 15 three letters and the ellipsis fit exactly, 12 + 3; at 14.9 one more letter has to
		// go; at 2 not even the ellipsis fits and the text is empty. For "AA AA" in 17, "AA A"
		// with the ellipsis needs 18. "AA " with it would fit in 14, but the blank is dropped as
		// well.
		const Case cases[] = {
			{ "AAAA", 16.0, "AAAA" },
			{ "AAAA", 100.0, "AAAA" },
			{ "AAAA", 15.0, "AAA\xE2\x80\xA6" },
			{ "AAAA", 14.9, "AA\xE2\x80\xA6" },
			{ "AAAA", 3.0, "\xE2\x80\xA6" },
			{ "AAAA", 2.0, "" },
			{ "AAAA", 0.0, "" },
			{ "", 0.0, "" },
			// No blank before the ellipsis.
			{ "AA AA", 17.0, "AA\xE2\x80\xA6" },
			{ "AA  \tAA", 20.0, "AA\xE2\x80\xA6" },
			// Characters of several bytes stay whole.
			{ "\xC3\xA9\xC3\xA9", 15.0, "\xC3\xA9\xE2\x80\xA6" },
			{ "\xC3\xA9\xC3\xA9", 12.0, "\xE2\x80\xA6" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.text + " in " + std::to_string(c.width));
			CanvasFixture f(32, 32);
			auto font = Font::Create("sans", 10.0);
			std::string fitted = f.Canvas.FitText(font, c.text, c.width);
			EXPECT_EQ(fitted, c.fitted);
			EXPECT_LE(f.Canvas.MeasureText(font, fitted).width, c.width);
		}

		// In units: at scale 2 a unit is two pixels.
		CanvasFixture f(32, 32, 2.0);
		// Three letters and the ellipsis take 15 pixels, which are exactly 7.5 units at this
		// scale.
		EXPECT_EQ(f.Canvas.FitText(Font::Create("sans", 10.0), "AAAA", 7.5), "AAA\xE2\x80\xA6");
	}

	TEST_F(CanvasText, MetricsAndAlignmentInUnits)
	{
		CanvasFixture f(32, 32, 2.0);
		auto font = Font::Create("sans", 10.0);
		FontMetrics m = f.Canvas.GetFontMetrics(font);
		EXPECT_EQ(m.ascent, 8.0);
		EXPECT_EQ(m.descent, 2.0);
		EXPECT_EQ(m.external_leading, 1.0);
		EXPECT_EQ(m.height, 10.0);
		VerticalTextAlign v = f.Canvas.VerticalTextAlign(font);
		EXPECT_EQ(v.top, 0.0);
		// Half of the external leading lies above the ascent, 0.5 + 8. The bottom takes in all of
		// it: 8 + 2 + 1 = 11.
		EXPECT_EQ(v.baseline, 8.5);
		EXPECT_EQ(v.bottom, 11.0);
		EXPECT_EQ(f.Canvas.MeasureText(font, "AB"), Rect(0.0, 0.0, 4.5, 11.0));
		// Ten units at scale 2 ask for 20 pixels, once from each of the two files. The three kinds
		// of query above share one loaded font group, or there would be more entries.
		EXPECT_EQ(Source->Heights, (std::vector<double>{ 20.0, 20.0 }));
	}

	TEST_F(CanvasText, FontKeepsItsPixelSizeAfterTheScaleChanges)
	{
		FakeTarget target(32, 32, 1.5);
		BitmapCanvas canvas;
		canvas.Attach(&target);
		canvas.Begin(Black);
		auto font = Font::Create("sans", 10.0);
		auto group = canvas.GetFontGroup(font);
		EXPECT_EQ(group->GetPixelHeight(), 15.0);

		target.Scale = 2.0;
		canvas.Begin(Black);
		// A new Font object with the same name and size finds the group made at scale 1.5, which
		// stays at 15 pixels. Size 11 was not loaded before and so takes the new scale, 11 x 2 =
		// 22.
		EXPECT_EQ(canvas.GetFontGroup(Font::Create("sans", 10.0)), group);
		EXPECT_EQ(canvas.GetFontGroup(Font::Create("sans", 11.0))->GetPixelHeight(), 22.0);
	}

	TEST_F(CanvasText, FamiliesWithoutGlyphsDrawNothing)
	{
		CanvasFixture f(16, 16);
		// No files at all; no space either.
		for (const char* family : { "none", "nospace" })
		{
			auto font = Font::Create(family, 10.0);
			f.Canvas.DrawText(font, Point(2.0, 10.0), "xyz", White);
			// None of the letters is mapped and the space they would fall back to is missing too,
			// so they take up no width.
			EXPECT_EQ(f.Canvas.MeasureText(font, "xyz").width, 0.0) << family;
		}
		EXPECT_TRUE(f.Changed(0xff000000).empty());
		EXPECT_EQ(f.Canvas.MeasureText(Font::Create("none", 10.0), "x"), Rect(0.0, 0.0, 0.0, 0.0));

		// Without any font source.
		CanvasFontSource::Set(nullptr);
		// A family name not used on this canvas before, so that no font group loaded earlier can
		// answer.
		EXPECT_EQ(f.Canvas.MeasureText(Font::Create("other", 10.0), "A"), Rect(0.0, 0.0, 0.0, 0.0));
	}

	TEST_F(CanvasText, AShortGlyphImageIsAnError)
	{
		CanvasFixture f(16, 16);
		auto font = Font::Create("broken", 10.0);
		// The missing bytes have to be noticed when the glyph is turned into a texture, before the
		// filter reads past the end of the coverage.
		EXPECT_THROW(f.Canvas.DrawText(font, Point(0.0, 10.0), "A", White), std::runtime_error);
	}
}
