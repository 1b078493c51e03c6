/*
 * Holds the GLSL text of the render passes as strings and turns it into compiled shaders and
 * linked programs. CreateVertexShader and CreateFragmentShader give a file name and a list of
 * defines to CompileShader, which fetches the text through ShaderFileLookup, lets
 * BuildShaderSource put the version and the defines in front, and compiles the result.
 * CreateProgram then links one shader of each kind. The defines choose between variants of one
 * text, such as ALPHATEST or BLUR_HORIZONTAL. A failed compile or link throws std::runtime_error
 * with the driver's log.
 */
#include "render/opengl/glrenderdevice.h"

#include <cstring>
#include <string>
#include <string_view>

namespace
{
	// The block is std140: two matrices of 64 bytes, a vec4 of 16 and four uints make 160 bytes,
	// and the buffer bound to it has to match that layout. It has no binding qualifier, so it
	// starts at binding point 0. flags and hitIndex are flat because integers cannot be
	// interpolated.
	const char* const SceneVert = R"(
layout(std140) uniform ScenePushConstants
{
	mat4 objectToProjection;
	mat4 objectToView;
	vec4 nearClip;
	uint uHitIndex;
	uint padding1;
	uint padding2;
	uint padding3;
};

layout(location = 0) in uint aFlags;
layout(location = 1) in vec3 aPosition;
layout(location = 2) in vec2 aTexCoord;
layout(location = 3) in vec2 aTexCoord2;
layout(location = 4) in vec2 aTexCoord3;
layout(location = 5) in vec2 aTexCoord4;
layout(location = 6) in vec4 aColor;

flat out uint flags;
flat out uint hitIndex;
centroid out vec2 texCoord;
out vec2 texCoord2;
out vec2 texCoord3;
out vec2 texCoord4;
out vec4 color;

void main()
{
	gl_Position = objectToProjection * vec4(aPosition, 1.0);
	flags = aFlags;
	hitIndex = uHitIndex;
	texCoord = aTexCoord;
	texCoord2 = aTexCoord2;
	texCoord3 = aTexCoord3;
	texCoord4 = aTexCoord4;
	color = aColor;
}
)";

	// Bits of flags select the steps: 1 lightmap, 2 macro texture, 4 detail, 8 an overlay read
	// from the detail binding, 16 an overlay carried in texCoord2 and texCoord3. Bits 4, 8 and 16
	// are tested in that order and the first one set wins. Bit 16 reuses the coordinates that bits
	// 1 and 2 sample with, so a vertex cannot carry both meanings at once. A lightmap value of 0.5
	// times the scale 2.0 leaves the colour as it was; bit 64 lowers the scale to 1.0. At view
	// depth 570 the detail weight is 2.0 - 1.5 = 0.5.
	const char* const SceneFrag = R"(
flat in uint flags;
flat in uint hitIndex;
centroid in vec2 texCoord;
in vec2 texCoord2;
in vec2 texCoord3;
in vec2 texCoord4;
in vec4 color;

layout(location = 0) out vec4 outColor;
layout(location = 1) out uint outHitIndex;

layout(binding = 0) uniform sampler2D tex;
layout(binding = 1) uniform sampler2D lightmap;
layout(binding = 2) uniform sampler2D macro;
layout(binding = 3) uniform sampler2D detail;

// Textures that never quite reach black (coronas among them) reach it.
vec4 darkClamp(vec4 c)
{
	const float cutoff = 3.1 / 255.0;
	return vec4(clamp((c.rgb - cutoff) / (1.0 - cutoff), 0.0, 1.0), c.a);
}

