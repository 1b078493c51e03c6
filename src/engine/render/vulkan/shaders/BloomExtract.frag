// Bloom: only what exceeds 1.0 in the half-float scene.

layout(set = 0, binding = 0) uniform sampler2D texSampler;

layout(location = 0) in vec2 texCoord;
layout(location = 0) out vec4 outColor;

void main()
{
	outColor = vec4(max(texture(texSampler, texCoord).rgb - 1.0, vec3(0.0)), 0.0);
}
