// The full-screen pass of post-processing: two triangles by vertex index.

layout(location = 0) out vec2 texCoord;

const vec2 positions[6] = vec2[](
	vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0),
	vec2(-1.0, 1.0), vec2(1.0, -1.0), vec2(1.0, 1.0));

void main()
{
	vec2 p = positions[gl_VertexIndex];
	gl_Position = vec4(p, 0.0, 1.0);
	texCoord = p * 0.5 + 0.5;
}
