// The message-box icons that ship with the toolkit, read by a message box
// through the default file-system loader (which resolves names against the
// current folder) from the theme's icon folder: each code gets its own
// picture of the icon area's size, in the colour a player expects for it,
// with transparent corners and antialiased edges.

#include "widgets/controls/imagebox.h"
#include "widgets/controls/messagebox.h"
#include "widgets/core/image.h"
#include "widgets/core/resourceloader.h"
#include "widgets/core/resourceloader_posix.h"
#include "widgets/core/stylesheettheme.h"
#include "widgets/core/truetypefontsource.h"
#include "widgets/core/widget.h"

#include "memorybackend.h"
#include "themefolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace widgettest;

namespace
{
	struct Rgba
	{
		int r, g, b, a;
	};

	Rgba PixelAt(const Image& image, int x, int y)
	{
		const uint8_t* p = static_cast<const uint8_t*>(image.GetData()) + ((size_t)y * image.GetWidth() + x) * 4;
		return { p[0], p[1], p[2], p[3] };
	}

	bool Blue(Rgba c) { return c.a == 255 && c.b > c.r + 80 && c.b > c.g + 30; }
	bool Yellow(Rgba c) { return c.a == 255 && c.r > 200 && c.g > 150 && c.b < 100; }
	bool Red(Rgba c) { return c.a == 255 && c.r > c.g + 80 && c.r > c.b + 80; }
	bool White(Rgba c) { return c.a == 255 && c.r > 240 && c.g > 240 && c.b > 240; }
	bool Dark(Rgba c) { return c.a == 255 && c.r < 80 && c.g < 80 && c.b < 80; }

	class MessageBoxIconTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			DisplayBackend::Set(std::make_unique<MemoryBackend>());
			WidgetTheme::SetTheme(widgettest::LoadProjectTheme("light"));
			InstallTrueTypeFontSource();
			ResourceLoader::Set(nullptr);
			Owner = std::make_unique<Widget>(nullptr, WidgetType::Window);
			Owner->SetFrameGeometry(100, 50, 800, 600);
			Previous = std::filesystem::current_path();
			std::filesystem::current_path(QE_MESSAGEBOX_ICONS);
		}
		void TearDown() override
		{
			std::filesystem::current_path(Previous);
			Owner.reset();
			CanvasFontSource::Set(nullptr);
			WidgetTheme::SetTheme(nullptr);
			DisplayBackend::Set(nullptr);
		}

		std::unique_ptr<Widget> Owner;
		std::filesystem::path Previous;
	};

	TEST_F(MessageBoxIconTest, EachCodeShowsItsOwnIconFromTheDefaultLoader)
	{
		ASSERT_NE(dynamic_cast<ResourceLoaderPosix*>(ResourceLoader::Get()), nullptr);

		// Probes of the pictures: the body away from the glyph, and the glyph
		// where it tells the four apart ("i" and "?" share their colour).
		struct Probe
		{
			int x, y;
			bool (*expected)(Rgba);
		};
		struct IconCase
		{
			int code;
			std::vector<Probe> probes;
		};
		const IconCase cases[] = {
			// The dot and stem of the "i", the body left of the dot.
			{ 1, { { 24, 6, Blue }, { 24, 13, White }, { 24, 28, White }, { 17, 17, Blue } } },
			// The left end of the hook, the dot, the body inside the hook.
			{ 2, { { 24, 6, Blue }, { 17, 17, White }, { 24, 35, White }, { 24, 18, Blue } } },
			// The bar and the dot of the "!", the gap between them.
			{ 3, { { 14, 37, Yellow }, { 24, 22, Dark }, { 24, 36, Dark }, { 24, 32, Yellow } } },
			// The cross: its middle and an arm, the body between two arms.
			{ 4, { { 24, 6, Red }, { 24, 24, White }, { 18, 18, White }, { 24, 16, Red } } },
		};

		std::vector<std::shared_ptr<Image>> images;
		for (const IconCase& c : cases)
		{
			SCOPED_TRACE("icon " + std::to_string(c.code));
			MessageBox box(Owner.get(), "Title", "Text", c.code, 1);
			std::shared_ptr<Image> image = box.GetIconBox()->GetImage();
			ASSERT_NE(image, nullptr);
			images.push_back(image);

			// Drawn one to one in the 48 x 48 icon area.
			ASSERT_EQ(image->GetWidth(), 48);
			ASSERT_EQ(image->GetHeight(), 48);
			ASSERT_EQ(image->GetFormat(), ImageFormat::R8G8B8A8);
			EXPECT_EQ(box.GetIconBox()->GetFixedWidth(), 48.0);

			const Image& img = *image;
			for (const Probe& probe : c.probes)
			{
				Rgba p = PixelAt(img, probe.x, probe.y);
				EXPECT_TRUE(probe.expected(p)) << "at " << probe.x << "," << probe.y << ": " << p.r << " " << p.g << " " << p.b << " " << p.a;
			}

			// The corners are clear; the outline has partly covered pixels.
			for (auto [x, y] : { std::pair{ 0, 0 }, { 47, 0 }, { 0, 47 }, { 47, 47 } })
				EXPECT_EQ(PixelAt(img, x, y).a, 0) << x << "," << y;
			int partial = 0;
			for (int y = 0; y < 48; y++)
			{
				for (int x = 0; x < 48; x++)
				{
					int a = PixelAt(img, x, y).a;
					partial += a > 0 && a < 255;
				}
			}
			EXPECT_GT(partial, 40);
		}

		// No two codes share a picture.
		ASSERT_EQ(images.size(), 4u);
		for (size_t i = 0; i < images.size(); i++)
		{
			for (size_t j = i + 1; j < images.size(); j++)
			{
				const uint8_t* a = static_cast<const uint8_t*>(images[i]->GetData());
				const uint8_t* b = static_cast<const uint8_t*>(images[j]->GetData());
				EXPECT_FALSE(std::equal(a, a + 48 * 48 * 4, b)) << i << " and " << j;
			}
		}
	}
}
