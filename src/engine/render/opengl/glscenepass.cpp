/*
 * Builds the fixed objects of the scene pass and turns draw operations into batched indexed draws.
 * A draw operation selects a pipeline and textures, reserves room in the mapped buffers, writes
 * its vertices and indices, and commits them with UseVertices. A change of state closes the
 * current index range through FinishBatch, so state must be set before the vertices that use it
 * are committed. DrawBatches unmaps the buffers, replays the queued ranges and maps the buffers
 * again. The write positions, the mapped base pointers and Batch.SceneIndexStart must stay in step
 * throughout.
 */
#include "render/opengl/glrenderdevice.h"

#include "render/opengl/gltextures.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

// Programs come first because the pipelines keep raw pointers to them. The pipelines also point at
// RasterizerStates inside ScenePass, so both must live as long as any pipeline is used.
void GLRenderDevice::CreateScenePass()
{
	ScenePass.VertexShader = CreateVertexShader("ScenePass.VertexShader", "shaders/Scene.vert", {});
	ScenePass.PixelShader = CreateFragmentShader("ScenePass.PixelShader", "shaders/Scene.frag", {});
	ScenePass.PixelShaderAlphaTest = CreateFragmentShader("ScenePass.PixelShaderAlphaTest", "shaders/Scene.frag", { "ALPHATEST" });
	ScenePass.ShaderProgram = CreateProgram("ScenePass.ShaderProgram", ScenePass.VertexShader.get(), ScenePass.PixelShader.get());
	ScenePass.ShaderProgramAlphaTest = CreateProgram("ScenePass.ShaderProgramAlphaTest", ScenePass.VertexShader.get(), ScenePass.PixelShaderAlphaTest.get());

	CreateSamplers();

	// No state culls; all are clockwise-front without depth clamp. The second
	// of each pair serves multisampled scene buffers.
	for (int i = 0; i < 4; i++)
	{
		// Bit 0 of the index selects multisampling and bit 1 the depth bias: entry 3 has both. The
		// negative bias pulls polygons towards the viewer.
		GLRasterizerState& state = ScenePass.RasterizerStates[i];
		state = GLRasterizerState();
		state.MultisampleEnable = (i & 1) != 0;
		if (i >= 2)
		{
			state.DepthBias = -128;
			state.SlopeScaledDepthBias = -1.0f;
		}
	}

	// Indexed by the low two bits from GetPipelineIndex: translucent, modulated, alpha blend,
	// opaque. Modulated adds source times target twice, so a source of 0.5 over 0.8 gives 0.4 +
	// 0.4 = 0.8 and leaves the target unchanged. Translucent gives 0.5 + 0.8 * 0.5 = 0.9 for the
	// same values. Alpha blend does not multiply the source by its alpha, so it expects
	// premultiplied colour.
	static const GLenum srcColor[4] = { GL_ONE, GL_DST_COLOR, GL_ONE, GL_ONE };
	static const GLenum srcAlpha[4] = { GL_ONE, GL_DST_ALPHA, GL_ONE, GL_ONE };
	static const GLenum destColor[4] = { GL_ONE_MINUS_SRC_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO };
	static const GLenum destAlpha[4] = { GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO };

	for (int i = 0; i < 33; i++)
	{
		// The index is a set of bits that must match GetPipelineIndex: 0 to 3 blend mode, 4 colour
		// writes off, 8 depth writes on, 16 alpha test. Entry 32 lies outside that scheme and is
		// handled apart below.
		const int blendMode = i & 3;
		auto blend = std::make_shared<GLBlendState>();
		blend->IndependentBlend = true;
		GLRenderTargetBlend& target = blend->RenderTarget[0];
		target.BlendEnable = true;
		target.ColorOp = GL_FUNC_ADD;
		target.AlphaOp = GL_FUNC_ADD;
		if (i == 32)
		{
			target.ColorWrite = true;
			// The source is scaled per channel by the blend constants carried in the batch.
			target.SrcColor = GL_CONSTANT_COLOR;
			target.SrcAlpha = GL_CONSTANT_ALPHA;
			target.DestColor = GL_ONE_MINUS_SRC_COLOR;
			target.DestAlpha = GL_ONE_MINUS_SRC_ALPHA;
		}
		else
		{
			target.ColorWrite = (i & 4) == 0;
			target.SrcColor = srcColor[blendMode];
			target.SrcAlpha = srcAlpha[blendMode];
			target.DestColor = destColor[blendMode];
			target.DestAlpha = destAlpha[blendMode];
		}
		// The second attachment is the integer hit target, which cannot be blended. It is written
		// even where colour writes are off, so invisible surfaces still register hits.
		blend->RenderTarget[1].ColorWrite = true;
		blend->RenderTarget[1].BlendEnable = false;

		auto depth = std::make_shared<GLDepthStencilState>();
		depth->DepthTestEnable = true;
		depth->DepthFunc = GL_LEQUAL;
		depth->DepthWriteEnable = i != 32 && (i & 8) != 0;

		GLPipeline& pipeline = ScenePass.Pipelines[i];
		pipeline.PrimitiveType = GL_TRIANGLES;
		pipeline.Program = (i == 32 || (i & 16) != 0) ? ScenePass.ShaderProgramAlphaTest.get() : ScenePass.ShaderProgram.get();
		pipeline.BlendState = blend;
		pipeline.DepthStencilState = depth;
		// Keeping these pipelines at window depths from 0.1 up leaves the nearer range free for
		// entry 0 of the line and point pipelines.
		pipeline.MinDepth = 0.1f;
		pipeline.MaxDepth = 1.0f;
		// Blended modes take the biased pair, so that a polygon lying on an opaque surface passes
		// the depth test against it. Opaque ones and entry 32 go unbiased.
		const int pair = (i == 32 || blendMode == 3) ? 0 : 2;
		pipeline.RasterizerState[0] = &ScenePass.RasterizerStates[pair];
		pipeline.RasterizerState[1] = &ScenePass.RasterizerStates[pair + 1];
	}

	for (int kind = 0; kind < 2; kind++)
	{
		for (int i = 0; i < 2; i++)
		{
			auto blend = std::make_shared<GLBlendState>();
			blend->IndependentBlend = true;
			GLRenderTargetBlend& target = blend->RenderTarget[0];
			target.ColorWrite = true;
			target.BlendEnable = true;
			target.SrcColor = GL_ONE;
			target.SrcAlpha = GL_ONE;
			target.DestColor = GL_ONE_MINUS_SRC_ALPHA;
			target.DestAlpha = GL_ONE_MINUS_SRC_ALPHA;
			blend->RenderTarget[1].ColorWrite = true;
			blend->RenderTarget[1].BlendEnable = false;

			auto depth = std::make_shared<GLDepthStencilState>();
			depth->DepthTestEnable = true;
			depth->DepthFunc = GL_LEQUAL;
			depth->DepthWriteEnable = true;

			GLPipeline& pipeline = kind == 0 ? ScenePass.LinePipeline[i] : ScenePass.PointPipeline[i];
			// Points are drawn as triangles; only lines use a primitive type of their own.
			pipeline.PrimitiveType = kind == 0 ? GL_LINES : GL_TRIANGLES;
			pipeline.Program = ScenePass.ShaderProgram.get();
			pipeline.BlendState = blend;
			pipeline.DepthStencilState = depth;
			// Entry 0 draws in front of the whole scene.
			pipeline.MinDepth = i == 0 ? 0.0f : 0.1f;
			pipeline.MaxDepth = i == 0 ? 0.1f : 1.0f;
			pipeline.RasterizerState[0] = &ScenePass.RasterizerStates[0];
			pipeline.RasterizerState[1] = &ScenePass.RasterizerStates[1];
		}
	}

	// Room for 16384 vertices of 64 bytes (1 MiB) and 32768 indices of 4 bytes (128 KiB). The
	// contents come later through MapBuffers.
	ScenePass.VertexBuffer = CreateBuffer(GL_ARRAY_BUFFER, GL_STREAM_DRAW, nullptr, MaxSceneVertices * sizeof(GLSceneVertex), "ScenePass.VertexBuffer");
	ScenePass.IndexBuffer = CreateBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_STREAM_DRAW, nullptr, MaxSceneIndexes * sizeof(uint32_t), "ScenePass.IndexBuffer");
	ScenePass.ConstantBuffer = CreateBuffer(GL_UNIFORM_BUFFER, GL_STREAM_DRAW, nullptr, sizeof(ScenePushConstants), "ScenePass.ConstantBuffer");

	ScenePass.InputLayout = std::make_shared<GLInputLayout>();
	gl.BindVertexArray(ScenePass.InputLayout->name);
	SetObjectLabel(GL_VERTEX_ARRAY, ScenePass.InputLayout->name, "ScenePass.InputLayout");
	// Each attribute pointer below captures the array buffer bound at that moment, and the index
	// buffer binding is part of the vertex array itself. Both must therefore be bound while the
	// vertex array is.
	gl.BindBuffer(GL_ARRAY_BUFFER, ScenePass.VertexBuffer->name);
	gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ScenePass.IndexBuffer->name);
	const GLsizei stride = sizeof(GLSceneVertex);
	for (GLuint i = 0; i < 7; i++)
		gl.EnableVertexAttribArray(i);
	// The integer variant hands the flag bits to the shader unconverted; the plain one would turn
	// them into floats.
	gl.VertexAttribIPointer(0, 1, GL_UNSIGNED_INT, stride, reinterpret_cast<const void*>(offsetof(GLSceneVertex, Flags)));
	gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(GLSceneVertex, Position)));
	gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(GLSceneVertex, TexCoord)));
	gl.VertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(GLSceneVertex, TexCoord2)));
	gl.VertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(GLSceneVertex, TexCoord3)));
	gl.VertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(GLSceneVertex, TexCoord4)));
	gl.VertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(GLSceneVertex, Color)));
	// The vertex array is unbound first, so later buffer bindings cannot alter it.
	gl.BindVertexArray(0);
	gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

