/*
 * Turns the rendered scene into the image on screen or in a caller's pixel buffer. PresentFrame
 * resolves the scene's colour into PPImage 0, lets RunBloomPass add its glow there, and has
 * DrawPresentImage draw the result to the back buffer with the shader variant for the current
 * settings. ReadPixels copies from PPImage 0, or from PPImage 1 after a gamma-corrected redraw.
 * The passes share one quad, its layout and the uniform binding 0, so each sets up its own state
 * before drawing. CreatePresentPass must run before CreateBloomPass, and the scene buffers must
 * exist before anything is drawn.
 */
#include "render/opengl/glrenderdevice.h"

#include "widgets/core/widget.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace
{
	// Holds each rank from 0 to 63 once; CreatePresentPass scales the ranks to thresholds between
	// 0 and 1.
	const int DitherMatrix[8][8] = {
		{ 0, 16, 8, 24, 1, 17, 9, 25 },
		{ 48, 32, 56, 40, 49, 33, 57, 41 },
		{ 4, 20, 12, 28, 5, 21, 13, 29 },
		{ 52, 36, 60, 44, 53, 37, 61, 45 },
		{ 2, 18, 10, 26, 3, 19, 11, 27 },
		{ 50, 34, 58, 42, 51, 35, 59, 43 },
		{ 6, 22, 14, 30, 7, 23, 15, 31 },
		{ 54, 38, 62, 46, 55, 39, 63, 47 },
	};
}

// Writes the centre weight first, then the two mirrored weights of each distance side by side.
// With count 7, index 0 is the centre, 1 and 2 are distance 1, 3 and 4 distance 2, 5 and 6
// distance 3. For an odd count the weights sum to 1, so the blur keeps the brightness. The count
// must be at least 1, weights must hold that many floats, and theta must be above zero.
void GLRenderDevice::ComputeBlurSamples(int count, float theta, float* weights)
{
	auto gauss = [theta](float n) {
		// The factor in front of the exponential is the same for every weight and cancels in the
		// final division; only the exponent shapes the curve.
		return static_cast<float>(std::exp(-(n * n) / (2.0 * theta * theta)) / std::sqrt(2.0 * 3.14159265358979323846 * theta));
	};
	weights[0] = gauss(0.0f);
	float total = weights[0];
	for (int i = 1; i <= count / 2; i++)
	{
		const float g = gauss(static_cast<float>(i));
		weights[2 * i - 1] = g;
		// Keeps an even count inside the array: with count 4, i = 2 writes index 3 and skips index
		// 4.
		if (2 * i < count)
			weights[2 * i] = g;
		total += 2.0f * g;
	}
	for (int j = 0; j < count; j++)
		weights[j] /= total;
}

// Decodes the variant number that GetPresentVariant builds, so the two must change together. Bit 0
// is HDR, bit 1 the gamma mode, and bits 2 and 3 the colour correction, where 0 means none.
// Variant 9 gives HDR_MODE, GAMMA_MODE_D3D9 and COLOR_CORRECT_MODE1.
std::vector<std::string> GLRenderDevice::GetPresentDefines(int variant)
{
	std::vector<std::string> defines;
	if (variant & 1)
		defines.push_back("HDR_MODE");
	defines.push_back((variant & 2) ? "GAMMA_MODE_XOPENGL" : "GAMMA_MODE_D3D9");
	switch ((variant >> 2) & 3)
	{
	case 1: defines.push_back("COLOR_CORRECT_MODE0"); break;
	case 2: defines.push_back("COLOR_CORRECT_MODE1"); break;
	case 3: defines.push_back("COLOR_CORRECT_MODE2"); break;
	default: break;
	}
	return defines;
}

int GLRenderDevice::GetPresentVariant(bool hdr, int gammaMode, int colorCorrectMode, const PresentConstants& constants)
{
	int variant = 0;
	if (hdr)
		variant |= 1;
	if (gammaMode == 1)
		variant |= 2;
	// Neutral settings leave the upper bits at 0 and so pick a shader without colour correction.
	// Otherwise the clamped mode is shifted to 1 to 3: mode 1 with HDR and gamma mode 0 gives 1 +
	// 4 * 2 = 9. The highest result is 3 + 12 = 15, which keeps the index inside the 16 programs.
	if (constants.Brightness != 0.0f || constants.Contrast != 1.0f || constants.Saturation != 1.0f)
		variant += 4 * (std::min(std::max(colorCorrectMode, 0), 2) + 1);
	return variant;
}

