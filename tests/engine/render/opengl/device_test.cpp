// ctest-labels: display
// The device's creation, the frame's Lock and Unlock, presenting, resizing
// and the settings read at creation, on the software driver.

#include "glfixture.h"

#include "core/errors.h"
#include "core/logger.h"
#include "render/opengl/glinstall.h"

#include <algorithm>
#include <cstring>
#include <utility>

using namespace opengltest;

namespace
{
	// Uses the neutral settings unchanged; the name only groups these tests.
	class GLDevice : public DeviceTest
	{
	};

	TEST_F(GLDevice, CreatesEveryFixedObjectAndLoadsTheDebugExtension)
	{
		EXPECT_TRUE(gl.KHR_debug);
		EXPECT_EQ(FindMissingGLEntryPoint(), "");
		EXPECT_NE(Renderer->ScenePass.ShaderProgram, nullptr);
		EXPECT_NE(Renderer->ScenePass.ShaderProgramAlphaTest, nullptr);
		for (int i = 0; i < 16; i++)
		{
			ASSERT_NE(Renderer->ScenePass.Samplers[i], nullptr);
			ASSERT_NE(Renderer->PresentPass.PresentProgram[i], nullptr);
		}
		EXPECT_NE(Renderer->BloomPass.BlurHorizontalProgram, nullptr);
		EXPECT_NE(Renderer->Textures, nullptr);
		EXPECT_NE(Renderer->Uploads, nullptr);
		// No targets until the first Lock.
		EXPECT_EQ(Renderer->SceneBuffers.ColorBuffer, nullptr);
		EXPECT_FALSE(Renderer->IsLocked);
	}

	// The log names the device in use as the driver reports it.
	TEST_F(GLDevice, TheLogNamesTheDeviceInUse)
	{
		std::vector<std::string> logged;
		for (const LogMessageLine& line : Logger::Instance().GetLines())
			logged.push_back(line.Text);
		// The strings are asked from the driver again and must match whole log lines, prefix
		// included, so a shortened or reworded line fails.
		for (auto [key, name] : { std::pair{ "OpenGL device: ", GL_RENDERER }, { "OpenGL vendor: ", GL_VENDOR }, { "OpenGL version: ", GL_VERSION } })
		{
			const char* reported = reinterpret_cast<const char*>(gl.GetString(name));
			ASSERT_NE(reported, nullptr) << key;
			EXPECT_NE(std::string(reported), "") << key;
			EXPECT_NE(std::find(logged.begin(), logged.end(), key + std::string(reported)), logged.end()) << key << reported;
		}
	}

	TEST_F(GLDevice, ClearedFramePresentsAndReadsBackTopRowFirstInBlueGreenRedAlpha)
	{
		for (int frame = 0; frame < 3; frame++)
		{
			Begin(vec4(0.25f, 0.5f, 0.75f, 1.0f));
			EXPECT_TRUE(Renderer->IsLocked);
			Renderer->Unlock(true);
			EXPECT_FALSE(Renderer->IsLocked);
		}
		std::vector<uint32_t> pixels = Pixels();
		for (uint32_t pixel : pixels)
		{
			// The clear colour is rounded to the nearest of 255 steps: 0.25 gives 63.75, read as
			// 64; 0.5 gives 127.5, read as 128; 0.75 gives 191.25, read as 191.
			ASSERT_EQ(Red(pixel), 64);
			ASSERT_EQ(Green(pixel), 128);
			ASSERT_EQ(Blue(pixel), 191);
			ASSERT_EQ(Alpha(pixel), 255);
		}
	}

	TEST_F(GLDevice, UnlockWithoutLockDoesNothing)
	{
		EXPECT_NO_THROW(Renderer->Unlock(true));
		EXPECT_NO_THROW(Renderer->Unlock(false));
		EXPECT_FALSE(Renderer->IsLocked);
		// Draws between frames record nothing.
		Frame = WindowFrame();
		// The frame is filled in by hand because Begin would lock the device, and the point is a
		// draw with no lock.
		vec4 color(1.0f);
		Renderer->DrawTile(&Frame, nullptr, 0, 0, 10, 10, 0, 0, 1, 1, 1.0f, &color, &color, 0);
		EXPECT_EQ(Renderer->SceneVertexPos, 0u);
	}

