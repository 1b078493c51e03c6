// Dialogs and message boxes on the in-memory backend under the project's
// theme: the standard buttons' captions and order, the content width cap, the
// icons (made as real PNG files with zlib), placement over the owner or the
// screen, and the modal loop returning the button that was pressed, or 0 for
// a close request.

#include "widgets/controls/dialog.h"
#include "widgets/controls/imagebox.h"
#include "widgets/controls/messagebox.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/controls/textlabel.h"
#include "widgets/core/image.h"
#include "widgets/core/resourceloader.h"
#include "widgets/core/resourceloader_posix.h"
#include "widgets/core/stylesheettheme.h"
#include "widgets/core/truetypefontsource.h"
#include "widgets/core/widget.h"

#include "geometryprint.h"
#include "glyphcanvas.h"
#include "memorybackend.h"
#include "themefolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace widgettest;

namespace
{
	// Builds message boxes and plain dialogs on a memory backend and checks their captions,
	// geometry, icons, painted glyphs and loop results. The PNG helpers make real icon files in
	// memory, which the fixture hands to a loader that also logs the names asked for. Each test
	// gets a fresh backend, theme, loader and owner window. Exec and Question block, so a test
	// queues its click or close request on a zero-delay timer first and then enters the loop,
	// where the timer drives the box.
	void PutBE32(std::vector<uint8_t>& out, uint32_t v)
	{
		// The highest byte goes out first, as PNG wants its integers: 17 becomes 0, 0, 0, 17.
		for (int shift = 24; shift >= 0; shift -= 8)
			out.push_back((uint8_t)(v >> shift));
	}

	// Appends one PNG chunk: length, four-character type, data, checksum. The type must have at
	// least four characters, because exactly four are copied from it.
	void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
	{
		// The length counts the data alone, while the checksum below covers type and data
		// together. That is why the two are joined in body first. An IEND chunk therefore has
		// length 0 but still a checksum over its four type bytes.
		PutBE32(out, (uint32_t)data.size());
		std::vector<uint8_t> body(type, type + 4);
		body.insert(body.end(), data.begin(), data.end());
		out.insert(out.end(), body.begin(), body.end());
		PutBE32(out, (uint32_t)crc32(0, body.data(), (uInt)body.size()));
	}

	// An opaque grey RGBA PNG of the size, compressed by zlib.
	std::vector<uint8_t> MakePng(int size)
	{
		std::vector<uint8_t> raw;
		for (int y = 0; y < size; y++)
		{
			// Every PNG row starts with a filter byte; 0 means the pixels follow unfiltered. A 16
			// pixel square thus gives 16 * (1 + 16 * 4) = 1040 raw bytes.
			raw.push_back(0);
			for (int x = 0; x < size; x++)
				raw.insert(raw.end(), { 128, 128, 128, 255 });
		}
		// packedSize goes into compress2 as the room available and comes out as the bytes written.
		// The buffer must be cut to that value afterwards, or the IDAT chunk would carry unused
		// bytes from the end.
		uLongf packedSize = compressBound((uLong)raw.size());
		std::vector<uint8_t> packed(packedSize);
		compress2(packed.data(), &packedSize, raw.data(), (uLong)raw.size(), 9);
		packed.resize(packedSize);

		std::vector<uint8_t> png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
		std::vector<uint8_t> header;
		PutBE32(header, (uint32_t)size);
		PutBE32(header, (uint32_t)size);
		// Eight bits per channel, colour type 6 (RGBA), then the standard compression and filter
		// methods and no interlacing. This has to agree with the four bytes per pixel written
		// above.
		header.insert(header.end(), { 8, 6, 0, 0, 0 });
		PutChunk(png, "IHDR", header);
		PutChunk(png, "IDAT", packed);
		PutChunk(png, "IEND", {});
		return png;
	}

	// System fonts as usual; the four icon files (16, 17, 18 and 19 pixels
	// square, so a test can tell them apart) when the test provides them.
	class IconLoader : public ResourceLoader
	{
	public:
		std::vector<FontFileEntry> LoadFont(const std::string& name) override { return Fonts.LoadFont(name); }
		std::vector<uint8_t> ReadAllBytes(const std::string& filename) override
		{
			// The name is logged before the lookup, so a read that fails is recorded too. A name
			// missing from Files throws, which is how a test simulates an unreadable icon.
			Requested.push_back(filename);
			auto it = Files.find(filename);
			if (it == Files.end())
				throw std::runtime_error("Could not open " + filename);
			return it->second;
		}

		ResourceLoaderPosix Fonts;
		std::map<std::string, std::vector<uint8_t>> Files;
		std::vector<std::string> Requested;
	};