// The index is the sampler mode that SetTextures packs: bit 0 nearest, bit 1 clamp, bits 2 and 3
// the lowest level to sample. Index 6 is thus linear, clamped and starts at level 1.
void GLRenderDevice::CreateSamplers()
{
	for (int i = 0; i < 16; i++)
	{
		auto sampler = std::make_shared<GLSampler>();
		SetObjectLabel(GL_SAMPLER, sampler->name, "ScenePass.Samplers");
		const bool nearest = (i & 1) != 0;
		const bool clamp = (i & 2) != 0;
		const int minLod = (i >> 2) & 3;
		gl.SamplerParameteri(sampler->name, GL_TEXTURE_MIN_FILTER, nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
		gl.SamplerParameteri(sampler->name, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
		if (!nearest)
			gl.SamplerParameterf(sampler->name, GL_TEXTURE_MAX_ANISOTROPY, 8.0f);
		const GLint wrap = clamp ? GL_MIRROR_CLAMP_TO_EDGE : GL_REPEAT;
		gl.SamplerParameteri(sampler->name, GL_TEXTURE_WRAP_S, wrap);
		gl.SamplerParameteri(sampler->name, GL_TEXTURE_WRAP_T, wrap);
		gl.SamplerParameteri(sampler->name, GL_TEXTURE_WRAP_R, wrap);
		gl.SamplerParameterf(sampler->name, GL_TEXTURE_MIN_LOD, static_cast<float>(minLod));
		// The bias shifts the computed level along with the minimum. With a minimum of 2 and no
		// further bias, computed levels 0 and 1 become 2 and 3; the minimum alone would clamp both
		// to 2.
		gl.SamplerParameterf(sampler->name, GL_TEXTURE_LOD_BIAS, static_cast<float>(minLod) + LODBias);
		if (gl.GetError() != GL_NO_ERROR)
			throw std::runtime_error("Could not create sampler");
		ScenePass.Samplers[i] = sampler;
	}
	// Unlock compares this with the setting to decide whether to rebuild the samplers.
	ScenePass.SamplersLODBias = LODBias;
}

// DrawBatch uses the samplers without a null check, so CreateSamplers has to follow before
// anything is drawn again.
void GLRenderDevice::ReleaseSamplers()
{
	for (auto& sampler : ScenePass.Samplers)
		sampler.reset();
}

// Flags that are neither translucent nor modulated gain Occlude and so write depth; this includes
// alpha-blended ones. Flags of 0 end up at pipeline 11 (opaque 3 plus depth write 8). The value
// with all bits set is a marker for pipeline 32, not a set of flags, and passes through untouched.
uint32_t GLRenderDevice::NormalizePolyFlags(uint32_t polyFlags)
{
	if (polyFlags == 0xFFFFFFFF)
		return polyFlags;
	if ((polyFlags & (PolyFlags::Translucent | PolyFlags::Modulated)) == 0)
		polyFlags |= PolyFlags::Occlude;
	if (polyFlags & PolyFlags::Translucent)
		polyFlags &= ~PolyFlags::Masked;
	return polyFlags;
}

int GLRenderDevice::GetPipelineIndex(uint32_t polyFlags)
{
	if (polyFlags == 0xFFFFFFFF)
		return 32;
	int index;
	// Where several blend flags are set, the first match wins: translucent, then modulated, then
	// alpha blend. The bits added below reach at most 31, which keeps 32 free for the marker.
	if (polyFlags & PolyFlags::Translucent)
		index = 0;
	else if (polyFlags & PolyFlags::Modulated)
		index = 1;
	else if (polyFlags & PolyFlags::AlphaBlend)
		index = 2;
	else
		index = 3;
	if (polyFlags & PolyFlags::Invisible)
		index |= 4;
	if (polyFlags & PolyFlags::Occlude)
		index |= 8;
	if (polyFlags & PolyFlags::Masked)
		index |= 16;
	return index;
}

// The flags are used as given. Opaque flags that have not been through NormalizePolyFlags select a
// pipeline without depth writes.
void GLRenderDevice::SetPipeline(uint32_t polyFlags)
{
	SetPipeline(&ScenePass.Pipelines[GetPipelineIndex(polyFlags)]);
}

void GLRenderDevice::SetPipeline(GLPipeline* pipeline)
{
	if (pipeline != Batch.Pipeline)
	{
		// The indices committed so far belong to the old pipeline, so their range is closed before
		// the switch.
		FinishBatch();
		Batch.Pipeline = pipeline;
	}
}

// One differing texture or sampler is enough to split the batch. A field added to the texture
// state must join this comparison, or draws with different values would be merged.
void GLRenderDevice::SetBatchTextures(GLCachedTexture* tex, uint32_t texSampler, GLCachedTexture* lightmap, GLCachedTexture* macrotex, uint32_t macroSampler,
	GLCachedTexture* detailtex, uint32_t detailSampler)
{
	if (Batch.Tex != tex || Batch.TexSamplerMode != texSampler || Batch.Lightmap != lightmap || Batch.Macrotex != macrotex ||
		Batch.MacroSamplerMode != macroSampler || Batch.Detailtex != detailtex || Batch.DetailSamplerMode != detailSampler)
	{
		FinishBatch();
		Batch.Tex = tex;
		Batch.TexSamplerMode = texSampler;
		Batch.Lightmap = lightmap;
		Batch.Macrotex = macrotex;
		Batch.MacroSamplerMode = macroSampler;
		Batch.Detailtex = detailtex;
		Batch.DetailSamplerMode = detailSampler;
	}
}

void GLRenderDevice::SetTextures(uint32_t polyFlags, GLCachedTexture* tex, bool clamp)
{
	if (!tex)
		tex = NullTexture;
	// NoSmooth, clamp and one dummy mipmap pack to 1 + 2 + 4 = 7. DrawBatch keeps only the low
	// four bits, which leaves room for counts of 0 to 3.
	const uint32_t sampler = ((polyFlags & PolyFlags::NoSmooth) ? 1u : 0u) | (clamp ? 2u : 0u) | (static_cast<uint32_t>(tex ? tex->DummyMipmapCount : 0) << 2);
	// The units not needed get the null texture, so a draw does not pick up textures left from the
	// batch before.
	SetBatchTextures(tex, sampler, NullTexture, NullTexture, 0, NullTexture, 0);
}

// Queues the indices committed since the last call: with a start of 12 and a position of 30, the
// range 12 to 30. An empty range adds nothing. The whole Batch is copied, so a change to its blend
// constants also affects the indices already in the open range unless this is called first.
void GLRenderDevice::FinishBatch()
{
	if (SceneIndexPos != Batch.SceneIndexStart)
	{
		Batch.SceneIndexEnd = SceneIndexPos;
		Batches.push_back(Batch);
	}
	Batch.SceneIndexStart = SceneIndexPos;
}

// Returns null pointers when the buffers are unmapped or the request exceeds a whole buffer, so
// callers must check. Nothing is claimed until UseVertices, and another reservation before that
// returns the same space. Draws use no base vertex, so BaseVertex has to be added to each index
// written.
GLRenderDevice::VertexReservation GLRenderDevice::ReserveVertices(size_t vertexCount, size_t indexCount)
{
	if (!SceneVertices || !SceneIndexes)
		return {};
	if (SceneVertexPos + vertexCount > MaxSceneVertices || SceneIndexPos + indexCount > MaxSceneIndexes)
	{
		if (vertexCount > MaxSceneVertices || indexCount > MaxSceneIndexes)
			return {};
		// With 16380 vertices in use, a request for 8 passes the limit of 16384: the pending
		// batches are drawn and writing resumes at 0.
		DrawBatches(true);
		if (!SceneVertices || !SceneIndexes)
			return {};
	}
	VertexReservation reservation;
	reservation.Vertices = SceneVertices + SceneVertexPos;
	reservation.Indices = SceneIndexes + SceneIndexPos;
	reservation.BaseVertex = static_cast<uint32_t>(SceneVertexPos);
	return reservation;
}

// Call this after writing, with counts no larger than those reserved; nothing is checked here.
void GLRenderDevice::UseVertices(size_t vertexCount, size_t indexCount)
{
	SceneVertexPos += vertexCount;
	SceneIndexPos += indexCount;
}

// Submits everything queued and leaves the buffers mapped again. Without a restart, writing goes
// on behind the data just drawn; with one, it begins at 0 in new storage. The current pipeline and
// textures stay selected in Batch.
void GLRenderDevice::DrawBatches(bool restart)
{
	if (!ScenePass.VertexBuffer)
		return;
	FinishBatch();
	// Between frames nothing is drawn and the buffers stay unmapped, so no
	// draw records into storage that the next Lock hands out again.
	if (!IsLocked)
	{
		Batches.clear();
		Batch.SceneIndexStart = SceneIndexPos;
		return;
	}
	// Checking before and after the draws tells an error left by earlier calls from one the draws
	// caused.
	if (gl.GetError() != GL_NO_ERROR)
		throw std::runtime_error("DrawBatches failed (before draw)");
	// GL does not allow drawing from a buffer mapped this way.
	UnmapBuffers();
	for (const GLDrawBatch& batch : Batches)
		DrawBatch(batch);
	Batches.clear();
	if (gl.GetError() != GL_NO_ERROR)
		throw std::runtime_error("DrawBatches failed (after draw)");
	MapBuffers(restart);
	// MapBuffers may have rewound the position, so the next range has to start from its new value.
	Batch.SceneIndexStart = SceneIndexPos;
}

void GLRenderDevice::DrawBatch(const GLDrawBatch& batch)
{
	GLPipeline* pipeline = batch.Pipeline;
	if (!pipeline)
		return;
	// Viewport mirrors what GL was last given, so the call is made only when the depth range
	// changes.
	if (Viewport.MinDepth != pipeline->MinDepth || Viewport.MaxDepth != pipeline->MaxDepth)
	{
		Viewport.MinDepth = pipeline->MinDepth;
		Viewport.MaxDepth = pipeline->MaxDepth;
		SetViewport(Viewport);
	}

	gl.UseProgram(pipeline->Program->name);

	// The null texture samples alike through any filter; it takes the
	// nearest one, since anisotropic filtering of coordinates that do not
	// change over a primitive (lines, flat fills) gives no texel on some
	// drivers.
	auto samplerOf = [&](GLCachedTexture* texture, uint32_t mode) { return ScenePass.Samplers[texture == NullTexture ? 1 : (mode & 15)]->name; };
	gl.BindSampler(0, samplerOf(batch.Tex, batch.TexSamplerMode));
	gl.BindSampler(1, samplerOf(batch.Lightmap, 0));
	gl.BindSampler(2, samplerOf(batch.Macrotex, batch.MacroSamplerMode));
	gl.BindSampler(3, samplerOf(batch.Detailtex, batch.DetailSamplerMode));

	GLCachedTexture* textures[4] = { batch.Tex, batch.Lightmap, batch.Macrotex, batch.Detailtex };
	// Counting down leaves unit 0 active at the end.
	for (int i = 3; i >= 0; i--)
	{
		gl.ActiveTexture(GL_TEXTURE0 + i);
		gl.BindTexture(GL_TEXTURE_2D, textures[i] && textures[i]->Texture ? textures[i]->Texture->name : 0);
	}

	ApplyBlendState(*pipeline->BlendState, &batch.BlendConstants);
	ApplyDepthStencilState(*pipeline->DepthStencilState);
	// The pipeline holds a state for either kind of target; the current sample count picks the one
	// that matches.
	ApplyRasterizerState(*pipeline->RasterizerState[SceneBuffers.Samples > 1 ? 1 : 0]);

	const GLsizei count = static_cast<GLsizei>(batch.SceneIndexEnd - batch.SceneIndexStart);
	// The last argument is a byte offset into the bound index buffer: a start of 300 becomes 1200.
	gl.DrawElements(pipeline->PrimitiveType, count, GL_UNSIGNED_INT, reinterpret_cast<const void*>(batch.SceneIndexStart * sizeof(uint32_t)));
}

// Independent states set both attachments separately, so the hit target can go unblended while
// colour blends. Otherwise the first entry applies to all attachments. A null blendColor leaves
// the previous constant in force.
void GLRenderDevice::ApplyBlendState(const GLBlendState& state, const vec4* blendColor)
{
	if (state.IndependentBlend)
	{
		for (GLuint i = 0; i < 2; i++)
		{
			const GLRenderTargetBlend& target = state.RenderTarget[i];
			const GLboolean write = target.ColorWrite ? GL_TRUE : GL_FALSE;
			gl.ColorMaski(i, write, write, write, write);
			if (target.BlendEnable)
				gl.Enablei(GL_BLEND, i);
			else
				gl.Disablei(GL_BLEND, i);
			gl.BlendEquationSeparatei(i, target.ColorOp, target.AlphaOp);
			gl.BlendFuncSeparatei(i, target.SrcColor, target.DestColor, target.SrcAlpha, target.DestAlpha);
		}
	}
	else
	{
		const GLRenderTargetBlend& target = state.RenderTarget[0];
		const GLboolean write = target.ColorWrite ? GL_TRUE : GL_FALSE;
		gl.ColorMask(write, write, write, write);
		if (target.BlendEnable)
			gl.Enable(GL_BLEND);
		else
			gl.Disable(GL_BLEND);
		gl.BlendEquationSeparate(target.ColorOp, target.AlphaOp);
		gl.BlendFuncSeparate(target.SrcColor, target.DestColor, target.SrcAlpha, target.DestAlpha);
	}
	if (blendColor)
		gl.BlendColor(blendColor->x, blendColor->y, blendColor->z, blendColor->w);
}

void GLRenderDevice::ApplyDepthStencilState(const GLDepthStencilState& state)
{
	if (state.DepthTestEnable)
		gl.Enable(GL_DEPTH_TEST);
	else
		gl.Disable(GL_DEPTH_TEST);
	gl.DepthFunc(state.DepthFunc);
	// This mask outlives the draw and would also block a depth clear, which is why Lock opens it
	// again.
	gl.DepthMask(state.DepthWriteEnable ? GL_TRUE : GL_FALSE);
}

void GLRenderDevice::ApplyRasterizerState(const GLRasterizerState& state)
{
	if (state.CullEnable)
		gl.Enable(GL_CULL_FACE);
	else
		gl.Disable(GL_CULL_FACE);
	gl.FrontFace(state.FrontCounterClockwise ? GL_CCW : GL_CW);
	if (state.DepthClampEnable)
		gl.Enable(GL_DEPTH_CLAMP);
	else
		gl.Disable(GL_DEPTH_CLAMP);
	if (state.MultisampleEnable)
		gl.Enable(GL_MULTISAMPLE);
	else
		gl.Disable(GL_MULTISAMPLE);
	// Only filled polygons are offset; lines are unaffected. The slope factor is the first
	// argument and the constant bias, in units of depth resolution, the second.
	if (state.DepthBias != 0)
	{
		gl.Enable(GL_POLYGON_OFFSET_FILL);
		gl.PolygonOffset(state.SlopeScaledDepthBias, static_cast<float>(state.DepthBias));
	}
	else
	{
		gl.Disable(GL_POLYGON_OFFSET_FILL);
	}
}

void GLRenderDevice::SetViewport(const GLViewport& viewport)
{
	gl.Viewport(static_cast<GLint>(std::lround(viewport.X)), static_cast<GLint>(std::lround(viewport.Y)),
		static_cast<GLsizei>(std::lround(viewport.Width)), static_cast<GLsizei>(std::lround(viewport.Height)));
	gl.DepthRange(viewport.MinDepth, viewport.MaxDepth);
}

// Maps the unused tail of both buffers, or all of them after a restart. A buffer that is already
// mapped is left alone, so without a restart a repeated call keeps the pointers valid.
void GLRenderDevice::MapBuffers(bool restart)
{
	if (!ScenePass.VertexBuffer || !ScenePass.IndexBuffer)
		return;
	// A full buffer has no tail to map: it starts again.
	if (SceneVertexPos >= MaxSceneVertices || SceneIndexPos >= MaxSceneIndexes)
		restart = true;
	if (restart)
	{
		SceneVertexPos = 0;
		SceneIndexPos = 0;
		// Storage still mapped from before is let go, so that the new
		// contents never land on what the GPU may still read.
		UnmapBuffers();
	}

	struct Target
	{
		GLBuffer* Buffer;
		size_t Count;
		size_t RecordSize;
		void** Base;
		const char* Error;
	};
	Target targets[2] = {
		{ ScenePass.VertexBuffer.get(), SceneVertexPos, sizeof(GLSceneVertex), reinterpret_cast<void**>(&SceneVertices), "Could not map ScenePass.VertexBuffer" },
		{ ScenePass.IndexBuffer.get(), SceneIndexPos, sizeof(uint32_t), reinterpret_cast<void**>(&SceneIndexes), "Could not map ScenePass.SceneIndexes" },
	};
	for (Target& target : targets)
	{
		if (*target.Base)
			continue;
		// The copy-write binding point belongs to no vertex array.
		gl.BindBuffer(GL_COPY_WRITE_BUFFER, target.Buffer->name);
		// Allocating again at the same size detaches the old storage, which GL keeps alive for
		// draws still reading it.
		if (restart)
			gl.BufferData(GL_COPY_WRITE_BUFFER, target.Buffer->size, nullptr, GL_STREAM_DRAW);
		// The base pointer is moved back by this offset so that absolute positions can index it.
		// At position 100 the vertex offset is 6400 bytes, and SceneVertices + 100 is the first
		// byte really mapped; anything below it must not be touched.
		const GLintptr offset = static_cast<GLintptr>(target.Count * target.RecordSize);
		// The unsynchronised flag skips waiting for the GPU. That holds only because the range is
		// either new storage or a tail no submitted draw reads.
		void* mapped = gl.MapBufferRange(GL_COPY_WRITE_BUFFER, offset, target.Buffer->size - offset,
			GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
		if (!mapped)
			throw std::runtime_error(target.Error);
		*target.Base = static_cast<uint8_t*>(mapped) - offset;
	}
	gl.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

// Unmaps only what is mapped, so repeated calls do no harm. Each pointer is cleared before the
// error check, so even a throw leaves none into released memory.
void GLRenderDevice::UnmapBuffers()
{
	if (SceneVertices)
	{
		gl.BindBuffer(GL_COPY_WRITE_BUFFER, ScenePass.VertexBuffer->name);
		gl.UnmapBuffer(GL_COPY_WRITE_BUFFER);
		SceneVertices = nullptr;
		if (gl.GetError() != GL_NO_ERROR)
			throw std::runtime_error("Could not unmap ScenePass.VertexBuffer");
	}
	if (SceneIndexes)
	{
		gl.BindBuffer(GL_COPY_WRITE_BUFFER, ScenePass.IndexBuffer->name);
		gl.UnmapBuffer(GL_COPY_WRITE_BUFFER);
		SceneIndexes = nullptr;
		if (gl.GetError() != GL_NO_ERROR)
			throw std::runtime_error("Could not unmap ScenePass.IndexBuffer");
	}
	gl.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

// Constants are read when a batch is drawn, not when it is queued. Pending batches must go through
// DrawBatches before a change is uploaded, or they would be drawn with the new values.
void GLRenderDevice::UploadSceneConstants()
{
	if (!ScenePass.ConstantBuffer)
		return;
	gl.BindBuffer(GL_UNIFORM_BUFFER, ScenePass.ConstantBuffer->name);
	gl.BufferData(GL_UNIFORM_BUFFER, sizeof(ScenePushConstants), &SceneConstants, GL_STREAM_DRAW);
	gl.BindBufferBase(GL_UNIFORM_BUFFER, 0, ScenePass.ConstantBuffer->name);
}
