// The offline-quality bake passes. So far only the mip downsample; the shadow, colour and
// resolve passes arrive with the baker.

struct QuadOut {
  @builtin(position) position: vec4<f32>,
  @location(0) uv: vec2<f32>,
}

// One triangle covering the whole target; uv (0, 0) is the top-left corner.
@vertex
fn quadVS(@builtin(vertex_index) i: u32) -> QuadOut {
  let p = vec2<f32>(f32((i << 1u) & 2u), f32(i & 2u));
  var out: QuadOut;
  out.position = vec4<f32>(2.0 * p - 1.0, 0.0, 1.0);
  out.uv = vec2<f32>(p.x, 1.0 - p.y);
  return out;
}

@group(0) @binding(6) var linearS: sampler;
@group(0) @binding(10) var srcT: texture_2d<f32>;

// One mip level drawn from the level above, sampled bilinearly at this level's texel centres.
@fragment
fn downsampleFS(@location(0) uv: vec2<f32>) -> @location(0) vec4<f32> {
  return textureSampleLevel(srcT, linearS, uv, 0.0);
}
