// The picture on its way to the screen: colour correction, gamma, then the
// HDR curve or the ordered dither down to eight bits.

layout(push_constant) uniform PresentPushConstants
{
	float Contrast;
	float Saturation;
	float Brightness;
	float HdrScale;
	vec4 GammaCorrection;
};

layout(set = 0, binding = 0) uniform sampler2D texSampler;
layout(set = 0, binding = 1) uniform sampler2D ditherSampler;

layout(location = 0) in vec2 texCoord;
layout(location = 0) out vec4 outColor;

#if defined(COLOR_CORRECT_MODE0) || defined(COLOR_CORRECT_MODE1) || defined(COLOR_CORRECT_MODE2)
vec3 colorCorrect(vec3 c)
{
#if defined(COLOR_CORRECT_MODE0)
	float v = c.r + c.g + c.b;
	vec3 grey = vec3(v * (1.0 - Saturation) / 3.0) + c * Saturation;
#elif defined(COLOR_CORRECT_MODE1)
	float v = dot(c, vec3(0.3, 0.56, 0.14));
	vec3 grey = mix(vec3(v), c, Saturation);
#elif defined(COLOR_CORRECT_MODE2)
	float v = pow(dot(pow(c, vec3(2.2)), vec3(0.2126, 0.7152, 0.0722)), 1.0 / 2.2);
	vec3 grey = mix(vec3(v), c, Saturation);
#endif
	return max(grey * Contrast - (Contrast - 1.0) * 0.5 + Brightness * 0.5, vec3(0.0));
}
#endif

vec3 gammaCorrect(vec3 c)
{
#if defined(GAMMA_MODE_XOPENGL)
	c = clamp(c, 0.0, 1.0);
	float w = GammaCorrection.w;
	if (w > 1.0)
	{
		// A parabola that is 0 at 0 and 1 and largest at 0.5.
		float m = max(max(max(c.r, c.g), c.b), 0.001);
		float boost = (1.0 - (2.0 * m - 1.0) * (2.0 * m - 1.0)) * 0.25 * (w - 1.0);
		c = clamp(c * (m + boost) / m, 0.0, 1.0);
	}
	else if (w < 1.0)
	{
		c = c * w;
	}
#endif
	return pow(c, GammaCorrection.xyz);
}

void main()
{
	vec3 c = texture(texSampler, texCoord).rgb;
#if defined(COLOR_CORRECT_MODE0) || defined(COLOR_CORRECT_MODE1) || defined(COLOR_CORRECT_MODE2)
	c = colorCorrect(c);
#endif
	c = gammaCorrect(c);
#if defined(HDR_MODE)
	outColor = vec4(pow(c, vec3(2.2)) * HdrScale, 1.0);
#else
	// The dither image repeats every 8 pixels.
	float threshold = texture(ditherSampler, gl_FragCoord.xy / vec2(textureSize(ditherSampler, 0))).r;
	outColor = vec4(floor(c * 255.0 + threshold) / 255.0, 1.0);
#endif
}
