// ctest-labels: display
// Custom image cursors on a window of a virtual X server: what the X server
// shows while the pointer is over the window (size, hot spot and pixels, read
// back through XFixes), at two DPI scales, frames that follow each other, and
// cursors that cannot be made.

#include "widgets/core/customcursor.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/image.h"

#include "errorcapture.h"
#include "pumpuntil.h"
#include "quiethost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Success) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace
{
	using PaintCountingHost = widgettest::QuietHost;

	class TestCursor : public CustomCursor
	{
	public:
		TestCursor(std::vector<CustomCursorFrame> frames, Point hotspot) : frames(std::move(frames)), hotspot(hotspot) {}
		const std::vector<CustomCursorFrame>& GetFrames() const override { return frames; }
		Point GetHotspot() const override { return hotspot; }

	private:
		std::vector<CustomCursorFrame> frames;
		Point hotspot;
	};

	class OddImage : public Image
	{
	public:
		int GetWidth() const override { return 1; }
		int GetHeight() const override { return 1; }
		ImageFormat GetFormat() const override { return static_cast<ImageFormat>(2); }
		void* GetData() const override { return const_cast<uint32_t*>(&pixel); }

	private:
		uint32_t pixel = 0xFFFFFFFF;
	};

	// The cursor the X server shows: size, hot spot and 0xAARRGGBB pixels.
	struct Shape
	{
		int width = 0, height = 0, hotX = 0, hotY = 0;
		std::vector<uint32_t> pixels;
		bool operator==(const Shape& o) const { return width == o.width && height == o.height && hotX == o.hotX && hotY == o.hotY && pixels == o.pixels; }
	};

	std::ostream& operator<<(std::ostream& out, const Shape& shape)
	{
		out << shape.width << "x" << shape.height << " hot " << shape.hotX << "," << shape.hotY << " first pixel " << std::hex << (shape.pixels.empty() ? 0 : shape.pixels[0]) << std::dec;
		return out;
	}

	// One pixel word per opaque colour 0xRRGGBB, in both image formats.
	std::shared_ptr<Image> SolidImage(int width, int height, ImageFormat format, const std::vector<uint32_t>& rgb)
	{
		std::shared_ptr<Image> image = Image::Create(width, height, format, nullptr);
		uint8_t* bytes = static_cast<uint8_t*>(image->GetData());
		for (size_t i = 0; i < static_cast<size_t>(width * height); i++)
		{
			uint32_t c = rgb[i % rgb.size()];
			uint8_t r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
			uint8_t* p = bytes + i * 4;
			if (format == ImageFormat::R8G8B8A8)
			{
				p[0] = r; p[1] = g; p[2] = b;
			}
			else
			{
				p[0] = b; p[1] = g; p[2] = r;
			}
			p[3] = 255;
		}
		return image;
	}

	class ImageCursorTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// One connection for the whole run: an X server left without
			// clients resets itself.
			static Display* const display = XOpenDisplay(nullptr);
			x = display;
			ASSERT_NE(x, nullptr);
			int eventBase = 0, errorBase = 0;
			ASSERT_TRUE(XFixesQueryExtension(x, &eventBase, &errorBase));
			unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
			StartBackend("1");
		}

		void TearDown() override
		{
			DisplayBackend::Set(nullptr);
			unsetenv("QUORVELWIDGETS_DPI_SCALE");
		}

		void StartBackend(const char* scale)
		{
			DisplayBackend::Set(nullptr);
			setenv("QUORVELWIDGETS_DPI_SCALE", scale, 1);
			DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
		}

		bool PumpUntil(const std::function<bool()>& condition)
		{
			return widgettest::PumpUntil(condition, [this] { XSync(x, False); });
		}

		// A shown window with the pointer over it.
		std::unique_ptr<DisplayWindow> MakeWindowUnderPointer()
		{
			std::unique_ptr<DisplayWindow> window = DisplayWindow::Create(&host, WidgetType::Window, nullptr, RenderAPI::Bitmap);
			window->SetWindowFrame(Rect(0, 0, 40, 40));
			host.Paints = 0;
			window->Show();
			EXPECT_TRUE(PumpUntil([&] { return host.Paints > 0; })) << "the window never showed";
			double s = window->GetDpiScale();
			Rect frame = window->GetWindowFrame();
			XWarpPointer(x, 0, DefaultRootWindow(x), 0, 0, 0, 0, static_cast<int>(frame.x * s) + 10, static_cast<int>(frame.y * s) + 10);
			XSync(x, False);
			return window;
		}

		Shape Shown()
		{
			Shape shape;
			XFixesCursorImage* image = XFixesGetCursorImage(x);
			if (!image)
				return shape;
			shape.width = image->width;
			shape.height = image->height;
			shape.hotX = image->xhot;
			shape.hotY = image->yhot;
			for (int i = 0; i < image->width * image->height; i++)
				shape.pixels.push_back(static_cast<uint32_t>(image->pixels[i]));
			XFree(image);
			return shape;
		}

		// Waits until the X server shows the shape.
		void ExpectShown(const Shape& expected)
		{
			Shape last;
			bool shown = PumpUntil([&] { last = Shown(); return last == expected; });
			EXPECT_TRUE(shown) << "shown: " << last << "; expected: " << expected;
		}

		Display* x = nullptr;
		PaintCountingHost host;
	};
}