	TEST_F(GLDevice, UnlockWithoutPresentEndsTheFrameAndTheNextLockClearsAnyway)
	{
		Begin(vec4(1.0f, 0.0f, 0.0f, 1.0f));
		Renderer->Unlock(false);
		EXPECT_FALSE(Renderer->IsLocked);
		// The dropped frame was red and this one is green, so any red left in the pixels would
		// show that the second Lock did not clear.
		Begin(vec4(0.0f, 1.0f, 0.0f, 1.0f));
		Renderer->Unlock(true);
		std::vector<uint32_t> pixels = Pixels();
		EXPECT_EQ(Green(At(pixels, 5, 5)), 255);
		EXPECT_EQ(Red(At(pixels, 5, 5)), 0);
	}

	TEST_F(GLDevice, SameSizeKeepsCacheAndTargetsAResizeDropsAndRemakesThem)
	{
		Begin();
		TextureInfo info;
		static const uint32_t palette[256] = { 0xFFFFFFFF };
		TextureMip mip;
		mip.Width = 4;
		mip.Height = 4;
		for (int i = 0; i < 16; i++)
			mip.Data.Add(0);
		info.CacheKey = &info;
		info.USize = 4;
		info.VSize = 4;
		info.NumMips = 1;
		info.Mips = &mip;
		info.Palette = palette;
		// Puts one texture in the cache, so that its count tells a kept cache from a dropped one.
		Renderer->CacheTexture(&info, 0);
		Renderer->Unlock(true);
		GLTexture* color = Renderer->SceneBuffers.ColorBuffer.get();
		ASSERT_NE(color, nullptr);
		EXPECT_EQ(Renderer->Textures->CachedCount(0), 1u);

		Begin();
		Renderer->Unlock(true);
		// An unchanged pointer shows that the targets were kept and not made again at the same
		// size.
		EXPECT_EQ(Renderer->SceneBuffers.ColorBuffer.get(), color);
		EXPECT_EQ(Renderer->Textures->CachedCount(0), 1u);

		Window->SetFrameGeometry(Rect::xywh(0, 0, 200, 100));
		// The resize has to reach the window before Lock, which is where the targets are compared
		// with the window's size.
		DisplayWindow::ProcessEvents();
		ASSERT_EQ(Window->GetPixelWidth(), 200);
		Begin();
		Renderer->Unlock(true);
		EXPECT_NE(Renderer->SceneBuffers.ColorBuffer.get(), color);
		EXPECT_EQ(Renderer->SceneBuffers.Width, 200);
		EXPECT_EQ(Renderer->SceneBuffers.Height, 100);
		// The resize empties the texture cache as well, and PrecacheRequested is raised so that it
		// can be filled again.
		EXPECT_EQ(Renderer->Textures->CachedCount(0), 0u);
		EXPECT_TRUE(Renderer->PrecacheRequested);
	}

