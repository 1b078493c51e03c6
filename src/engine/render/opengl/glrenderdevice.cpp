/*
 * Brings the OpenGL device up and down and brackets each frame. Initialize makes the context
 * current, loads the entry points, then builds the passes and the texture and upload managers; a
 * failure there undoes the work and makes the constructor raise an error. Lock sizes, binds and
 * clears the off-screen targets and maps the scene buffers. Unlock submits what was batched since,
 * optionally presents and swaps, and rewinds the write positions. IsLocked ties the two together:
 * while it is false, Unlock returns at once and batches are discarded instead of drawn.
 */
#include "render/opengl/glrenderdevice.h"

#include "core/errors.h"
#include "core/logger.h"
#include "render/opengl/gltextures.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/widget.h"

#include <algorithm>
#include <stdexcept>

std::function<void*(const char* name, void* found)> GLRenderDevice::ProcAddressFilter;

GLRenderDevice::GLRenderDevice(Widget* window)
{
	Window = window;
	API = RenderAPI::OpenGL;
	if (!Initialize(window ? window->GetPixelWidth() : 0, window ? window->GetPixelHeight() : 0, false))
		ThrowError("Could not init GLRenderDevice");
}

GLRenderDevice::~GLRenderDevice()
{
	Shutdown();
}

// Goes through the top-level widget, so Window may be a child. A null result is tolerated by the
// swap helpers, which then do nothing, but makes Initialize fail.
DisplayWindow* GLRenderDevice::GetWindowDisplay() const
{
	Widget* top = Window ? Window->Window() : nullptr;
	return top ? top->GetDisplayWindow() : nullptr;
}

bool GLRenderDevice::SetWindowSwapInterval(int interval)
{
	DisplayWindow* display = GetWindowDisplay();
	return display ? display->SetSwapInterval(interval) : false;
}

void GLRenderDevice::SwapWindowBuffers()
{
	if (DisplayWindow* display = GetWindowDisplay())
		display->SwapBuffers();
}

bool GLRenderDevice::Initialize(int width, int height, bool fullscreen)
{
	UseHdr = Hdr;
	try
	{
		DisplayWindow* display = GetWindowDisplay();
		if (!display)
			throw std::runtime_error("The render device has no window");
		// The context has to be current before the lookups below and before any GL object is
		// created.
		display->CreateOpenGLContext();
		display->MakeCurrentOpenGL();

		auto lookup = [display](const char* name) {
			void* found = display->GetOpenGLProcAddress(name);
			return ProcAddressFilter ? ProcAddressFilter(name, found) : found;
		};
		if (ogl_LoadFunctions(lookup) == 0)
			throw std::runtime_error("ogl_LoadFunctions failed");
		// A core entry point the context lacks fails here rather than as a
		// call through null later.
		const std::string missing = FindMissingGLEntryPoint();
		if (!missing.empty())
			throw std::runtime_error("OpenGL entry point missing: " + missing);
		// The device in use, as the Vulkan device names its own.
		auto text = [](GLenum name) {
			const GLubyte* value = gl.GetString ? gl.GetString(name) : nullptr;
			return value ? std::string(reinterpret_cast<const char*>(value)) : std::string("unknown");
		};
		LogMessage("OpenGL device: " + text(GL_RENDERER));
		LogMessage("OpenGL vendor: " + text(GL_VENDOR));
		LogMessage("OpenGL version: " + text(GL_VERSION));

		CreateScenePass();
		CreatePresentPass();
		CreateBloomPass();

		Textures = std::make_unique<GLTextureManager>(this);
		Uploads = std::make_unique<GLUploadManager>(this);
	}
	catch (const std::exception& e)
	{
		LogMessage(std::string("Could not create opengl renderer: ") + e.what());
		// The destructor does not run for a constructor that throws, so whatever was built before
		// the failure is released here.
		Shutdown();
		return false;
	}

	CurrentWidth = width;
	CurrentHeight = height;
	CurrentFullscreen = fullscreen;
	Flush(true);
	return true;
}