	class DialogTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			DisplayBackend::Set(std::make_unique<MemoryBackend>());
			WidgetTheme::SetTheme(widgettest::LoadProjectTheme("light"));
			InstallTrueTypeFontSource();
			auto loader = std::make_unique<IconLoader>();
			// Ownership moves to ResourceLoader below; this plain pointer stays so that tests can
			// change Files and read Requested. It must not be used once TearDown has replaced the
			// loader.
			Loader = loader.get();
			const char* names[] = { "InformationIcon.png", "QuestionIcon.png", "WarningIcon.png", "ErrorIcon.png" };
			for (int i = 0; i < 4; i++)
				Loader->Files[names[i]] = MakePng(16 + i);
			ResourceLoader::Set(std::move(loader));

			Owner = std::make_unique<Widget>(nullptr, WidgetType::Window);
			// The centring test computes with these numbers, so changing them means changing it as
			// well.
			Owner->SetFrameGeometry(100, 50, 800, 600);
		}
		void TearDown() override
		{
			// The owner goes first, while the backend, theme and loader it was created under are
			// still installed.
			Owner.reset();
			ResourceLoader::Set(nullptr);
			CanvasFontSource::Set(nullptr);
			WidgetTheme::SetTheme(nullptr);
			DisplayBackend::Set(nullptr);
		}

		// The next turn of the message loop runs the action once.
		static void OnNextLoop(std::function<void()> action)
		{
			// The callback needs the timer's id, which is known only after StartTimer returns.
			// Both sides therefore share a holder that is filled by the assignment, before the
			// loop gets to run the callback.
			auto id = std::make_shared<void*>(nullptr);
			*id = DisplayWindow::StartTimer(0, [id, action]() {
				// Stopped before the action runs, so a further turn of the loop cannot repeat the
				// action.
				DisplayWindow::StopTimer(*id);
				action();
			});
		}

		// A click on the button's middle, as the box's window reports it.
		static void ClickButton(Widget* box, PushButton* button)
		{
			// MapTo gives a point relative to the box's content, while the window handlers are fed
			// window coordinates, hence the added content offset. With margins of 15 and 10, a
			// middle at (100, 50) is sent as (115, 60).
			Point p = button->MapTo(box, Point(button->GetWidth() / 2, button->GetHeight() / 2)) + box->GetContentGeometry().pos();
			box->OnWindowMouseMove(p);
			box->OnWindowMouseDown(p, InputKey::LeftMouse);
			box->OnWindowMouseUp(p, InputKey::LeftMouse);
		}

		static std::vector<std::string> Captions(const MessageBox& box)
		{
			std::vector<std::string> captions;
			for (PushButton* b : box.GetButtons())
				captions.push_back(b->GetText());
			return captions;
		}

		IconLoader* Loader = nullptr;
		std::unique_ptr<Widget> Owner;
	};

	struct ButtonsCase
	{
		int flags;
		std::vector<std::string> captions;
		std::vector<int> results;
	};

	// The order follows the bit values, not the order in which the flags are written: 32 | 8 | 2
	// yields Cancel (2), Yes (8), No (32). Bits above 512 add no button, as the case with 1024 and
	// 4096 shows. One box goes through Exec repeatedly, so a finished loop must leave it usable.
	TEST_F(DialogTest, ButtonsComeInBitOrderAndEachEndsTheLoopWithItsValue)
	{
		const ButtonsCase cases[] = {
			{ 8 | 32, { "Yes", "No" }, { 8, 32 } },
			{ 32 | 8 | 2, { "Cancel", "Yes", "No" }, { 2, 8, 32 } },
			{ 1 | 1024 | 4096, { "Ok" }, { 1 } },
			{ 1 | 2 | 16 | 64, { "Ok", "Cancel", "Yes To All", "NoToAll" }, { 1, 2, 16, 64 } },
			{ 4 | 128 | 256 | 512, { "Apply", "Abort", "Ignore", "Retry" }, { 4, 128, 256, 512 } },
			// All ten are wider than the box: their row overflows both sides
			// evenly, so only the captions are checked.
			{ 1023, { "Ok", "Cancel", "Apply", "Yes", "Yes To All", "No", "NoToAll", "Abort", "Ignore", "Retry" }, {} },
			{ 0, {}, {} },
		};
		for (const ButtonsCase& c : cases)
		{
			MessageBox box(Owner.get(), "Title", "Text", 0, c.flags);
			EXPECT_EQ(Captions(box), c.captions) << c.flags;

			// Left to right in that order, centred in their row.
			const std::vector<PushButton*>& buttons = box.GetButtons();
			for (size_t i = 1; i < buttons.size(); i++)
				EXPECT_LT(buttons[i - 1]->GetFrameGeometry().x, buttons[i]->GetFrameGeometry().x) << c.flags;
			// With flags 0 there are no buttons, and front() and back() on an empty vector would
			// be undefined.
			if (!buttons.empty())
			{
				double left = buttons.front()->GetFrameGeometry().x;
				Rect last = buttons.back()->GetFrameGeometry();
				// The space right of the last button, measured in the row that holds the buttons.
				// If the row overflows, both margins are negative and still have to match within
				// one unit.
				double right = buttons.back()->Parent()->GetWidth() - (last.x + last.width);
				EXPECT_NEAR(left, right, 1.0) << c.flags;
			}

			// Runs over the expected results rather than the buttons, so the case with all ten
			// buttons and an empty result list is never clicked.
			for (size_t i = 0; i < c.results.size(); i++)
			{
				PushButton* button = buttons[i];
				// Queued before Exec, because Exec does not return until something ends its loop.
				OnNextLoop([&box, button]() { ClickButton(&box, button); });
				EXPECT_EQ(box.Exec(), c.results[i]) << c.flags << " button " << i;
			}

			// The close request ends the loop with 0 and keeps the box.
			OnNextLoop([&box]() { box.OnWindowClose(); });
			EXPECT_EQ(box.Exec(), 0) << c.flags;
			EXPECT_EQ(box.GetResult(), 0);
		}
	}

	TEST_F(DialogTest, QuestionReturnsEightOnlyForYes)
	{
		struct QuestionCase
		{
			int press; // index into Yes, No; -1 closes the window
			int result;
		};
		const QuestionCase cases[] = { { 0, 8 }, { 1, 32 }, { -1, 0 } };
		for (const QuestionCase& c : cases)
		{
			std::vector<std::string> captions;
			std::string title;
			// Question keeps its box to itself, so the action finds it among the owner's children
			// while the loop runs. Capturing locals by reference works because Question returns
			// only after the action has ended the loop.
			OnNextLoop([&]() {
				MessageBox* box = nullptr;
				for (Widget* w = Owner->FirstChild(); w; w = w->NextSibling())
				{
					if (auto* found = dynamic_cast<MessageBox*>(w))
						box = found;
				}
				ASSERT_NE(box, nullptr);
				captions = Captions(*box);
				title = box->GetWindowTitle();
				if (c.press < 0)
					box->OnWindowClose();
				else
					ClickButton(box, box->GetButtons()[c.press]);
			});
			// Cleared for each case, so the check below sees only the reads of this one call.
			Loader->Requested.clear();
			EXPECT_EQ(MessageBox::Question(Owner.get(), "Quit?", "Confirm"), c.result);
			EXPECT_EQ(captions, (std::vector<std::string>{ "Yes", "No" }));
			EXPECT_EQ(title, "Confirm");
			EXPECT_EQ(Loader->Requested, (std::vector<std::string>{ "QuestionIcon.png" }));
		}
		// The box was a local of Question and is gone.
		EXPECT_EQ(Owner->FirstChild(), nullptr);
	}

	TEST_F(DialogTest, ButtonOutsideTheTableHasNoCaptionAndNoClick)
	{
		// The using declarations make AddDialogButton callable from the test and take over
		// Dialog's constructors.
		class PlainDialog : public Dialog
		{
		public:
			using Dialog::AddDialogButton;
			using Dialog::Dialog;
		};
		PlainDialog dialog(nullptr);
		// 3 is two bits at once and matches no single button value, so the button has neither text
		// nor handler.
		PushButton* odd = dialog.AddDialogButton((DialogButton)3);
		EXPECT_EQ(odd->GetText(), "");
		EXPECT_FALSE(odd->OnClick);
		PushButton* retry = dialog.AddDialogButton(DialogButton::Retry);
		EXPECT_EQ(retry->GetText(), "Retry");
		// The handler is called directly, without a running loop, and still stores Retry's value,
		// 512.
		retry->OnClick();
		EXPECT_EQ(dialog.GetResult(), 512);
	}

	TEST_F(DialogTest, LongTextWrapsAtSevenHundredUnits)
	{
		std::string longText;
		for (int i = 0; i < 120; i++)
			longText += "words ";
		// Icon code 1 matters here: the icon takes 48 units and the gap 10, leaving the label at
		// most 642 of the 700. The 720 characters cannot fit on one line, so the box must grow in
		// height.
		MessageBox wide(Owner.get(), "Title", longText, 1, 1);
		MessageBox narrow(Owner.get(), "Title", "Short", 1, 1);

		Rect w = wide.GetFrameGeometry();
		Rect n = narrow.GetFrameGeometry();
		EXPECT_EQ(w.width, 15 + 700 + 15);
		EXPECT_LT(n.width, 730);
		EXPECT_GT(w.height, n.height + 20);
		EXPECT_LE(wide.GetTextLabel()->GetWidth(), 700 - 48 - 10);
		// The wrapped text fits the height the box took.
		TextLabel* label = wide.GetTextLabel();
		EXPECT_LE(label->GetPreferredHeight(label->GetWidth()), label->GetHeight() + 1);
	}

	// Only code 0 drops the icon area. Unknown codes such as 7 and -1 read no file but still
	// reserve it, which moves the label to 58 or beyond: 48 for the icon and 10 for the gap.
	TEST_F(DialogTest, IconCodesChooseTheFileAndReserveTheIconArea)
	{
		struct IconCase
		{
			int code;
			const char* file; // null: nothing read
			int imageSize; // 0: no image
			bool reserved;
		};
		const IconCase cases[] = {
			{ 0, nullptr, 0, false },
			{ 1, "InformationIcon.png", 16, true },
			{ 2, "QuestionIcon.png", 17, true },
			{ 3, "WarningIcon.png", 18, true },
			{ 4, "ErrorIcon.png", 19, true },
			{ 7, nullptr, 0, true },
			{ -1, nullptr, 0, true },
		};
		for (const IconCase& c : cases)
		{
			Loader->Requested.clear();
			MessageBox box(Owner.get(), "Title", "Text", c.code, 1);
			ImageBox* icon = box.GetIconBox();
			std::vector<std::string> expectedFiles;
			if (c.file)
				expectedFiles.push_back(c.file);
			EXPECT_EQ(Loader->Requested, expectedFiles) << c.code;
			// The made files differ in width, 16 to 19, so the width tells which one was decoded;
			// 0 stands for no image.
			EXPECT_EQ(icon->GetImage() ? icon->GetImage()->GetWidth() : 0, c.imageSize) << c.code;
			if (c.reserved)
			{
				EXPECT_EQ(icon->GetFixedWidth(), 48.0) << c.code;
				EXPECT_EQ(icon->GetFixedHeight(), 48.0) << c.code;
				EXPECT_EQ(icon->GetScaleMode(), 1) << c.code;
				EXPECT_GE(box.GetTextLabel()->GetFrameGeometry().x, 58.0) << c.code;
			}
			else
			{
				EXPECT_FALSE(icon->GetFixedWidth()) << c.code;
				EXPECT_LT(box.GetTextLabel()->GetFrameGeometry().x, 48.0) << c.code;
			}
		}
	}

	TEST_F(DialogTest, IconThatCannotBeReadLeavesTheConstructorAndNothingBehind)
	{
		Loader->Files.clear();
		EXPECT_THROW(MessageBox(Owner.get(), "Title", "Text", 3, 1), std::runtime_error);
		// The exception leaves the constructor half way, so the owner must not keep a child that
		// was never finished.
		EXPECT_EQ(Owner->FirstChild(), nullptr);

		// A file that is no image.
		Loader->Files["ErrorIcon.png"] = { 'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g' };
		// Here the read succeeds and decoding fails, a different route to the same result.
		EXPECT_THROW(MessageBox(Owner.get(), "Title", "Text", 4, 1), std::runtime_error);
		EXPECT_EQ(Owner->FirstChild(), nullptr);
	}

	TEST_F(DialogTest, BoxFitsASmallScreenAndBreaksALongPath)
	{
		// 300 characters; the path alone is wider than any of the screens.
		std::string path = "/home/player/.local/share/QuorvelEngine/CrashReports/";
		while (path.size() < 200)
			path += "SubFolder" + std::to_string(path.size()) + "/";
		std::string text = "The crash report could not be saved to " + path + " because the folder is not writable. Choose another";
		// Fills up to exactly 300: the path stops growing at 205 characters, the text is then 295
		// long, and four dots plus the last one complete it. The text must stay below 300 before
		// this line, since the unsigned subtraction would wrap.
		text += std::string(300 - text.size() - 1, '.') + ".";
		ASSERT_EQ(text.size(), 300u);

		struct Case
		{
			const char* name;
			Rect usable;
			bool textFits; // whether the whole text can show at all
		};
		const Case cases[] = {
			{ "1024 x 768", Rect::xywh(0, 0, 1024, 768), true },
			{ "640 x 480 under a panel", Rect::xywh(0, 24, 640, 456), true },
			{ "320 x 240", Rect::xywh(0, 0, 320, 240), false },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.name);
			auto* backend = static_cast<MemoryBackend*>(DisplayBackend::Get());
			// Set before the box is built, because its frame is read right after construction. The
			// cast relies on SetUp having installed a MemoryBackend.
			backend->UsableArea = c.usable;
			MessageBox box(nullptr, "Save Report", text, 4, (int)DialogButton::Ok | (int)DialogButton::Cancel);
			// The box takes ownership of the canvas; the plain pointer is good for reading glyphs
			// only while the box lives.
			auto* canvas = new GlyphRecordingCanvas();
			box.SetCanvas(std::unique_ptr<Canvas>(canvas));

			Rect frame = box.GetFrameGeometry();
			EXPECT_TRUE(LiesWithin(frame, c.usable)) << ::testing::PrintToString(frame);
			Rect client = Rect::xywh(0, 0, frame.width, frame.height);
			double buttonsTop = frame.height;
			for (PushButton* button : box.GetButtons())
			{
				Rect b = button->GetFrameGeometry();
				// A button's geometry is relative to its parent row. It is mapped to the box and
				// shifted by the content offset, so that it can be compared with the client area,
				// which starts at 0, 0.
				b = Rect(button->Parent()->MapTo(&box, b.pos()) + box.GetContentGeometry().pos(), b.size());
				EXPECT_TRUE(LiesWithin(b, client)) << button->GetText() << " " << ::testing::PrintToString(b);
				buttonsTop = std::min(buttonsTop, b.y);
			}

			TextLabel* label = box.GetTextLabel();
			Rect labelArea = Rect(label->MapTo(&box, Point(0, 0)) + box.GetContentGeometry().pos(), label->GetSize());
			if (c.textFits)
			{
				EXPECT_LE(label->GetPreferredHeight(label->GetWidth()), label->GetHeight() + 1);
			}

			// No glyph of the text lies past the label's right edge; where the
			// text fits, every glyph lies inside the window. (A screen too
			// small for the text cuts it below; the buttons stay.)
			box.OnWindowPaint();
			// Keeps the loop below from passing merely because little or nothing was painted.
			ASSERT_GT(canvas->Glyphs.size(), 250u);
			for (const Rect& glyph : canvas->Glyphs)
			{
				if (c.textFits)
				{
					EXPECT_TRUE(LiesWithin(glyph, client)) << ::testing::PrintToString(glyph);
				}
				// Only glyphs ending above the topmost button are held to the label's edge, which
				// leaves the button captions out.
				if (glyph.y + glyph.height <= buttonsTop)
				{
					EXPECT_LE(glyph.x + glyph.width, labelArea.x + labelArea.width + 1) << ::testing::PrintToString(glyph);
				}
			}
		}
	}

	TEST_F(DialogTest, BoxIsCentredOverItsOwnerOrTheScreenAndTakesTheOwnersIcon)
	{
		std::vector<std::shared_ptr<Image>> icons = { Image::Create(16, 16, ImageFormat::R8G8B8A8, nullptr) };
		Owner->SetWindowIcon(icons);

		MessageBox owned(Owner.get(), "Title", "Text", 0, 1);
		Rect f = owned.GetFrameGeometry();
		// A box 200 wide would start at (800 - 200) / 2 + 100 = 400, the last term being the
		// owner's own x. Without an owner, the same box on the 1920 wide screen starts at 860.
		EXPECT_DOUBLE_EQ(f.x, (800 - f.width) / 2 + 100);
		EXPECT_DOUBLE_EQ(f.y, (600 - f.height) / 2 + 50);
		EXPECT_EQ(owned.GetWindowIcon(), icons);
		EXPECT_EQ(owned.GetWindowTitle(), "Title");

		MessageBox alone(nullptr, "Title", "Text", 0, 1);
		Rect s = alone.GetFrameGeometry();
		EXPECT_DOUBLE_EQ(s.x, (1920 - s.width) / 2);
		EXPECT_DOUBLE_EQ(s.y, (1080 - s.height) / 2);
		EXPECT_TRUE(alone.GetWindowIcon().empty());

		// Content and margins: 15 at the sides, 10 above and below.
		EXPECT_EQ(owned.GetContentGeometry().x, 15);
		EXPECT_EQ(owned.GetContentGeometry().y, 10);
		EXPECT_EQ(owned.GetContentGeometry().width, f.width - 30);

		// Showing it for Exec does not move it.
		OnNextLoop([&owned]() { owned.OnWindowClose(); });
		owned.Exec();
		EXPECT_EQ(owned.GetFrameGeometry(), f);
	}
}