	TEST_F(GLDevice, LookupWithoutGetStringiStillLoadsFromTheExtensionString)
	{
		DisplayWindow* display = Window->GetDisplayWindow();
		// The loader gives zero on failure and at least one on success. When a single entry point
		// is withheld below, the least expected result rises to two.
		const int withList = ogl_LoadFunctions([display](const char* name) { return display->GetOpenGLProcAddress(name); });
		EXPECT_GE(withList, 1);
		EXPECT_TRUE(gl.KHR_debug);

		// A core context refuses GL_EXTENSIONS from glGetString: a stand-in
		// gives the space-separated list, with a name too long to take that
		// ends the scan.
		static const std::string list = "GL_ARB_texture_rectangle  GL_KHR_debug " + std::string(300, 'x') + " GL_ARB_buffer_storage";
		static PFNGLGETSTRINGPROC realGetString = nullptr;
		realGetString = reinterpret_cast<PFNGLGETSTRINGPROC>(display->GetOpenGLProcAddress("glGetString"));
		const int withoutList = ogl_LoadFunctions([display](const char* name) -> void* {
			if (std::strcmp(name, "glGetStringi") == 0)
				return nullptr;
			if (std::strcmp(name, "glGetString") == 0)
			{
				PFNGLGETSTRINGPROC stand = [](GLenum which) -> const GLubyte* {
					return which == GL_EXTENSIONS ? reinterpret_cast<const GLubyte*>(list.c_str()) : realGetString(which);
				};
				return reinterpret_cast<void*>(stand);
			}
			return display->GetOpenGLProcAddress(name);
		});
		EXPECT_GE(withoutList, 2);
		EXPECT_TRUE(gl.ARB_texture_rectangle);
		EXPECT_TRUE(gl.KHR_debug);
		EXPECT_FALSE(gl.ARB_buffer_storage);
		EXPECT_EQ(gl.GetStringi, nullptr);

		// A lookup that finds nothing gives zero, the loader's failure result.
		EXPECT_EQ(ogl_LoadFunctions([](const char*) -> void* { return nullptr; }), 0);

		// The device's own table again, for the rest of the test.
		ogl_LoadFunctions([display](const char* name) { return display->GetOpenGLProcAddress(name); });
		// Besides registering the callback again, this asserts that the reload brought its entry
		// point back.
		EnableDebugOutput();
	}

	// A window whose swap interval answers as the test says, remembering what
	// it was asked.
	class SwapRecordingDevice : public GLRenderDevice
	{
	public:
		using GLRenderDevice::GLRenderDevice;
		// Refuses only -1, the adaptive interval, and only until AcceptAdaptive is set. The
		// request is recorded and not passed to the window.
		bool SetWindowSwapInterval(int interval) override
		{
			Asked.push_back(interval);
			return interval != -1 || AcceptAdaptive;
		}
		void SwapWindowBuffers() override
		{
			Swaps++;
			// The real swap still runs, so the frame is presented as usual while being counted.
			GLRenderDevice::SwapWindowBuffers();
		}
		std::vector<int> Asked;
		bool AcceptAdaptive = false;
		int Swaps = 0;
	};

	class GLDeviceVSync : public DeviceTest
	{
	protected:
		// The fixture applies this before MakeDevice, so the device reads the setting as it is
		// created.
		void ChangeSettings(LauncherSettings::RenderDeviceSettings& settings) override { settings.UseVSync = true; }
		std::unique_ptr<GLRenderDevice> MakeDevice() override { return std::make_unique<SwapRecordingDevice>(Window.get()); }
		// The cast holds because MakeDevice above builds this type and nothing else.
		SwapRecordingDevice* Device() { return static_cast<SwapRecordingDevice*>(Renderer.get()); }
	};

	TEST_F(GLDeviceVSync, RefusedAdaptiveIntervalFallsBackToOneAfterEveryPresentedFrame)
	{
		for (int i = 0; i < 2; i++)
		{
			Begin();
			Renderer->Unlock(true);
		}
		// Each of the two frames asks for -1, is refused and then asks for 1. The refusal is not
		// remembered, so the second frame tries the adaptive interval again.
		EXPECT_EQ(Device()->Asked, (std::vector<int>{ -1, 1, -1, 1 }));
		EXPECT_EQ(Device()->Swaps, 2);

		// A frame that is not presented asks nothing and swaps nothing.
		Begin();
		Renderer->Unlock(false);
		EXPECT_EQ(Device()->Asked.size(), 4u);
		EXPECT_EQ(Device()->Swaps, 2);

		// Once accepted, the adaptive interval is the only request of the frame, with no fallback
		// to 1.
		Device()->AcceptAdaptive = true;
		Device()->Asked.clear();
		Begin();
		Renderer->Unlock(true);
		EXPECT_EQ(Device()->Asked, (std::vector<int>{ -1 }));

		// The setting is looked at on each present, so changing it on a live device takes effect
		// with the next frame, which asks for 0.
		Renderer->UseVSync = false;
		Device()->Asked.clear();
		Begin();
		Renderer->Unlock(true);
		EXPECT_EQ(Device()->Asked, (std::vector<int>{ 0 }));
	}