void GLRenderDevice::Shutdown()
{
	LogMessage("GLDrv: exit called");
	// Everything below needs the table; a load that failed half-way leaves
	// nothing that would call through it.
	if (gl.GetError)
	{
		// Unmapping needs the buffer names, so it comes before ScenePass is reset.
		if (ScenePass.VertexBuffer || ScenePass.IndexBuffer)
			UnmapBuffers();
	}
	SceneVertices = nullptr;
	SceneIndexes = nullptr;
	Uploads.reset();
	Textures.reset();
	NullTexture = nullptr;
	// Batches hold raw pointers to cached textures and to pipelines inside ScenePass, so they are
	// dropped along with them.
	Batch = GLDrawBatch();
	Batches.clear();
	PresentPass = PresentPassObjects();
	BloomPass = BloomPassObjects();
	ReleaseSamplers();
	ScenePass = ScenePassObjects();
	ReleaseSceneBuffers();
	IsLocked = false;
}

std::shared_ptr<GLBuffer> GLRenderDevice::CreateBuffer(GLenum target, GLenum usage, const void* data, GLsizeiptr size, const char* label)
{
	auto buffer = std::make_shared<GLBuffer>();
	gl.BindBuffer(target, buffer->name);
	SetObjectLabel(GL_BUFFER, buffer->name, label);
	gl.BufferData(target, size, data, usage);
	buffer->size = size;
	buffer->usage = usage;
	// GetError also reports an error left pending by an earlier call, so a failure here need not
	// come from this buffer.
	if (gl.GetError() != GL_NO_ERROR)
		throw std::runtime_error(std::string("CreateBuffer failed for ") + label);
	return buffer;
}

void GLRenderDevice::SetObjectLabel(GLenum kind, GLuint name, const std::string& label)
{
	if (!UseDebugLayer || !gl.ObjectLabel)
		return;
	GLint maxLength = 0;
	gl.GetIntegerv(GL_MAX_LABEL_LENGTH, &maxLength);
	// The GL limit counts the terminator: with a limit of 256, a label of 300 characters is cut to
	// 255.
	const size_t length = std::min(label.size(), static_cast<size_t>(std::max(maxLength - 1, 0)));
	gl.ObjectLabel(kind, name, static_cast<GLsizei>(length), label.data());
}

void GLRenderDevice::Flush(bool allowPrecache)
{
	// Pending batches point at cached textures, so they are drawn or discarded before the texture
	// manager flushes.
	DrawBatches(false);
	if (Textures)
		Textures->Flush();
	if (allowPrecache && UsePrecache)
		PrecacheRequested = true;
}

int GLRenderDevice::GetSettingsMultisample() const
{
	switch (Antialias)
	{
	case 1: return 2;
	case 2: return 4;
	default: return 1;
	}
}

