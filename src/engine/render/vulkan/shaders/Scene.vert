// Scene geometry: surfaces, meshes, tiles, lines. The near-clip plane (a
// portal or mirror plane in view space) clips what lies on its negative side.

layout(push_constant) uniform ScenePushConstants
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
layout(location = 7) in ivec4 aTextureBinds;

layout(location = 0) flat out uint flags;
layout(location = 1) centroid out vec2 texCoord;
layout(location = 2) out vec2 texCoord2;
layout(location = 3) out vec2 texCoord3;
layout(location = 4) out vec2 texCoord4;
layout(location = 5) out vec4 color;
layout(location = 6) flat out ivec4 textureBinds;
layout(location = 7) flat out uint hitIndex;

void main()
{
	vec4 position = vec4(aPosition, 1.0);
	gl_Position = objectToProjection * position;
	gl_ClipDistance[0] = dot(nearClip, objectToView * position);

	flags = aFlags;
	texCoord = aTexCoord;
	texCoord2 = aTexCoord2;
	texCoord3 = aTexCoord3;
	texCoord4 = aTexCoord4;
	color = aColor;
	textureBinds = aTextureBinds;
	hitIndex = uHitIndex;
}