	// Counts glObjectLabel calls while installed.
	int& LabelCalls()
	{
		static int calls = 0;
		return calls;
	}

	// Does not forward to the driver, so objects made while it is installed get no label there. A
	// plain function is needed for the table, hence the count in a static.
	void APIENTRY CountLabel(GLenum, GLuint, GLsizei, const GLchar*)
	{
		LabelCalls()++;
	}

	class GLDeviceNoDebugLayer : public DeviceTest
	{
	protected:
		void ChangeSettings(LauncherSettings::RenderDeviceSettings& settings) override { settings.UseDebugLayer = false; }
	};

	TEST_F(GLDeviceNoDebugLayer, MakesNoObjectLabelCallEvenWithTheEntryPoint)
	{
		ASSERT_NE(gl.ObjectLabel, nullptr);
		// The table is shared by the whole process, so the real entry is put back at the end. The
		// checks in between are EXPECTs, which do not leave the test early and skip that.
		PFNGLOBJECTLABELPROC real = gl.ObjectLabel;
		gl.ObjectLabel = &CountLabel;
		LabelCalls() = 0;
		// The scene targets, the null texture and a cached texture are made here.
		Begin();
		Renderer->Unlock(true);
		EXPECT_EQ(LabelCalls(), 0);

		Renderer->UseDebugLayer = true;
		// The window has not changed size, so without this release Lock would keep the targets and
		// there would be little left to label.
		Renderer->ReleaseSceneBuffers();
		Begin();
		Renderer->Unlock(true);
		EXPECT_GT(LabelCalls(), 10);
		gl.ObjectLabel = real;
	}

	TEST_F(GLDevice, ProgramThatDoesNotLinkRaisesItsLabelAndLog)
	{
		// The scene's fragment stage reads what the full-screen step never writes.
		auto vertex = Renderer->CreateVertexShader("Test.Step", "shaders/PPStep.vert", {});
		auto fragment = Renderer->CreateFragmentShader("Test.Scene", "shaders/Scene.frag", {});
		try
		{
			// Each shader compiles by itself; the mismatch only shows when they are linked.
			// Reaching the line after this call means nothing was raised.
			Renderer->CreateProgram("Test.Mismatched", vertex.get(), fragment.get());
			ADD_FAILURE() << "the program linked";
		}
		catch (const std::runtime_error& e)
		{
			const std::string text = e.what();
			// Searching backwards from position 0 can match only at the start, so this tests for a
			// prefix. The length check after it makes sure the driver's own log follows the label.
			EXPECT_EQ(text.rfind("Could not link program'Test.Mismatched':", 0), 0u) << text;
			EXPECT_GT(text.size(), std::strlen("Could not link program'Test.Mismatched':"));
		}
		try
		{
			// The same file compiled above with an empty list, so the defines are what break it.
			Renderer->CreateFragmentShader("Test.Broken", "shaders/Scene.frag", { "ALPHATEST", "texel 1" });
			ADD_FAILURE() << "the shader compiled";
		}
		catch (const std::runtime_error& e)
		{
			EXPECT_EQ(std::string(e.what()).rfind("Could not compile shader 'shaders/Scene.frag':", 0), 0u) << e.what();
		}
		// Compiler and linker failures are not GL errors.
		DebugErrors().clear();
	}

