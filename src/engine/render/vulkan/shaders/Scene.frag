// Scene geometry: the base texture times the vertex colour, with macro
// texture, light map, detail texture or fog as the vertex flags ask.
// ALPHATEST discards what the base texture masks out.

layout(set = 0, binding = 0) uniform sampler2D textures[];

layout(location = 0) flat in uint flags;
layout(location = 1) centroid in vec2 texCoord;
layout(location = 2) in vec2 texCoord2;
layout(location = 3) in vec2 texCoord3;
layout(location = 4) in vec2 texCoord4;
layout(location = 5) in vec4 color;
layout(location = 6) flat in ivec4 textureBinds;
layout(location = 7) flat in uint hitIndex;

layout(location = 0) out vec4 outColor;
layout(location = 1) out uint outHitIndex;

const uint FLAG_LIGHTMAP = 1u;
const uint FLAG_MACROTEXTURE = 2u;
const uint FLAG_DETAILTEXTURE = 4u;
const uint FLAG_FOGMAP = 8u;
const uint FLAG_FOGCOLOR = 16u;
const uint FLAG_BRIGHTACTORS = 32u;
const uint FLAG_LIGHTMAPONCE = 64u;

// Makes every texture a little darker: some (coronas, for example) never
// become completely black as they should.
vec4 darkClamp(vec4 c)
{
	const float cutoff = 3.1 / 255.0;
	return vec4(clamp((c.rgb - cutoff) / (1.0 - cutoff), 0.0, 1.0), c.a);
}

vec4 textureTex(int slot, vec2 uv)
{
	return texture(textures[nonuniformEXT(slot)], uv);
}

void main()
{
	vec4 texel = darkClamp(textureTex(textureBinds.x, texCoord));

#if defined(ALPHATEST)
	if (texel.a < 0.5)
		discard;
#endif

	vec4 c = texel * color;
	if ((flags & FLAG_BRIGHTACTORS) != 0u)
		c.rgb *= 1.5;

	if ((flags & FLAG_MACROTEXTURE) != 0u)
		c *= darkClamp(textureTex(textureBinds.y, texCoord3));

	if ((flags & FLAG_LIGHTMAP) != 0u)
	{
		float scale = (flags & FLAG_LIGHTMAPONCE) != 0u ? 1.0 : 2.0;
		c.rgb *= clamp(textureTex(textureBinds.w, texCoord2).rgb, 0.0, 1.0) * scale;
	}

	if ((flags & FLAG_DETAILTEXTURE) != 0u)
	{
		// Full detail up to 380 units from the eye, none beyond 760.
		float fade = clamp(2.0 - (1.0 / gl_FragCoord.w) / 380.0, 0.0, 1.0);
		vec3 detail = (textureTex(textureBinds.z, texCoord4).rgb - 0.5) * 0.8 + 1.0;
		c.rgb = mix(c.rgb, c.rgb * detail, fade);
	}
	else if ((flags & FLAG_FOGMAP) != 0u)
	{
		vec4 fog = textureTex(textureBinds.z, texCoord4);
		c.rgb = fog.rgb + c.rgb * (1.0 - fog.a);
	}
	else if ((flags & FLAG_FOGCOLOR) != 0u)
	{
		vec4 fog = vec4(texCoord2, texCoord3);
		c.rgb = fog.rgb + c.rgb * (1.0 - fog.a);
	}

	outColor = clamp(c, 0.0, 1.0);
	outHitIndex = hitIndex;
}
