#pragma once

#include "core/mat.h"
#include "core/vec.h"
#include "render/opengl/globjects.h"
#include "render/renderdevice.h"
#include "render/sceneconstants.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DisplayWindow;
class GLTextureManager;
class GLUploadManager;
struct GLCachedTexture;

// One vertex of the scene buffer (64 bytes, the layout of the scene vertex
// array). Flag bits: 1 light map, 2 macro texture, 4 detail texture, 8 fog
// map, 16 fog colour in TexCoord2 and TexCoord3, 32 brightened actor, 64
// light maps at one times.
struct GLSceneVertex
{
	uint32_t Flags = 0;
	vec3 Position;
	vec2 TexCoord;
	vec2 TexCoord2;
	vec2 TexCoord3;
	vec2 TexCoord4;
	vec4 Color;
};
static_assert(sizeof(GLSceneVertex) == 64);


// The bloom constant buffer: seven blur weights and one unused float.
struct GLBloomPushConstants
{
	float SampleWeights[8] = {};
};
static_assert(sizeof(GLBloomPushConstants) == 32);
static_assert(sizeof(PresentConstants) == 32);

struct GLPipeline
{
	GLenum PrimitiveType = GL_TRIANGLES;
	GLProgram* Program = nullptr;
	std::shared_ptr<GLBlendState> BlendState;
	std::shared_ptr<GLDepthStencilState> DepthStencilState;
	float MinDepth = 0.1f;
	float MaxDepth = 1.0f;
	// [0] with single-sample scene buffers, [1] with multisampled ones.
	GLRasterizerState* RasterizerState[2] = {};
};

// One pending indexed draw.
struct GLDrawBatch
{
	uint64_t SceneIndexStart = 0;
	uint64_t SceneIndexEnd = 0;
	GLPipeline* Pipeline = nullptr;
	// Units 0, 1, 3 and 2, in that order.
	GLCachedTexture* Tex = nullptr;
	GLCachedTexture* Lightmap = nullptr;
	GLCachedTexture* Detailtex = nullptr;
	GLCachedTexture* Macrotex = nullptr;
	// Sampler indices of units 0, 3 and 2.
	uint32_t TexSamplerMode = 0;
	uint32_t DetailSamplerMode = 0;
	uint32_t MacroSamplerMode = 0;
	vec4 BlendConstants = vec4(0.0f);
};

// The render device over OpenGL 4.2 or newer, on the context of the game
// window. It draws the scene into off-screen targets through CPU-mapped
// scene buffers, batching draws that share their state, and presents
// through a post-processing pass. Game thread only.
class GLRenderDevice : public RenderDevice
{
public:
	// Creates the context and every fixed GL object; a failure is logged
	// ("Could not create opengl renderer: " + its message) and raises
	// "Could not init GLRenderDevice".
	explicit GLRenderDevice(Widget* window);
	~GLRenderDevice() override;

	// The frame (glrenderdevice.cpp).
	void Flush(bool allowPrecache) override;
	void Lock(vec4 flashScale, vec4 flashFog, vec4 screenClear, uint8_t* hitData, int* hitSize) override;
	void Unlock(bool blit) override;