	TEST_F(GLDevice, DebugLayerNamesObjectsWithTheirGroupAndMember)
	{
		// The scene framebuffer exists only after a first Lock, so a frame has to run before its
		// label can be read.
		Begin();
		Renderer->Unlock(true);
		ASSERT_NE(gl.GetObjectLabel, nullptr);
		char label[128] = {};
		GLsizei length = 0;
		gl.GetObjectLabel(GL_BUFFER, Renderer->ScenePass.VertexBuffer->name, sizeof(label), &length, label);
		EXPECT_STREQ(label, "ScenePass.VertexBuffer");
		gl.GetObjectLabel(GL_FRAMEBUFFER, Renderer->SceneBuffers.Framebuffer->name, sizeof(label), &length, label);
		EXPECT_STREQ(label, "SceneBuffers.Framebuffer");
		gl.GetObjectLabel(GL_PROGRAM, Renderer->ScenePass.ShaderProgramAlphaTest->name, sizeof(label), &length, label);
		EXPECT_STREQ(label, "ScenePass.ShaderProgramAlphaTest");
	}

	// Creation failures: logged, shut down, and raised as one message.
	class GLDeviceCreation : public ::testing::Test
	{
	protected:
		// Makes only the window, unlike DeviceTest, because each test has to set its filter or
		// lookup before a device is created.
		void SetUp() override
		{
			saved = LauncherSettings::Get().RenderDevice;
			LauncherSettings::Get().RenderDevice.Antialias = AntialiasMode::Off;
			Window = OpenGLWindow();
		}
		void TearDown() override
		{
			// Both hooks are static members and would carry over into every device made by later
			// tests.
			GLRenderDevice::ProcAddressFilter = nullptr;
			GLRenderDevice::ShaderFileLookup = &GLRenderDevice::GetShaderFile;
			Window.reset();
			LauncherSettings::Get().RenderDevice = saved;
		}

		// Creates a device and gives the text of what it raised.
		std::string CreationError()
		{
			try
			{
				// On success the device is destroyed at the end of this block, before the marker
				// text is returned, so the window is free for another try.
				GLRenderDevice device(Window.get());
			}
			catch (const std::exception& e)
			{
				return e.what();
			}
			return "<created>";
		}

		std::unique_ptr<Widget> Window;
		LauncherSettings::RenderDeviceSettings saved;
	};

	TEST_F(GLDeviceCreation, MissingCoreEntryPointFailsCreationNamingIt)
	{
		GLRenderDevice::ProcAddressFilter = [](const char* name, void* found) -> void* {
			return std::strcmp(name, "glBlitFramebuffer") == 0 ? nullptr : found;
		};
		// The log outlives a single test, so exits are compared with the count taken before
		// creation.
		const int before = CountLogLines("GLDrv: exit called");
		const std::string error = CreationError();
		EXPECT_EQ(error.rfind("Could not init GLRenderDevice", 0), 0u) << error;
		EXPECT_EQ(CountLogLines("Could not create opengl renderer: OpenGL entry point missing: glBlitFramebuffer"), 1);
		EXPECT_EQ(CountLogLines("GLDrv: exit called"), before + 1);

		// Without glGetIntegerv nothing loads at all.
		GLRenderDevice::ProcAddressFilter = [](const char* name, void* found) -> void* {
			return std::strcmp(name, "glGetIntegerv") == 0 ? nullptr : found;
		};
		EXPECT_EQ(CreationError().rfind("Could not init GLRenderDevice", 0), 0u);
		EXPECT_EQ(CountLogLines("Could not create opengl renderer: ogl_LoadFunctions failed"), 1);

		// A missing optional entry point is no failure.
		GLRenderDevice::ProcAddressFilter = [](const char* name, void* found) -> void* {
			return std::strcmp(name, "glObjectLabel") == 0 ? nullptr : found;
		};
		EXPECT_EQ(CreationError(), "<created>");
	}