// Halves the size once per level, rounding up so that a positive size never falls to 0. For
// 1920x1080 the levels are 960x540, 480x270, 240x135 and 120x68.
std::array<std::pair<int, int>, 4> GLRenderDevice::GetBlurLevelSizes(int width, int height)
{
	std::array<std::pair<int, int>, 4> sizes;
	int w = width;
	int h = height;
	for (auto& size : sizes)
	{
		w = (w + 1) / 2;
		h = (h + 1) / 2;
		size = { w, h };
	}
	return sizes;
}

void GLRenderDevice::CreatePresentPass()
{
	// Two triangles that together cover the whole of clip space; every full-screen draw here uses
	// these six vertices.
	static const float positions[12] = { -1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 1.0f };
	PresentPass.PPStepVertexBuffer = CreateBuffer(GL_ARRAY_BUFFER, GL_STATIC_DRAW, positions, sizeof(positions), "PresentPass.PPStepVertexBuffer");
	// Only the storage is made here; DrawPresentImage uploads the constants before each draw.
	PresentPass.PresentConstantBuffer = CreateBuffer(GL_UNIFORM_BUFFER, GL_STREAM_DRAW, nullptr, sizeof(PresentConstants), "PresentPass.PresentConstantBuffer");

	PresentPass.PPStepLayout = std::make_shared<GLInputLayout>();
	gl.BindVertexArray(PresentPass.PPStepLayout->name);
	SetObjectLabel(GL_VERTEX_ARRAY, PresentPass.PPStepLayout->name, "PresentPass.PPStepLayout");
	gl.BindBuffer(GL_ARRAY_BUFFER, PresentPass.PPStepVertexBuffer->name);
	gl.EnableVertexAttribArray(0);
	// This call records the currently bound array buffer in the vertex array, so the buffer must
	// be bound before it and may be unbound afterwards.
	gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
	gl.BindVertexArray(0);
	gl.BindBuffer(GL_ARRAY_BUFFER, 0);

	PresentPass.PPStep = CreateVertexShader("PresentPass.PPStep", "shaders/PPStep.vert", {});
	// Every variant is compiled up front, so a change of settings only selects another index and a
	// broken variant shows at creation.
	for (int i = 0; i < 16; i++)
	{
		PresentPass.Present[i] = CreateFragmentShader("PresentPass.Present", "shaders/Present.frag", GetPresentDefines(i));
		PresentPass.PresentProgram[i] = CreateProgram("PresentPass.PresentProgram", PresentPass.PPStep.get(), PresentPass.Present[i].get());
	}

	float dither[64];
	for (int y = 0; y < 8; y++)
	{
		// The half step centres each threshold in its 64th: rank 0 becomes 0.0078 and rank 63
		// becomes 0.992, so neither 0 nor 1 occurs.
		for (int x = 0; x < 8; x++)
			dither[y * 8 + x] = (static_cast<float>(DitherMatrix[y][x]) + 0.5f) / 64.0f;
	}
	PresentPass.DitherTexture = std::make_shared<GLTexture>();
	gl.ActiveTexture(GL_TEXTURE0);
	gl.BindTexture(GL_TEXTURE_2D, PresentPass.DitherTexture->name);
	SetObjectLabel(GL_TEXTURE, PresentPass.DitherTexture->name, "PresentPass.DitherTexture");
	gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
	gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R32F, 8, 8, 0, GL_RED, GL_FLOAT, dither);
	// Only level 0 is uploaded. Without this cap the texture would be incomplete under a
	// mipmapping filter, which is the default for a new texture.
	gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
	// GL keeps an error until it is read, so this can also report a failure of an earlier call.
	if (gl.GetError() != GL_NO_ERROR)
		throw std::runtime_error("CreateTexture2D(DitherTexture) failed");

	// The passes sample their images with clamping and the 8x8 pattern with
	// repetition, whatever the scene left bound.
	PresentPass.ImageSampler = std::make_shared<GLSampler>();
	SetObjectLabel(GL_SAMPLER, PresentPass.ImageSampler->name, "PresentPass.ImageSampler");
	gl.SamplerParameteri(PresentPass.ImageSampler->name, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	gl.SamplerParameteri(PresentPass.ImageSampler->name, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	gl.SamplerParameteri(PresentPass.ImageSampler->name, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	gl.SamplerParameteri(PresentPass.ImageSampler->name, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	PresentPass.DitherSampler = std::make_shared<GLSampler>();
	SetObjectLabel(GL_SAMPLER, PresentPass.DitherSampler->name, "PresentPass.DitherSampler");
	// Linear filtering would mix neighbouring thresholds and flatten the pattern.
	gl.SamplerParameteri(PresentPass.DitherSampler->name, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	gl.SamplerParameteri(PresentPass.DitherSampler->name, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	gl.SamplerParameteri(PresentPass.DitherSampler->name, GL_TEXTURE_WRAP_S, GL_REPEAT);
	gl.SamplerParameteri(PresentPass.DitherSampler->name, GL_TEXTURE_WRAP_T, GL_REPEAT);
	if (gl.GetError() != GL_NO_ERROR)
		throw std::runtime_error("Could not create sampler");

	// A full-screen pass replaces what its target holds: no blending, no depth test or write, and
	// no culling, so the winding of the quad does not matter. RunBloomPass uses the same three
	// states.
	PresentPass.BlendState = GLBlendState();
	PresentPass.BlendState.RenderTarget[0].ColorWrite = true;
	PresentPass.BlendState.RenderTarget[0].BlendEnable = false;
	PresentPass.DepthStencilState = GLDepthStencilState();
	PresentPass.DepthStencilState.DepthTestEnable = false;
	PresentPass.DepthStencilState.DepthFunc = GL_ALWAYS;
	PresentPass.DepthStencilState.DepthWriteEnable = false;
	PresentPass.RasterizerState = GLRasterizerState();
}

void GLRenderDevice::CreateBloomPass()
{
	// The bloom programs share the present pass's vertex shader, which must therefore exist
	// already.
	GLVertexShader* step = PresentPass.PPStep.get();
	BloomPass.Extract = CreateFragmentShader("BloomPass.Extract", "shaders/BloomExtract.frag", {});
	BloomPass.ExtractProgram = CreateProgram("BloomPass.ExtractProgram", step, BloomPass.Extract.get());
	BloomPass.Combine = CreateFragmentShader("BloomPass.Combine", "shaders/BloomCombine.frag", {});
	BloomPass.CombineProgram = CreateProgram("BloomPass.CombineProgram", step, BloomPass.Combine.get());
	// The two blur directions come from one source file; the define selects the direction.
	BloomPass.BlurVertical = CreateFragmentShader("BloomPass.BlurVertical", "shaders/Blur.frag", { "BLUR_VERTICAL" });
	BloomPass.BlurVerticalProgram = CreateProgram("BloomPass.BlurVerticalProgram", step, BloomPass.BlurVertical.get());
	BloomPass.BlurHorizontal = CreateFragmentShader("BloomPass.BlurHorizontal", "shaders/Blur.frag", { "BLUR_HORIZONTAL" });
	BloomPass.BlurHorizontalProgram = CreateProgram("BloomPass.BlurHorizontalProgram", step, BloomPass.BlurHorizontal.get());
	BloomPass.ConstantBuffer = CreateBuffer(GL_UNIFORM_BUFFER, GL_STREAM_DRAW, nullptr, sizeof(GLBloomPushConstants), "BloomPass.ConstantBuffer");

	// One times source plus one times destination adds the glow to the scene image. Only the last
	// step of RunBloomPass uses this state.
	BloomPass.AdditiveBlendState = GLBlendState();
	GLRenderTargetBlend& target = BloomPass.AdditiveBlendState.RenderTarget[0];
	target.ColorWrite = true;
	target.BlendEnable = true;
	target.ColorOp = GL_FUNC_ADD;
	target.AlphaOp = GL_FUNC_ADD;
	target.SrcColor = GL_ONE;
	target.SrcAlpha = GL_ONE;
	target.DestColor = GL_ONE;
	target.DestAlpha = GL_ONE;
}

// Assigning an empty record drops the shared pointers, and a wrapper whose last pointer goes
// deletes its GL object, so the context must be current. The size and sample count are carried
// over.
void GLRenderDevice::ReleaseSceneBuffers()
{
	const int width = SceneBuffers.Width;
	const int height = SceneBuffers.Height;
	const int samples = SceneBuffers.Samples;
	SceneBuffers = SceneBufferObjects();
	SceneBuffers.Width = width;
	SceneBuffers.Height = height;
	SceneBuffers.Samples = samples;
}

void GLRenderDevice::ResizeSceneBuffers(int width, int height, int samples)
{
	samples = std::max(samples, 1);
	// The size alone is not enough for the early return: after ReleaseSceneBuffers it still
	// matches while the pointers are null, and the targets must be built again.
	if (width == SceneBuffers.Width && height == SceneBuffers.Height && samples == SceneBuffers.Samples && SceneBuffers.ColorBuffer && SceneBuffers.HitBuffer &&
		SceneBuffers.PPHitBuffer && SceneBuffers.StagingHitBuffer && SceneBuffers.DepthBuffer && SceneBuffers.PPImage[0] && SceneBuffers.PPImage[1] && SceneBuffers.Framebuffer)
		return;
	// The old targets go before the new ones are made, so the two sets need not fit in memory
	// together.
	ReleaseSceneBuffers();
	SceneBuffers.Width = width;
	SceneBuffers.Height = height;
	SceneBuffers.Samples = samples;
	ResizeSceneBuffersInner(width, height, samples);
}

void GLRenderDevice::ResizeSceneBuffersInner(int width, int height, int samples)
{
	// The driver's limits for colour, depth and integer images bound the
	// sample count; more than they allow would make no target at all.
	int samplesUsed = samples;
	if (samplesUsed > 1)
	{
		GLint maxColor = 1, maxDepth = 1, maxInteger = 1;
		gl.GetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &maxColor);
		gl.GetIntegerv(GL_MAX_DEPTH_TEXTURE_SAMPLES, &maxDepth);
		gl.GetIntegerv(GL_MAX_INTEGER_SAMPLES, &maxInteger);
		// The colour, hit and depth images share one framebuffer and need equal sample counts, so
		// the smallest limit wins. A request of 8 with limits 8, 8 and 4 gives 4.
		samplesUsed = std::max(1, std::min({ samplesUsed, static_cast<int>(maxColor), static_cast<int>(maxDepth), static_cast<int>(maxInteger) }));
	}
	const bool multisample = samplesUsed > 1;

	// Makes one image, multisampled only when both the caller allows it and the count is above 1.
	// The post-processing and staging images pass false, since they are read as ordinary 2D
	// textures or hold resolved data.
	auto makeTexture = [&](const char* label, bool allowMultisample, GLenum internalFormat, GLenum format, GLenum type, int w, int h, const std::string& error) {
		auto texture = std::make_shared<GLTexture>();
		if (allowMultisample && multisample)
		{
			gl.BindTexture(GL_TEXTURE_2D_MULTISAMPLE, texture->name);
			SetObjectLabel(GL_TEXTURE, texture->name, label);
			gl.TexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samplesUsed, internalFormat, w, h, GL_TRUE);
			gl.BindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
			if (gl.GetError() != GL_NO_ERROR)
				throw std::runtime_error("glTexStorage2DMultisample(" + error + ") failed");
		}
		else
		{
			gl.ActiveTexture(GL_TEXTURE0);
			gl.BindTexture(GL_TEXTURE_2D, texture->name);
			SetObjectLabel(GL_TEXTURE, texture->name, label);
			// No pixels are passed, so the contents start undefined. GL still checks the format
			// against the internal format, which is why the R32UI images come with GL_RED_INTEGER.
			gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), w, h, 0, format, type, nullptr);
			gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
			gl.BindTexture(GL_TEXTURE_2D, 0);
			if (gl.GetError() != GL_NO_ERROR)
				throw std::runtime_error("glTexImage2D(" + error + ") failed");
		}
		return texture;
	};

	auto makeFramebuffer = [&](const char* label, std::initializer_list<std::pair<GLenum, GLTexture*>> attachments, bool multisampled, const char* error) {
		auto framebuffer = std::make_shared<GLFramebuffer>();
		gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer->name);
		SetObjectLabel(GL_FRAMEBUFFER, framebuffer->name, label);
		const GLenum target = multisampled ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
		for (const auto& attachment : attachments)
			gl.FramebufferTexture2D(GL_FRAMEBUFFER, attachment.first, target, attachment.second->name, 0);
		// The status must be read while this framebuffer is bound; after the unbind the query
		// would answer for the default one.
		const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
		gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
		if (gl.GetError() != GL_NO_ERROR || status != GL_FRAMEBUFFER_COMPLETE)
			throw std::runtime_error(std::string("Creating ") + error + " failed");
		return framebuffer;
	};

	SceneBufferObjects& sb = SceneBuffers;
	sb.ColorBuffer = makeTexture("SceneBuffers.ColorBuffer", true, GL_RGBA16F, GL_RGBA, GL_FLOAT, width, height, "SceneBuffers.ColorBuffer");
	sb.HitBuffer = makeTexture("SceneBuffers.HitBuffer", true, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, width, height, "SceneBuffers.HitBuffer");
	sb.PPHitBuffer = makeTexture("SceneBuffers.PPHitBuffer", false, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, width, height, "SceneBuffers.PPHitBuffer");
	sb.StagingHitBuffer = makeTexture("SceneBuffers.StagingHitBuffer", false, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, width, height, "SceneBuffers.StagingHitBuffer");
	sb.DepthBuffer = makeTexture("SceneBuffers.DepthBuffer", true, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, width, height, "SceneBuffers.DepthBuffer");
	for (int i = 0; i < 2; i++)
		sb.PPImage[i] = makeTexture("SceneBuffers.PPImage", false, GL_RGBA16F, GL_RGBA, GL_FLOAT, width, height, "SceneBuffers.PPImage");

	// The attachment order matters: colour is 0, which PresentFrame resolves, and the hit values
	// are 1. ReadPixels enables both again when it returns to the scene.
	sb.Framebuffer = makeFramebuffer("SceneBuffers.Framebuffer",
		{ { GL_COLOR_ATTACHMENT0, sb.ColorBuffer.get() }, { GL_COLOR_ATTACHMENT1, sb.HitBuffer.get() }, { GL_DEPTH_ATTACHMENT, sb.DepthBuffer.get() } },
		multisample, "SceneBuffers.Framebuffer");
	sb.HitFramebuffer = makeFramebuffer("SceneBuffers.HitFramebuffer", { { GL_COLOR_ATTACHMENT0, sb.HitBuffer.get() } }, multisample, "SceneBuffers.HitFramebuffer");
	sb.PPHitFramebuffer = makeFramebuffer("SceneBuffers.PPHitFramebuffer", { { GL_COLOR_ATTACHMENT0, sb.PPHitBuffer.get() } }, false, "SceneBuffers.PPHitFramebuffer");
	for (int i = 0; i < 2; i++)
		sb.PPFramebuffer[i] = makeFramebuffer("SceneBuffers.PPFramebuffer", { { GL_COLOR_ATTACHMENT0, sb.PPImage[i].get() } }, false, "SceneBuffers.PPFramebuffer");

	const auto sizes = GetBlurLevelSizes(width, height);
	// Each level has two images of equal size because a blur cannot read the image it writes;
	// RunBloomPass alternates between them.
	for (int k = 0; k < 4; k++)
	{
		BlurLevel& level = sb.BlurLevels[k];
		level.Width = sizes[k].first;
		level.Height = sizes[k].second;
		level.VTexture = makeTexture("SceneBuffers.BlurLevels.VTexture", false, GL_RGBA16F, GL_RGBA, GL_FLOAT, level.Width, level.Height, "SceneBuffers.BlurLevels.VTexture");
		level.HTexture = makeTexture("SceneBuffers.BlurLevels.HTexture", false, GL_RGBA16F, GL_RGBA, GL_FLOAT, level.Width, level.Height, "SceneBuffers.BlurLevels.HTexture");
		level.VFramebuffer = makeFramebuffer("SceneBuffers.BlurLevels.VFramebuffer", { { GL_COLOR_ATTACHMENT0, level.VTexture.get() } }, false, "SceneBuffers.BlurLevels.VFramebuffer");
		level.HFramebuffer = makeFramebuffer("SceneBuffers.BlurLevels.HFramebuffer", { { GL_COLOR_ATTACHMENT0, level.HTexture.get() } }, false, "SceneBuffers.BlurLevels.HFramebuffer");
	}
	// The sample count the targets really have.
	sb.Samples = samplesUsed;
}