void main()
{
	float actor = (flags & 32u) != 0u ? 1.5 : 1.0;
	float lightScale = (flags & 64u) != 0u ? 1.0 : 2.0;

	vec4 texel = darkClamp(texture(tex, texCoord));
	vec4 c = texel * color;
	c.rgb *= actor;

	if ((flags & 2u) != 0u)
		c *= darkClamp(texture(macro, texCoord3));

	if ((flags & 1u) != 0u)
		c.rgb *= clamp(texture(lightmap, texCoord2).rgb, 0.0, 1.0) * lightScale;

	if ((flags & 4u) != 0u)
	{
		// Full detail up to a view depth of 380, none beyond 760.
		float a = clamp(2.0 - (1.0 / gl_FragCoord.w) / 380.0, 0.0, 1.0);
		vec4 d = (texture(detail, texCoord4) - 0.5) * 0.8 + 1.0;
		c.rgb = mix(c.rgb, c.rgb * d.rgb, a);
	}
	else if ((flags & 8u) != 0u)
	{
		vec4 f = texture(detail, texCoord4);
		c.rgb = f.rgb + c.rgb * (1.0 - f.a);
	}
	else if ((flags & 16u) != 0u)
	{
		vec4 f = vec4(texCoord2, texCoord3);
		c.rgb = f.rgb + c.rgb * (1.0 - f.a);
	}

#ifdef ALPHATEST
	// The texel's own alpha: a mesh faded by its vertex alpha keeps its masked parts.
	if (texel.a < 0.5)
		discard;
#endif

	outColor = clamp(c, 0.0, 1.0);
	outHitIndex = hitIndex;
}
)";

	// The corners come from gl_VertexID, so a draw has to use vertices 0 to 5; they form two
	// triangles that cover the whole target. Corner (-1, -1) gets texture coordinate (0, 0) and
	// corner (1, 1) gets (1, 1).
	const char* const PPStepVert = R"(
layout(location = 0) in vec2 aPosition;

out vec2 texCoord;

const vec2 positions[6] = vec2[](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(-1.0, 1.0), vec2(1.0, -1.0), vec2(1.0, 1.0));

void main()
{
	vec4 pos = vec4(positions[gl_VertexID], 0.0, 1.0);
	gl_Position = pos;
	texCoord = pos.xy * 0.5 + 0.5;
}
)";

	// Without a COLOR_CORRECT_MODE define the colour skips correction; with one, the lower bound
	// of 0.0 keeps negative values out of the later pow, whose result would be undefined. Under
	// GAMMA_MODE_XOPENGL a peak of 0.5 with w = 2.0 gives k = 0.25, so the channels are scaled by
	// 1.5 and keep their ratio; the floor of 0.001 keeps black from dividing by zero. Without
	// HDR_MODE the dither value decides the rounding: 100.25 becomes 101 when t is at least 0.75,
	// and 100 otherwise.
	const char* const PresentFrag = R"(
layout(std140) uniform PresentPushConstants
{
	float Contrast;
	float Saturation;
	float Brightness;
	float HdrScale;
	vec4 GammaCorrection;
};

in vec2 texCoord;
layout(location = 0) out vec4 outColor;

layout(binding = 0) uniform sampler2D texSampler;
layout(binding = 1) uniform sampler2D texDither;

vec3 colorCorrect(vec3 c)
{
#if defined(COLOR_CORRECT_MODE0)
	float v = c.r + c.g + c.b;
	vec3 grey = v * (1.0 - Saturation) / 3.0 + c * Saturation;
#elif defined(COLOR_CORRECT_MODE1)
	float v = dot(c, vec3(0.3, 0.56, 0.14));
	vec3 grey = mix(vec3(v), c, Saturation);
#elif defined(COLOR_CORRECT_MODE2)
	float v = pow(dot(pow(c, vec3(2.2)), vec3(0.2126, 0.7152, 0.0722)), 1.0 / 2.2);
	vec3 grey = mix(vec3(v), c, Saturation);
#endif
#if defined(COLOR_CORRECT_MODE0) || defined(COLOR_CORRECT_MODE1) || defined(COLOR_CORRECT_MODE2)
	c = max(grey * Contrast - (Contrast - 1.0) * 0.5 + Brightness * 0.5, vec3(0.0));
#endif
	return c;
}

vec3 gammaCorrect(vec3 c)
{
#if defined(GAMMA_MODE_XOPENGL)
	c = clamp(c, 0.0, 1.0);
	if (GammaCorrection.w > 1.0)
	{
		// A parabola through 0 and 1 with its peak of 0.25 at 0.5.
		float m = max(max(max(c.r, c.g), c.b), 0.001);
		float k = (1.0 - (2.0 * m - 1.0) * (2.0 * m - 1.0)) * 0.25 * (GammaCorrection.w - 1.0);
		c = clamp(c * (m + k) / m, 0.0, 1.0);
	}
	else if (GammaCorrection.w < 1.0)
	{
		c *= GammaCorrection.w;
	}
	c = pow(c, GammaCorrection.xyz);
#else
	c = pow(c, GammaCorrection.xyz);
#endif
	return c;
}