// Both early returns leave IsLocked false and the buffers unmapped, so the frame's draws get no
// vertex space and the matching Unlock does nothing.
void GLRenderDevice::Lock(vec4 flashScale, vec4 flashFog, vec4 screenClear, uint8_t* hitData, int* hitSize)
{
	const int width = Window ? Window->GetPixelWidth() : 0;
	const int height = Window ? Window->GetPixelHeight() : 0;
	if (width != CurrentWidth || height != CurrentHeight)
	{
		CurrentWidth = width;
		CurrentHeight = height;
		Flush(true);
	}

	// Fetched again each frame, after the possible flush above, so that no pointer from before a
	// flush is used.
	NullTexture = Textures->GetTexture(nullptr, false);

	// A window of zero size keeps the scene buffers it had, and the frame is drawn at their size.
	if (width != 0 && height != 0)
	{
		try
		{
			ResizeSceneBuffers(width, height, GetSettingsMultisample());
		}
		catch (const std::exception& e)
		{
			LogMessage(std::string("Could not resize scene buffers: ") + e.what());
			return;
		}
	}
	if (!SceneBuffers.Framebuffer)
		return;

	HitData = hitData;
	HitSize = hitSize;
	FlashScale = flashScale;
	FlashFog = flashFog;

	gl.BindFramebuffer(GL_FRAMEBUFFER, SceneBuffers.Framebuffer->name);
	const GLenum drawBuffers[2] = { GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1 };
	gl.DrawBuffers(2, drawBuffers);
	Viewport = GLViewport();
	Viewport.Width = static_cast<float>(SceneBuffers.Width);
	Viewport.Height = static_cast<float>(SceneBuffers.Height);
	SetViewport(Viewport);
	gl.Disable(GL_BLEND);
	// Clears obey the colour and depth masks. The last pipeline drawn may have left them closed,
	// which would keep old contents in the targets.
	gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	gl.DepthMask(GL_TRUE);
	gl.Enable(GL_DEPTH_TEST);
	// The hit target is an integer image: each attachment is cleared on its own.
	const GLfloat clearColor[4] = { screenClear.x, screenClear.y, screenClear.z, screenClear.w };
	const GLuint clearHit[4] = { 0, 0, 0, 0 };
	const GLfloat clearDepth = 1.0f;
	gl.ClearBufferfv(GL_COLOR, 0, clearColor);
	gl.ClearBufferuiv(GL_COLOR, 1, clearHit);
	gl.ClearBufferfv(GL_DEPTH, 0, &clearDepth);

	gl.BindVertexArray(ScenePass.InputLayout->name);
	gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ScenePass.IndexBuffer->name);
	gl.BindBufferBase(GL_UNIFORM_BUFFER, 0, ScenePass.ConstantBuffer->name);

	MapBuffers(true);

	SceneConstants.HitIndex = 0;
	ForceHit = -1;
	IsLocked = true;

	if (gl.GetError() != GL_NO_ERROR)
		throw std::runtime_error("Lock failed");
}

void GLRenderDevice::Unlock(bool blit)
{
	if (!IsLocked)
		return;

	// DrawBatches maps the buffers again once it has drawn, hence the separate unmap after it.
	DrawBatches(false);
	UnmapBuffers();
	if (gl.GetError() != GL_NO_ERROR)
		throw std::runtime_error("Drawing failed");

	// The next Lock rewinds the positions but not the batch start. A start left at 300 with the
	// position at 0 would be queued by FinishBatch as a range from 300 to 0.
	Batch.SceneIndexStart = 0;
	SceneVertexPos = 0;
	SceneIndexPos = 0;

	if (blit)
	{
		PresentFrame();
		if (UseVSync)
		{
			// An interval of -1 asks for adaptive sync, where a late frame is shown at once; if it
			// is refused, plain sync is used.
			if (!SetWindowSwapInterval(-1))
				SetWindowSwapInterval(1);
		}
		else
		{
			SetWindowSwapInterval(0);
		}
		SwapWindowBuffers();

		// With these cleared, the first pipeline and textures of the next frame count as a change
		// and are set afresh.
		Batch.Pipeline = nullptr;
		Batch.Tex = nullptr;
		Batch.Lightmap = nullptr;
		Batch.Detailtex = nullptr;
		Batch.Macrotex = nullptr;
		Batch.SceneIndexStart = 0;
		// The bias is stored in the sampler objects, so a changed setting needs new ones. No batch
		// is pending here that could still use the old set.
		if (ScenePass.SamplersLODBias != LODBias)
		{
			ReleaseSamplers();
			CreateSamplers();
		}
	}

	// No caller asks for the hit result; the hit pointers are only forgotten.
	gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
	gl.DrawBuffer(GL_BACK);
	gl.ReadBuffer(GL_BACK);
	HitQueryStack.clear();
	HitQueries.clear();
	HitBuffer.clear();
	HitData = nullptr;
	HitSize = nullptr;
	IsLocked = false;

	if (gl.GetError() != GL_NO_ERROR)
		throw std::runtime_error("Unlock failed");
}