	// Draw operations (gldraw.cpp).
	void DrawSurface(const SceneFrame* frame, const SurfaceInfo* surface, const SurfaceFacet* facet) override;
	void DrawShadedPolygon(const SceneFrame* frame, TextureInfo* texture, const ShadedVertex* points, int numPoints, uint32_t polyFlags) override;
	void DrawTile(const SceneFrame* frame, TextureInfo* texture, float x, float y, float xl, float yl, float u, float v, float ul, float vl,
		float z, vec4* color, vec4* fog, uint32_t polyFlags) override;
	void Draw3DLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2) override;
	void Draw2DLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2) override;
	void Draw2DRect(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, float x1, float y1, float x2, float y2, float z) override;
	void ClearZ(const SceneFrame* frame) override;
	void PushHitRecord(const uint8_t* data, int count) override;
	void PopHitRecord(int count, bool mark) override;
	void DrawFlashOverlay() override;
	void SetSceneFrame(SceneFrame* frame) override;

	// Screenshots (glpostprocess.cpp).
	void ReadPixels(uint32_t* pixels, int width, int height) override;

	// Textures (gltextures.cpp).
	void CacheTexture(TextureInfo* texture, uint32_t polyFlags) override;
	bool IsTextureFormatSupported(int format) override;
	void UpdateTextureRegion(TextureInfo* texture, int x, int y, int width, int height) override;

	bool Initialize(int width, int height, bool fullscreen);
	void Shutdown();

	// GL objects.
	std::shared_ptr<GLBuffer> CreateBuffer(GLenum target, GLenum usage, const void* data, GLsizeiptr size, const char* label);
	void SetObjectLabel(GLenum kind, GLuint name, const std::string& label);

	// Shaders (glshaders.cpp).
	std::shared_ptr<GLVertexShader> CreateVertexShader(const std::string& label, const std::string& file, const std::vector<std::string>& defines);
	std::shared_ptr<GLFragmentShader> CreateFragmentShader(const std::string& label, const std::string& file, const std::vector<std::string>& defines);
	std::shared_ptr<GLProgram> CreateProgram(const std::string& label, GLVertexShader* vertexShader, GLFragmentShader* fragmentShader);
	void CompileShader(GLShader* shader, const std::string& file, const std::vector<std::string>& defines);
	// The text of a virtual shader file ("shaders/Scene.vert" and the six
	// others); empty for any other name. Tests may replace the lookup.
	static std::string GetShaderFile(const std::string& name);
	static std::function<std::string(const std::string&)> ShaderFileLookup;
	// The full source handed to GL.
	static std::string BuildShaderSource(const std::string& fileText, const std::vector<std::string>& defines);

	// Scene pass, pipelines and batching (glscenepass.cpp).
	void CreateScenePass();
	void CreateSamplers();
	void ReleaseSamplers();
	// The scene pipeline index of (normalised) poly flags: 0 to 32.
	static int GetPipelineIndex(uint32_t polyFlags);
	static uint32_t NormalizePolyFlags(uint32_t polyFlags);
	void SetPipeline(uint32_t polyFlags);
	void SetPipeline(GLPipeline* pipeline);
	void SetTextures(uint32_t polyFlags, GLCachedTexture* tex, bool clamp);
	void SetBatchTextures(GLCachedTexture* tex, uint32_t texSampler, GLCachedTexture* lightmap, GLCachedTexture* macrotex, uint32_t macroSampler,
		GLCachedTexture* detailtex, uint32_t detailSampler);
	void FinishBatch();
	struct VertexReservation
	{
		GLSceneVertex* Vertices = nullptr;
		uint32_t* Indices = nullptr;
		uint32_t BaseVertex = 0;
	};
	VertexReservation ReserveVertices(size_t vertexCount, size_t indexCount);
	void UseVertices(size_t vertexCount, size_t indexCount);
	void DrawBatches(bool restart = false);
	void DrawBatch(const GLDrawBatch& batch);
	void MapBuffers(bool restart);
	void UnmapBuffers();
	void SetViewport(const GLViewport& viewport);
	void ApplyBlendState(const GLBlendState& state, const vec4* blendColor);
	void ApplyDepthStencilState(const GLDepthStencilState& state);
	void ApplyRasterizerState(const GLRasterizerState& state);
	void UploadSceneConstants();

	// Draw helpers (gldraw.cpp).
	void DrawComplexSurface(const SurfaceFacet* facet, GLCachedTexture* tex, GLCachedTexture* lightmap, GLCachedTexture* macrotex,
		GLCachedTexture* unit3, bool fogMap, const vec4& color);
	vec3 ScreenToView(float x, float y, float z) const;
	void UpdateHitIndex();

	// Scene buffers and post-processing (glpostprocess.cpp).
	void CreatePresentPass();
	void CreateBloomPass();
	void ResizeSceneBuffers(int width, int height, int samples);
	void ReleaseSceneBuffers();
	void RunBloomPass();
	// The present step of Unlock: resolve, bloom, present onto the back buffer.
	void PresentFrame();
	// Draws PPImage 0 through the present program into the bound framebuffer.
	void DrawPresentImage();
	static int GetPresentVariant(bool hdr, int gammaMode, int colorCorrectMode, const PresentConstants& constants);
	static void ComputeBlurSamples(int count, float theta, float* weights);
	static std::vector<std::string> GetPresentDefines(int variant);
	// The sample count of the "Antialias" setting.
	int GetSettingsMultisample() const;
	// The four blur level sizes of a scene of the given size.
	static std::array<std::pair<int, int>, 4> GetBlurLevelSizes(int width, int height);

	// Sees every entry point the device looks up through its window, with
	// the address found; what it returns is used. Tests hide entry points
	// with it; empty by default.
	static std::function<void*(const char* name, void* found)> ProcAddressFilter;

	// The window's side; a test may stand in for it.
	virtual bool SetWindowSwapInterval(int interval);
	virtual void SwapWindowBuffers();
	DisplayWindow* GetWindowDisplay() const;

	struct ScenePassObjects
	{
		std::shared_ptr<GLVertexShader> VertexShader;
		std::shared_ptr<GLFragmentShader> PixelShader;
		std::shared_ptr<GLFragmentShader> PixelShaderAlphaTest;
		std::shared_ptr<GLProgram> ShaderProgram;
		std::shared_ptr<GLProgram> ShaderProgramAlphaTest;
		std::array<std::shared_ptr<GLSampler>, 16> Samplers;
		float SamplersLODBias = 0.0f;
		std::array<GLRasterizerState, 4> RasterizerStates;
		std::array<GLPipeline, 33> Pipelines;
		std::array<GLPipeline, 2> LinePipeline;
		std::array<GLPipeline, 2> PointPipeline;
		std::shared_ptr<GLBuffer> VertexBuffer;
		std::shared_ptr<GLBuffer> IndexBuffer;
		std::shared_ptr<GLBuffer> ConstantBuffer;
		std::shared_ptr<GLInputLayout> InputLayout;
	} ScenePass;

	struct PresentPassObjects
	{
		std::shared_ptr<GLBuffer> PPStepVertexBuffer;
		std::shared_ptr<GLBuffer> PresentConstantBuffer;
		std::shared_ptr<GLInputLayout> PPStepLayout;
		std::shared_ptr<GLVertexShader> PPStep;
		std::array<std::shared_ptr<GLFragmentShader>, 16> Present;
		std::array<std::shared_ptr<GLProgram>, 16> PresentProgram;
		std::shared_ptr<GLTexture> DitherTexture;
		// The passes' own samplers: linear with clamp for images, nearest
		// with repeat for the dither pattern.
		std::shared_ptr<GLSampler> ImageSampler;
		std::shared_ptr<GLSampler> DitherSampler;
		GLBlendState BlendState;
		GLDepthStencilState DepthStencilState;
		GLRasterizerState RasterizerState;
	} PresentPass;

	struct BloomPassObjects
	{
		std::shared_ptr<GLFragmentShader> Extract;
		std::shared_ptr<GLProgram> ExtractProgram;
		std::shared_ptr<GLFragmentShader> Combine;
		std::shared_ptr<GLProgram> CombineProgram;
		std::shared_ptr<GLFragmentShader> BlurVertical;
		std::shared_ptr<GLProgram> BlurVerticalProgram;
		std::shared_ptr<GLFragmentShader> BlurHorizontal;
		std::shared_ptr<GLProgram> BlurHorizontalProgram;
		std::shared_ptr<GLBuffer> ConstantBuffer;
		GLBlendState AdditiveBlendState;
	} BloomPass;

	struct BlurLevel
	{
		std::shared_ptr<GLTexture> VTexture;
		std::shared_ptr<GLTexture> HTexture;
		std::shared_ptr<GLFramebuffer> VFramebuffer;
		std::shared_ptr<GLFramebuffer> HFramebuffer;
		int Width = 0;
		int Height = 0;
	};

	struct SceneBufferObjects
	{
		int Width = 0;
		int Height = 0;
		int Samples = 0;
		std::shared_ptr<GLTexture> ColorBuffer;
		std::shared_ptr<GLTexture> HitBuffer;
		std::shared_ptr<GLTexture> PPHitBuffer;
		std::shared_ptr<GLTexture> StagingHitBuffer;
		std::shared_ptr<GLTexture> DepthBuffer;
		std::array<std::shared_ptr<GLTexture>, 2> PPImage;
		std::shared_ptr<GLFramebuffer> Framebuffer;
		std::shared_ptr<GLFramebuffer> HitFramebuffer;
		std::shared_ptr<GLFramebuffer> PPHitFramebuffer;
		std::array<std::shared_ptr<GLFramebuffer>, 2> PPFramebuffer;
		std::array<BlurLevel, 4> BlurLevels;
	} SceneBuffers;

	std::unique_ptr<GLTextureManager> Textures;
	std::unique_ptr<GLUploadManager> Uploads;

	// Frame state.
	bool IsLocked = false;
	vec4 FlashScale = vec4(0.0f);
	vec4 FlashFog = vec4(0.0f);
	uint8_t* HitData = nullptr;
	int* HitSize = nullptr;

	// Size state.
	int CurrentWidth = 0;
	int CurrentHeight = 0;
	bool CurrentFullscreen = false;
	bool UseHdr = false;
	bool UsePrecache = true;
	// Set by Flush(true); the render side reads and clears it.
	bool PrecacheRequested = false;

	// Batching.
	GLDrawBatch Batch;
	std::vector<GLDrawBatch> Batches;
	GLCachedTexture* NullTexture = nullptr;
	GLSceneVertex* SceneVertices = nullptr;
	uint32_t* SceneIndexes = nullptr;
	size_t SceneVertexPos = 0;
	size_t SceneIndexPos = 0;
	static constexpr size_t MaxSceneVertices = 0x4000;
	static constexpr size_t MaxSceneIndexes = 0x8000;

	// The current scene frame.
	SceneFrame* CurrentFrame = nullptr;
	float Aspect = 1.0f;
	float RProjZ = 1.0f;
	float RFX2 = 0.0f;
	float RFY2 = 0.0f;
	GLViewport Viewport;
	ScenePushConstants SceneConstants;

	// Hit records.
	std::vector<uint8_t> HitQueryStack;
	struct HitQuery
	{
		int32_t Start = 0;
		int32_t Count = 0;
	};
	std::vector<HitQuery> HitQueries;
	std::vector<uint8_t> HitBuffer;
	int32_t ForceHit = -1;

private:
	void DrawFlatLine(const vec4& color, uint32_t lineFlags, const vec3& a, const vec3& b);
	void ResizeSceneBuffersInner(int width, int height, int samples);
};