void main()
{
	vec3 c = texture(texSampler, vec2(texCoord.x, 1.0 - texCoord.y)).rgb;
	c = colorCorrect(c);
	c = gammaCorrect(c);
#if defined(HDR_MODE)
	outColor = vec4(pow(c, vec3(2.2)) * HdrScale, 1.0);
#else
	float t = texture(texDither, gl_FragCoord.xy / vec2(textureSize(texDither, 0))).r;
	outColor = vec4(floor(c * 255.0 + t) / 255.0, 1.0);
#endif
}
)";

	// What the three bloom passes share: the weights of the blur and the one
	// image they read.
	const char* const BloomPassHeader = R"(
layout(std140) uniform BloomPushConstants
{
	float SampleWeights0;
	float SampleWeights1;
	float SampleWeights2;
	float SampleWeights3;
	float SampleWeights4;
	float SampleWeights5;
	float SampleWeights6;
	float SampleWeights7;
};

in vec2 texCoord;
layout(location = 0) out vec4 outColor;
layout(binding = 0) uniform sampler2D texSampler;
)";

	// This string and the two below are built at start-up, in the order of their definitions.
	// ShaderFiles keeps views into them, so it has to stay after them. In the pass itself a
	// channel of 1.3 gives 0.3 and one of 0.8 gives 0.0.
	const std::string BloomExtractFrag = std::string(BloomPassHeader) + R"(

void main()
{
	// Only what exceeds 1.0 in the half-float image blooms.
	outColor = vec4(max(texture(texSampler, texCoord).rgb - 1.0, vec3(0.0)), 0.0);
}
)";

	// The texel is written unchanged, so how it mixes with the target depends on the blend state
	// set for the draw.
	const std::string BloomCombineFrag = std::string(BloomPassHeader) + R"(

void main()
{
	outColor = texture(texSampler, texCoord);
}
)";

	// Seven taps along one axis: weight 0 is the centre, odd weights go to positive offsets and
	// even ones to negative, so a symmetric blur needs equal weights in the pairs 1 and 2, 3 and
	// 4, 5 and 6. The offset of textureOffset must be a constant expression, so a define and not a
	// uniform picks the direction; without BLUR_HORIZONTAL the blur is vertical.
	const std::string BlurFrag = std::string(BloomPassHeader) + R"(

#if defined(BLUR_HORIZONTAL)
#define BLUR_OFFSET(d) ivec2(d, 0)
#else
#define BLUR_OFFSET(d) ivec2(0, d)
#endif

void main()
{
	outColor =
		textureOffset(texSampler, texCoord, BLUR_OFFSET(0)) * SampleWeights0 +
		textureOffset(texSampler, texCoord, BLUR_OFFSET(1)) * SampleWeights1 +
		textureOffset(texSampler, texCoord, BLUR_OFFSET(-1)) * SampleWeights2 +
		textureOffset(texSampler, texCoord, BLUR_OFFSET(2)) * SampleWeights3 +
		textureOffset(texSampler, texCoord, BLUR_OFFSET(-2)) * SampleWeights4 +
		textureOffset(texSampler, texCoord, BLUR_OFFSET(3)) * SampleWeights5 +
		textureOffset(texSampler, texCoord, BLUR_OFFSET(-3)) * SampleWeights6;
}
)";

	struct ShaderFile
	{
		const char* Name;
		// A view, not a copy: the characters it points to have to outlive the table.
		std::string_view Text;
	};

	const ShaderFile ShaderFiles[] = {
		{ "shaders/Scene.vert", SceneVert },
		{ "shaders/Scene.frag", SceneFrag },
		{ "shaders/PPStep.vert", PPStepVert },
		{ "shaders/Present.frag", PresentFrag },
		{ "shaders/BloomExtract.frag", BloomExtractFrag },
		{ "shaders/BloomCombine.frag", BloomCombineFrag },
		{ "shaders/Blur.frag", BlurFrag },
	};
}

// Walks the table and copies the text of the first exact, case-sensitive match. An unknown name
// gives an empty string and raises no error at this point.
std::string GLRenderDevice::GetShaderFile(const std::string& name)
{
	for (const ShaderFile& file : ShaderFiles)
	{
		if (name == file.Name)
			return std::string(file.Text);
	}
	return {};
}