// Draws PPImage 0 into whichever framebuffer the caller has bound: the back buffer for
// PresentFrame, PPFramebuffer 1 for ReadPixels. PPFramebuffer 0 must not be the target, since the
// draw would then read the image it writes.
void GLRenderDevice::DrawPresentImage()
{
	PresentConstants constants;
	GetPresentConstants(constants);
	const int variant = GetPresentVariant(UseHdr, GammaMode, ColorCorrectMode, constants);

	gl.UseProgram(PresentPass.PresentProgram[variant]->name);
	// This overwrites the device's own Viewport, not a local copy, so a caller in the middle of a
	// frame must put the scene's values back, as ReadPixels does.
	Viewport = GLViewport();
	Viewport.Width = static_cast<float>(SceneBuffers.Width);
	Viewport.Height = static_cast<float>(SceneBuffers.Height);
	SetViewport(Viewport);
	gl.BindVertexArray(PresentPass.PPStepLayout->name);
	gl.BindBuffer(GL_UNIFORM_BUFFER, PresentPass.PresentConstantBuffer->name);
	// Specifying the whole store anew lets the driver hand out fresh memory instead of waiting for
	// draws that still read the old constants.
	gl.BufferData(GL_UNIFORM_BUFFER, sizeof(PresentConstants), &constants, GL_STREAM_DRAW);
	gl.BindBufferBase(GL_UNIFORM_BUFFER, 0, PresentPass.PresentConstantBuffer->name);
	ApplyRasterizerState(PresentPass.RasterizerState);
	ApplyDepthStencilState(PresentPass.DepthStencilState);
	ApplyBlendState(PresentPass.BlendState, nullptr);
	// Unit 1 is set first so that unit 0 is left active for later texture binds.
	gl.ActiveTexture(GL_TEXTURE1);
	gl.BindTexture(GL_TEXTURE_2D, PresentPass.DitherTexture->name);
	gl.BindSampler(1, PresentPass.DitherSampler->name);
	gl.ActiveTexture(GL_TEXTURE0);
	gl.BindTexture(GL_TEXTURE_2D, SceneBuffers.PPImage[0]->name);
	gl.BindSampler(0, PresentPass.ImageSampler->name);
	gl.DrawArrays(GL_TRIANGLES, 0, 6);
}

