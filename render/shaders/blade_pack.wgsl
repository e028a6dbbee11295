// Blade placement, light patch, film curve and picture grade, live share, dryness and the blade
// point: free of uniforms, shared by the bake and the frame.

struct BladePoint {
  pw: vec3<f32>,   // position
  nrm: vec3<f32>,  // normal, curved across the blade
}

// The fan radius of a blade at uu (0 to 1) of the rows: constant density per area out to the
// knee d0, density falling as 1 / r beyond it, which keeps blades per pixel about level.
fn radialFromU(uu: f32, rN: f32, d0: f32, rF: f32) -> f32 {
  let mn = 0.5 * (d0 * d0 - rN * rN);
  let mf = d0 * (rF - d0);
  let m = uu * (mn + mf);
  if (m < mn) {
    return sqrt(rN * rN + 2.0 * m);
  }
  return d0 + (m - mn) / d0;
}

// A static large-scale variation of the light.
fn lightPatch(p: vec2<f32>) -> f32 {
  return 0.72 + 0.56 * fbm(0.045 * p + 5.0, 3);
}

fn filmic(x: vec3<f32>) -> vec3<f32> {
  return saturate(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14));
}

// grade = (exposure, saturation, contrast, vignette); q = position in the picture, -1 to 1.
fn gradePicture(c0: vec3<f32>, grade: vec4<f32>, q: vec2<f32>) -> vec3<f32> {
  var c = filmic(c0 * grade.x);
  let l = dot(c, vec3<f32>(0.2126, 0.7152, 0.0722));
  c = mix(vec3<f32>(l), c, grade.y);
  c = mix(vec3<f32>(0.5), c, grade.z);
  return c * (1.0 - grade.w * dot(q, q) * 0.5);
}

// How much of the grass at fan radius r is drawn live: fades in over zone.xy, out over zone.zw.
fn liveShare(r: f32, zone: vec4<f32>) -> f32 {
  if (zone.w <= 0.0) {
    return 0.0;
  }
  return smoothstep(zone.x, zone.y, r) * (1.0 - smoothstep(zone.z, zone.w, r));
}

fn bladeDryness(pxz: vec2<f32>) -> f32 {
  return smoothstep(0.50, 0.80, fbm(0.07 * pxz + 31.7, 3));
}

// A point of a blade: t along it (0 root, 1 tip), sd across it (-1 to 1).
fn bladePoint(root: vec3<f32>, side: vec2<f32>, lean: vec2<f32>, H: f32, W: f32, t: f32,
              sd: f32) -> BladePoint {
  let lf = length(lean) / H;
  let side3 = vec3<f32>(side.x, 0.0, side.y);
  let c = root + vec3<f32>(lean.x * t * t, H * t * (1.0 - 0.28 * lf * t), lean.y * t * t);
  let tangent = normalize(vec3<f32>(2.0 * lean.x * t, H * (1.0 - 0.56 * lf * t), 2.0 * lean.y * t));
  let halfWidth = 0.5 * W * (1.0 - pow(t, 1.8));
  var out: BladePoint;
  out.pw = c + side3 * sd * halfWidth;
  let flatN = normalize(cross(side3, tangent));
  out.nrm = normalize(flatN + side3 * sd * 0.55);
  return out;
}

// ---- The packing of a live blade's record.

// Two half floats, the first in the low 16 bits.
fn livePackHalves(a: f32, b: f32) -> u32 {
  return pack2x16float(vec2<f32>(a, b));
}

// Four signed bytes: each value clamped to -1..1, times 127, rounded half to even, plus 128;
// the first value in the lowest byte.
fn livePackSigned(v: vec4<f32>) -> u32 {
  let q = vec4<u32>(round(clamp(v, vec4<f32>(-1.0), vec4<f32>(1.0)) * 127.0) + 128.0);
  return q.x | (q.y << 8u) | (q.z << 16u) | (q.w << 24u);
}

// Ten bits per channel of the square root, so the dark roots keep their shades; `top` in the
// two highest bits.
fn livePackColour(c: vec3<f32>, top: u32) -> u32 {
  let q = vec3<u32>(floor(sqrt(saturate(c)) * 1023.0 + 0.5));
  return q.r | (q.g << 10u) | (q.b << 20u) | ((top & 3u) << 30u);
}

// Six bits of stiffness; the live-grass pass reads 0.65 + 0.70 · st / 63.
fn livePackStiffness(rd: f32) -> u32 {
  return u32(floor(saturate(rd) * 63.0 + 0.5));
}
