// Bloom: the blurred image; the pipeline's blending adds it to the target.

layout(set = 0, binding = 0) uniform sampler2D texSampler;

layout(location = 0) in vec2 texCoord;
layout(location = 0) out vec4 outColor;

void main()
{
	outColor = texture(texSampler, texCoord);
}