void GLRenderDevice::PresentFrame()
{
	// Before the scene buffers are built there is nothing to show.
	if (!SceneBuffers.Framebuffer)
		return;
	const int width = SceneBuffers.Width;
	const int height = SceneBuffers.Height;

	gl.BindFramebuffer(GL_READ_FRAMEBUFFER, SceneBuffers.Framebuffer->name);
	gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, SceneBuffers.PPFramebuffer[0]->name);
	// Only the colour attachment takes part; the hit buffer holds integers, which GL refuses to
	// blit into a floating-point image.
	gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
	const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
	gl.DrawBuffers(1, &drawBuffer);
	// With a multisampled scene this blit averages the samples into the single-sampled image. GL
	// requires equal source and destination sizes for that.
	gl.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);

	// Bloom must follow the resolve and precede the present draw, because it reads PPImage 0 and
	// adds its result to the same image.
	if (Bloom)
		RunBloomPass();

	gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
	gl.DrawBuffer(GL_BACK);
	gl.ReadBuffer(GL_BACK);
	DrawPresentImage();
}

// Extracts from PPImage 0 into the half-size level 0, blurs and shrinks down to level 3, blurs and
// enlarges back to level 0, then adds the result to PPImage 0. The small levels spread the glow
// widely with only seven samples per blur.
void GLRenderDevice::RunBloomPass()
{
	GLBloomPushConstants constants;
	// The amount widens the curve in a straight line: 0 gives 0.6 and 255 gives about 2.5. The
	// offset keeps theta above zero for an amount of 0.
	ComputeBlurSamples(7, static_cast<float>(BloomAmount) * 0.00745098f + 0.6f, constants.SampleWeights);
	gl.BindBuffer(GL_UNIFORM_BUFFER, BloomPass.ConstantBuffer->name);
	gl.BufferData(GL_UNIFORM_BUFFER, sizeof(constants), &constants, GL_STREAM_DRAW);
	gl.BindBufferBase(GL_UNIFORM_BUFFER, 0, BloomPass.ConstantBuffer->name);
	gl.BindVertexArray(PresentPass.PPStepLayout->name);
	ApplyRasterizerState(PresentPass.RasterizerState);
	ApplyDepthStencilState(PresentPass.DepthStencilState);
	ApplyBlendState(PresentPass.BlendState, nullptr);
	gl.ActiveTexture(GL_TEXTURE0);
	gl.BindSampler(0, PresentPass.ImageSampler->name);

	// Draws the source over the whole target with one program. It binds the texture to the active
	// unit, so unit 0 must stay selected, and the source must not be the target's own image. The
	// viewport is local and leaves the device's Viewport member alone.
	auto step = [&](GLProgram* program, GLTexture* source, GLFramebuffer* target, int width, int height) {
		gl.BindFramebuffer(GL_FRAMEBUFFER, target->name);
		const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
		gl.DrawBuffers(1, &drawBuffer);
		GLViewport viewport;
		viewport.Width = static_cast<float>(width);
		viewport.Height = static_cast<float>(height);
		SetViewport(viewport);
		gl.UseProgram(program->name);
		gl.BindTexture(GL_TEXTURE_2D, source->name);
		gl.DrawArrays(GL_TRIANGLES, 0, 6);
	};
	// Goes from VTexture to HTexture and back, so the blurred result ends in VTexture, where each
	// following step reads it.
	auto blur = [&](BlurLevel& level) {
		step(BloomPass.BlurHorizontalProgram.get(), level.VTexture.get(), level.HFramebuffer.get(), level.Width, level.Height);
		step(BloomPass.BlurVerticalProgram.get(), level.HTexture.get(), level.VFramebuffer.get(), level.Width, level.Height);
	};

	auto& levels = SceneBuffers.BlurLevels;
	step(BloomPass.ExtractProgram.get(), SceneBuffers.PPImage[0].get(), levels[0].VFramebuffer.get(), levels[0].Width, levels[0].Height);
	for (int k = 0; k < 3; k++)
	{
		blur(levels[k]);
		step(BloomPass.CombineProgram.get(), levels[k].VTexture.get(), levels[k + 1].VFramebuffer.get(), levels[k + 1].Width, levels[k + 1].Height);
	}
	// Blending is still off here, so each enlarged image replaces what the larger level held from
	// the way down.
	for (int k = 3; k > 0; k--)
	{
		blur(levels[k]);
		step(BloomPass.CombineProgram.get(), levels[k].VTexture.get(), levels[k - 1].VFramebuffer.get(), levels[k - 1].Width, levels[k - 1].Height);
	}
	// Smooths the last enlargement before it reaches the full-size image.
	blur(levels[0]);

	ApplyBlendState(BloomPass.AdditiveBlendState, nullptr);
	step(BloomPass.CombineProgram.get(), levels[0].VTexture.get(), SceneBuffers.PPFramebuffer[0].get(), SceneBuffers.Width, SceneBuffers.Height);
	ApplyBlendState(PresentPass.BlendState, nullptr);
}

