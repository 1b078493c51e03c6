// Bloom: one direction of the Gaussian blur, seven texels wide. Horizontal
// with BLUR_HORIZONTAL, vertical otherwise.

layout(push_constant) uniform BloomPushConstants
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

layout(set = 0, binding = 0) uniform sampler2D texSampler;

layout(location = 0) in vec2 texCoord;
layout(location = 0) out vec4 outColor;

#if defined(BLUR_HORIZONTAL)
#define BLUR_OFFSET(n) ivec2(n, 0)
#else
#define BLUR_OFFSET(n) ivec2(0, n)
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