	// Mesa's compiler refuses a source with no declaration at all, so the
	// empty text of a misspelt name fails at compiling here, before the link.
	TEST_F(GLDeviceCreation, MisspeltShaderFileEndsCreation)
	{
		// A name the lookup does not know gives an empty text, as a misspelt one does.
		GLRenderDevice::ShaderFileLookup = [](const std::string& name) {
			// Only this one name is swapped, for a spelling that differs in case, so the other
			// shader files still load.
			return GLRenderDevice::GetShaderFile(name == "shaders/Blur.frag" ? "shaders/blur.frag" : name);
		};
		const int before = CountLogLines("GLDrv: exit called");
		const std::string error = CreationError();
		EXPECT_EQ(error.rfind("Could not init GLRenderDevice", 0), 0u) << error;
		EXPECT_EQ(CountLogLines("GLDrv: exit called"), before + 1);
		std::string creationLine;
		for (const LogMessageLine& line : Logger::Instance().GetLines())
		{
			// Keeps the last match, as other failed creations in the same run leave lines with
			// this prefix too.
			if (line.Text.rfind("Could not create opengl renderer: ", 0) == 0)
				creationLine = line.Text;
		}
		// Compilers differ on an empty source: one may refuse it, another accept it and leave the
		// failure to the link. Either message is taken.
		const bool compileOrLink = creationLine.rfind("Could not create opengl renderer: Could not compile shader 'shaders/Blur.frag':", 0) == 0 ||
			creationLine.rfind("Could not create opengl renderer: Could not link program'BloomPass.BlurVerticalProgram':", 0) == 0;
		EXPECT_TRUE(compileOrLink) << creationLine;
	}

	TEST_F(GLDeviceCreation, FactoryBuildsTheDeviceForCodeThree)
	{
		// With no factory installed, Create must not give a GLRenderDevice. The cast gives null
		// for a null pointer as well as for another device type.
		RenderDevice::InstallFactory(RenderAPI::OpenGL, nullptr);
		std::unique_ptr<RenderDevice> fallback = RenderDevice::Create(Window.get(), RenderAPI::OpenGL);
		EXPECT_EQ(dynamic_cast<GLRenderDevice*>(fallback.get()), nullptr);
		// Lets go of the first device before a second is made on the same window.
		fallback.reset();
		InstallOpenGLRenderDevice();
		std::unique_ptr<RenderDevice> device = RenderDevice::Create(Window.get(), RenderAPI::OpenGL);
		ASSERT_NE(dynamic_cast<GLRenderDevice*>(device.get()), nullptr);
		EXPECT_EQ(device->API, RenderAPI::OpenGL);
		// The factory is global, so it is removed again for the tests that follow.
		RenderDevice::InstallFactory(RenderAPI::OpenGL, nullptr);
	}
}

namespace
{
	// glGetIntegerv with the driver's sample limits replaced.
	PFNGLGETINTEGERVPROC& RealGetIntegerv()
	{
		static PFNGLGETINTEGERVPROC real = nullptr;
		return real;
	}

	void APIENTRY OneIntegerSample(GLenum name, GLint* value)
	{
		// The driver answers first and a single limit is then overwritten, so all other queries
		// stay true.
		RealGetIntegerv()(name, value);
		if (name == GL_MAX_INTEGER_SAMPLES)
			*value = 1;
	}

	PFNGLCHECKFRAMEBUFFERSTATUSPROC& RealCheckFramebufferStatus()
	{
		static PFNGLCHECKFRAMEBUFFERSTATUSPROC real = nullptr;
		return real;
	}

	GLenum APIENTRY IncompleteFramebuffer(GLenum target)
	{
		// The driver's answer is thrown away, so every framebuffer checked while this is installed
		// counts as incomplete.
		RealCheckFramebufferStatus()(target);
		return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
	}

	class GLDeviceMSAA : public DeviceTest
	{
	protected:
		void ChangeSettings(LauncherSettings::RenderDeviceSettings& settings) override { settings.Antialias = AntialiasMode::MSAA4x; }
	};