// Writes rows from the top of the screen down, with bufferWidth pixels from one row to the next.
// Pixels outside the area shared by the buffer and the targets keep their values, and an early
// return leaves the whole buffer untouched.
void GLRenderDevice::ReadPixels(uint32_t* pixels, int bufferWidth, int bufferHeight)
{
	if (!pixels || bufferWidth <= 0 || bufferHeight <= 0 || !SceneBuffers.PPFramebuffer[0] || !ScenePass.VertexBuffer)
		return;
	UnmapBuffers();

	const int width = SceneBuffers.Width;
	const int height = SceneBuffers.Height;
	int image = 0;
	// The present shader's output goes to PPImage 1, so PPImage 0 stays unaltered and a later read
	// or present does not apply the correction twice.
	if (GammaCorrectScreenshots)
	{
		gl.BindFramebuffer(GL_FRAMEBUFFER, SceneBuffers.PPFramebuffer[1]->name);
		const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
		gl.DrawBuffers(1, &drawBuffer);
		DrawPresentImage();
		image = 1;
	}

	// The targets are of the window's size when it was last locked, which
	// the caller's buffer may no longer have.
	const int copyWidth = std::min(width, bufferWidth);
	const int copyHeight = std::min(height, bufferHeight);
	if (copyWidth > 0 && copyHeight > 0)
	{
		// Whole target rows are read even when fewer columns are copied, so this buffer's stride
		// is width, not copyWidth.
		std::vector<uint32_t> rows(static_cast<size_t>(width) * copyHeight);
		gl.BindFramebuffer(GL_READ_FRAMEBUFFER, SceneBuffers.PPFramebuffer[image]->name);
		gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
		gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
		// PPImage 0 holds the top of the screen in GL's row 0; PPImage 1,
		// drawn through the present pass's flip, holds the bottom there.
		const int firstRow = image == 0 ? 0 : height - copyHeight;
		// The bytes arrive as blue, green, red, alpha, which a little-endian machine reads as
		// 0xAARRGGBB. GL clamps the floating-point colours to 0 to 1 on the way.
		gl.ReadPixels(0, firstRow, width, copyHeight, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
		for (int y = 0; y < copyHeight; y++)
		{
			// For a target 1080 high and a buffer 600 high, image 1 is read from row 480; y = 0
			// then takes source row 599, which is GL row 1079, the top of the screen.
			const int source = image == 0 ? y : copyHeight - 1 - y;
			std::memcpy(pixels + static_cast<size_t>(y) * bufferWidth, rows.data() + static_cast<size_t>(source) * width, sizeof(uint32_t) * copyWidth);
		}
	}

	if (IsLocked)
	{
		// Back to the scene's own state for the rest of the frame.
		gl.BindFramebuffer(GL_FRAMEBUFFER, SceneBuffers.Framebuffer->name);
		const GLenum drawBuffers[2] = { GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1 };
		gl.DrawBuffers(2, drawBuffers);
		gl.BindVertexArray(ScenePass.InputLayout->name);
		// The index buffer binding belongs to the bound vertex array, so the scene's layout has to
		// be bound first.
		gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ScenePass.IndexBuffer->name);
		gl.BindBufferBase(GL_UNIFORM_BUFFER, 0, ScenePass.ConstantBuffer->name);
		// DrawPresentImage may have set the viewport to the whole target, so the rectangle of the
		// current frame is put back. Without a current frame Viewport is applied as it stands.
		if (CurrentFrame)
		{
			Viewport.X = static_cast<float>(CurrentFrame->X);
			Viewport.Y = static_cast<float>(CurrentFrame->Y);
			Viewport.Width = static_cast<float>(CurrentFrame->Width);
			Viewport.Height = static_cast<float>(CurrentFrame->Height);
		}
		SetViewport(Viewport);
		// Undoes the UnmapBuffers call above, so that the rest of the locked frame can go on
		// writing.
		MapBuffers(false);
	}
	else
	{
		gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
	}
}