TEST_F(ImageCursorTest, ImageCursorShowsOverTheWindow)
{
	struct Case
	{
		const char* scale;
		ImageFormat format;
		Shape expected;
	};
	const std::vector<uint32_t> colours = { 0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x00FF7F };
	std::vector<uint32_t> opaque;
	for (uint32_t c : colours)
		opaque.push_back(0xFF000000u | c);
	// At scale 2 each pixel shows as 2 x 2, and the hot spot moves with it.
	std::vector<uint32_t> doubled;
	for (int y = 0; y < 4; y++)
	{
		for (int xx = 0; xx < 6; xx++)
			doubled.push_back(opaque[(y / 2) * 3 + xx / 2]);
	}
	const Case cases[] = {
		{ "1", ImageFormat::R8G8B8A8, { 3, 2, 2, 1, opaque } },
		{ "1", ImageFormat::B8G8R8A8, { 3, 2, 2, 1, opaque } },
		{ "2", ImageFormat::R8G8B8A8, { 6, 4, 4, 2, doubled } },
	};

	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string("scale ") + c.scale + (c.format == ImageFormat::R8G8B8A8 ? " R8G8B8A8" : " B8G8R8A8"));
		StartBackend(c.scale);
		auto window = MakeWindowUnderPointer();
		auto cursor = std::make_shared<TestCursor>(std::vector<CustomCursorFrame>{ { SolidImage(3, 2, c.format, colours), 0.1 } }, Point(1.6, 0.5));
		window->SetCursor(StandardCursor::Arrow, cursor);
		ExpectShown(c.expected);

		// Back to a standard cursor.
		window->SetCursor(StandardCursor::Cross, nullptr);
		ASSERT_TRUE(PumpUntil([&] { return !(Shown() == c.expected); }));
	}
}

TEST_F(ImageCursorTest, FramesFollowEachOther)
{
	auto window = MakeWindowUnderPointer();
	auto cursor = std::make_shared<TestCursor>(std::vector<CustomCursorFrame>{
		{ SolidImage(2, 2, ImageFormat::R8G8B8A8, { 0xFF0000 }), 0.05 },
		{ SolidImage(2, 2, ImageFormat::R8G8B8A8, { 0x0000FF }), 0.05 },
	}, Point(0, 0));
	Shape red = { 2, 2, 0, 0, std::vector<uint32_t>(4, 0xFFFF0000u) };
	Shape blue = { 2, 2, 0, 0, std::vector<uint32_t>(4, 0xFF0000FFu) };

	window->SetCursor(StandardCursor::Arrow, cursor);
	ExpectShown(red);
	ExpectShown(blue);
	ExpectShown(red);

	// The window takes its cursor and its animation along.
	window.reset();
	auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
	while (std::chrono::steady_clock::now() < end)
		DisplayWindow::ProcessEvents();
}

TEST_F(ImageCursorTest, CursorThatCannotBeMadeLeavesTheOldOne)
{
	auto window = MakeWindowUnderPointer();
	auto good = std::make_shared<TestCursor>(std::vector<CustomCursorFrame>{ { SolidImage(2, 2, ImageFormat::B8G8R8A8, { 0x00FF00 }), 0.1 } }, Point(1, 1));
	Shape green = { 2, 2, 1, 1, std::vector<uint32_t>(4, 0xFF00FF00u) };
	window->SetCursor(StandardCursor::Arrow, good);
	ExpectShown(green);

	struct Case
	{
		std::vector<CustomCursorFrame> frames;
		const char* error;
	};
	const Case cases[] = {
		{ {}, "Cannot create cursor with no image frames" },
		{ { { std::make_shared<OddImage>(), 0.1 } }, "Unsupported image format" },
		{ { { nullptr, 0.1 } }, "Cursor image is missing" },
		{ { { Image::Create(0, 0, ImageFormat::R8G8B8A8, nullptr), 0.1 } }, "Cursor image is empty" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.error);
		auto bad = std::make_shared<TestCursor>(c.frames, Point());
		EXPECT_EQ(qetest::ErrorText([&] { window->SetCursor(StandardCursor::Hand, bad); }), c.error);
		// A mouse move applies the window's cursor again: still the good one.
		XWarpPointer(x, 0, 0, 0, 0, 0, 0, 1, 1);
		XSync(x, False);
		auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
		while (std::chrono::steady_clock::now() < end)
			DisplayWindow::ProcessEvents();
		EXPECT_EQ(Shown(), green);
	}

	// The window still holds the good cursor: setting it again changes nothing.
	window->SetCursor(StandardCursor::Arrow, good);
	ExpectShown(green);
}
