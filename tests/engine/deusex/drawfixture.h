#pragma once

// The window fixture with a renderer over a recording device, a viewport of
// a given size, and the Engine's one graphics context, installed as the
// render and window hosts: what the windows draw is the device's log.
#include "deusex/graphicscontext.h"
#include "deusex/windowdrawingpass.h"
#include "package/gamenatives.h"
#include "render/renderclasses.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"

#include "recordingrenderdevice.h"
#include "windowfixture.h"

#include <memory>
#include <vector>

namespace dxtest
{
	struct DrawHosts : RenderHost, WindowHost
	{
		RenderSubsystem* renderer = nullptr;
		UObject* root = nullptr;
		UObject* gc = nullptr;
		UCanvas* canvas = nullptr;
		int32_t width = 800;
		int32_t height = 600;
		bool debug = false;

		RenderSubsystem* Renderer() override { return renderer; }
		int32_t ViewportWidth() override { return width; }
		int32_t ViewportHeight() override { return height; }
		UObject* RootWindow() override { return root; }
		UCanvas* Canvas() override { return canvas; }
		UProperty* FloatRefProperty() override { return nullptr; }
		UObject* GraphicsContext() override { return gc; }
		bool WindowDebug() override { return debug; }
	};

	class DrawFixture : public WindowFixture
	{
	protected:
		// The managers run the Deus Ex registrars.
		static void SetUpTestSuite()
		{
			WindowFixture::SetUpTestSuite();
			InstallGameNatives();
		}

		static void TearDownTestSuite() { InstallGameNativeRegistrars(nullptr); }

		void SetUp() override
		{
			WindowFixture::SetUp();
			if (HasFatalFailure())
				return;
			renderer = std::make_unique<RenderSubsystem>(&device);
			hosts.renderer = renderer.get();
			hosts.root = root;
			gc = UObject::Cast<UGC>(manager->GetPackage(NameString("Transient"))->NewObject(NameString("gc"), classes.at("GC"), ObjectFlags(0x4000), true));
			hosts.gc = gc;
			RenderHost::Install(&hosts);
			InstallWindowHost(&hosts);
		}

		void TearDown() override
		{
			RenderHost::Install(nullptr);
			InstallWindowHost(nullptr);
			WindowFixture::TearDown();
		}

		// A window placed at (x, y) of its parent with that size.
		UWindow* Placed(UWindow* parent, const std::string& label, float x, float y, float width, float height)
		{
			UWindow* window = Child(parent, label);
			window->AlignOffsetX = x;
			window->AlignOffsetY = y;
			window->Width() = width;
			window->Height() = height;
			return window;
		}

		// The logged calls of that name.
		std::vector<qetest::RecordedRenderCall> Calls(const char* name) const
		{
			std::vector<qetest::RecordedRenderCall> calls;
			for (const qetest::RecordedRenderCall& call : device.Log)
			{
				if (call.Name == name)
					calls.push_back(call);
			}
			return calls;
		}

		qetest::RecordingRenderDevice device;
		std::unique_ptr<RenderSubsystem> renderer;
		DrawHosts hosts;
		UGC* gc = nullptr;
	};
}