// CompileShader fetches its text through this hook, so assigning another function changes what
// later compiles use, while shaders already compiled keep theirs. If the hook is emptied,
// CompileShader falls back to GetShaderFile.
std::function<std::string(const std::string&)> GLRenderDevice::ShaderFileLookup = &GLRenderDevice::GetShaderFile;

std::string GLRenderDevice::BuildShaderSource(const std::string& fileText, const std::vector<std::string>& defines)
{
	// GLSL wants the version directive ahead of all other code, so the texts in the table carry
	// none of their own.
	std::string source = "#version 420\r\n";
	// The defines have to precede the text, whose #if tests look at them. An entry "ALPHATEST"
	// becomes "#define ALPHATEST"; a name followed by a value works as well.
	for (const std::string& define : defines)
		source += "#define " + define + "\r\n";
	// Restarts the line count, so a line number in the compile log refers to the file text,
	// however many defines come before it.
	source += "#line 1\r\n";
	source += fileText;
	return source;
}

void GLRenderDevice::CompileShader(GLShader* shader, const std::string& file, const std::vector<std::string>& defines)
{
	const std::string source = BuildShaderSource(ShaderFileLookup ? ShaderFileLookup(file) : GetShaderFile(file), defines);
	const GLchar* text = source.c_str();
	// With the length given, GL does not look for a terminator. It copies the text during the
	// call, so source need not live any longer.
	const GLint length = static_cast<GLint>(source.size());
	gl.ShaderSource(shader->name, 1, &text, &length);
	gl.CompileShader(shader->name);

	GLint status = 0;
	gl.GetShaderiv(shader->name, GL_COMPILE_STATUS, &status);
	if (status == GL_FALSE)
	{
		GLint logLength = 0;
		gl.GetShaderiv(shader->name, GL_INFO_LOG_LENGTH, &logLength);
		std::string log(static_cast<size_t>(logLength > 0 ? logLength : 0), '\0');
		if (logLength > 0)
			gl.GetShaderInfoLog(shader->name, logLength, nullptr, log.data());
		// The reported length counts the terminating zero; cutting at the first zero keeps it out
		// of the message.
		log.resize(std::strlen(log.c_str()));
		throw std::runtime_error("Could not compile shader '" + file + "':" + log);
	}
}

// CompileShader throws on failure, so a shader that is returned has compiled.
std::shared_ptr<GLVertexShader> GLRenderDevice::CreateVertexShader(const std::string& label, const std::string& file, const std::vector<std::string>& defines)
{
	auto shader = std::make_shared<GLVertexShader>();
	SetObjectLabel(GL_SHADER, shader->name, label);
	CompileShader(shader.get(), file, defines);
	return shader;
}

std::shared_ptr<GLFragmentShader> GLRenderDevice::CreateFragmentShader(const std::string& label, const std::string& file, const std::vector<std::string>& defines)
{
	auto shader = std::make_shared<GLFragmentShader>();
	SetObjectLabel(GL_SHADER, shader->name, label);
	CompileShader(shader.get(), file, defines);
	return shader;
}

// Neither shader may be null. Linking matches vertex outputs to fragment inputs by name and type,
// so Scene.vert goes with Scene.frag, and PPStep.vert, which hands on just texCoord, with the
// present, bloom and blur passes.
std::shared_ptr<GLProgram> GLRenderDevice::CreateProgram(const std::string& label, GLVertexShader* vertexShader, GLFragmentShader* fragmentShader)
{
	auto program = std::make_shared<GLProgram>();
	SetObjectLabel(GL_PROGRAM, program->name, label);
	gl.AttachShader(program->name, vertexShader->name);
	gl.AttachShader(program->name, fragmentShader->name);
	gl.LinkProgram(program->name);

	GLint status = 0;
	gl.GetProgramiv(program->name, GL_LINK_STATUS, &status);
	if (status == GL_FALSE)
	{
		GLint logLength = 0;
		gl.GetProgramiv(program->name, GL_INFO_LOG_LENGTH, &logLength);
		std::string log(static_cast<size_t>(logLength > 0 ? logLength : 0), '\0');
		if (logLength > 0)
			gl.GetProgramInfoLog(program->name, logLength, nullptr, log.data());
		log.resize(std::strlen(log.c_str()));
		throw std::runtime_error("Could not link program'" + label + "':" + log);
	}
	return program;
}