	TEST_F(GLDeviceMSAA, SampleCountKeepsWithinTheDriversLimits)
	{
		// The real entry is saved before the swap, because the replacement calls through it. It
		// returns to the table right after Begin, whose Lock is where the sample count is settled.
		RealGetIntegerv() = gl.GetIntegerv;
		gl.GetIntegerv = &OneIntegerSample;
		Begin(vec4(1.0f, 0.0f, 0.0f, 1.0f));
		gl.GetIntegerv = RealGetIntegerv();
		// An integer target cannot take four samples here: none has more than one.
		ASSERT_TRUE(Renderer->IsLocked);
		// Four samples were asked for and the integer limit is one, so the smaller wins for all
		// the scene targets.
		EXPECT_EQ(Renderer->SceneBuffers.Samples, 1);
		Renderer->Unlock(true);
		EXPECT_EQ(Red(At(Pixels(), 3, 3)), 255);
	}

	TEST_F(GLDevice, IncompleteTargetsAreLoggedAndTheFrameDoesNotBeginUntilTheyCanBeMade)
	{
		RealCheckFramebufferStatus() = gl.CheckFramebufferStatus;
		gl.CheckFramebufferStatus = &IncompleteFramebuffer;
		// The failed Lock does not throw; it logs and leaves the device unlocked. Begin still sets
		// the scene frame after it, and the Unlock below must then do nothing.
		Begin();
		gl.CheckFramebufferStatus = RealCheckFramebufferStatus();
		EXPECT_FALSE(Renderer->IsLocked);
		EXPECT_GE(CountLogLines("Could not resize scene buffers: Creating SceneBuffers.Framebuffer failed"), 1);
		EXPECT_NO_THROW(Renderer->Unlock(true));
		// The next Lock makes what is missing.
		Begin(vec4(0.0f, 0.0f, 1.0f, 1.0f));
		EXPECT_TRUE(Renderer->IsLocked);
		Renderer->Unlock(true);
		EXPECT_EQ(Blue(At(Pixels(), 3, 3)), 255);
	}

	TEST_F(GLDevice, SamplersAreRemadeWhenTheLodBiasChangedAtAPresentedFrame)
	{
		ASSERT_NE(gl.GetSamplerParameterfv, nullptr);
		// Looks the sampler up on each call, because a remake replaces the object and an earlier
		// name would no longer be the one in use.
		auto bias = [&](int index) {
			GLfloat value = 0.0f;
			gl.GetSamplerParameterfv(Renderer->ScenePass.Samplers[index]->name, GL_TEXTURE_LOD_BIAS, &value);
			return value;
		};
		EXPECT_FLOAT_EQ(bias(0), -0.5f);
		// For the samplers read here, the index divided by four is added to the base bias: 5 gives
		// -0.5 + 1 = 0.5, and later 12 gives 0.25 + 3 = 3.25. Sampler 8 has the matching lowest
		// level, 2.
		EXPECT_FLOAT_EQ(bias(4 + 1), 0.5f);
		GLfloat minLod = -1.0f;
		gl.GetSamplerParameterfv(Renderer->ScenePass.Samplers[8]->name, GL_TEXTURE_MIN_LOD, &minLod);
		EXPECT_FLOAT_EQ(minLod, 2.0f);
		GLint wrap = 0;
		gl.GetSamplerParameteriv(Renderer->ScenePass.Samplers[2]->name, GL_TEXTURE_WRAP_S, &wrap);
		EXPECT_EQ(wrap, GL_MIRROR_CLAMP_TO_EDGE);

		Renderer->LODBias = 0.25f;
		Begin();
		// A frame that is not presented leaves the samplers alone, so the old bias is still read;
		// the presented frame after it applies the new one.
		Renderer->Unlock(false);
		EXPECT_FLOAT_EQ(bias(0), -0.5f);
		Begin();
		Renderer->Unlock(true);
		EXPECT_FLOAT_EQ(bias(0), 0.25f);
		EXPECT_FLOAT_EQ(bias(12), 3.25f);
	}
}
