// Hashing, value noise and the meadow's ground, all in 32-bit floats and wrapping 32-bit
// unsigned integers. terrainH = meadowH + farTerrain is the GPU twin of
// grazeling_core::terrain::terrain_height: keep the constants and their order in step with it,
// or sheep stop standing on the grass the GPU draws.

fn hashU(v: u32) -> u32 {
  var x = v;
  x ^= x >> 16u;
  x *= 0x7feb352du;
  x ^= x >> 15u;
  x *= 0x846ca68bu;
  x ^= x >> 16u;
  return x;
}

fn u2f(x: u32) -> f32 {
  return f32(x >> 8u) / 16777216.0;
}

fn hash2i(i: vec2<i32>) -> f32 {
  return u2f(hashU((bitcast<u32>(i.x) * 0x9e3779b1u) ^ hashU(bitcast<u32>(i.y) + 0x7f4a7c15u)));
}

fn hash3i(i: vec3<i32>) -> f32 {
  let x = bitcast<u32>(i.x);
  let y = bitcast<u32>(i.y);
  let z = bitcast<u32>(i.z);
  return u2f(hashU((x * 0x9E3779B1u) ^ hashU((y * 0x85EBCA77u) ^ hashU(z + 0x7F4A7C15u))));
}

// Lattice value noise, 0 to 1. The float-to-integer conversion saturates.
fn vnoise(p: vec2<f32>) -> f32 {
  let fl = floor(p);
  let i = vec2<i32>(fl);
  let f = p - fl;
  let w = f * f * (3.0 - 2.0 * f);
  let a = hash2i(i);
  let b = hash2i(i + vec2<i32>(1, 0));
  let c = hash2i(i + vec2<i32>(0, 1));
  let d = hash2i(i + vec2<i32>(1, 1));
  return mix(mix(a, b, w.x), mix(c, d, w.x), w.y);
}

fn vnoise3(p: vec3<f32>) -> f32 {
  let fl = floor(p);
  let i = vec3<i32>(fl);
  let f = p - fl;
  let w = f * f * (3.0 - 2.0 * f);
  let x00 = mix(hash3i(i), hash3i(i + vec3<i32>(1, 0, 0)), w.x);
  let x10 = mix(hash3i(i + vec3<i32>(0, 1, 0)), hash3i(i + vec3<i32>(1, 1, 0)), w.x);
  let x01 = mix(hash3i(i + vec3<i32>(0, 0, 1)), hash3i(i + vec3<i32>(1, 0, 1)), w.x);
  let x11 = mix(hash3i(i + vec3<i32>(0, 1, 1)), hash3i(i + vec3<i32>(1, 1, 1)), w.x);
  return mix(mix(x00, x10, w.y), mix(x01, x11, w.y), w.z);
}

fn fbm(p0: vec2<f32>, octaves: i32) -> f32 {
  var p = p0;
  var s = 0.0;
  var amplitude = 0.5;
  var total = 0.0;
  for (var o = 0; o < octaves; o++) {
    s += amplitude * vnoise(p);
    total += amplitude;
    p = p * 2.03 + vec2<f32>(17.1, 9.3);
    amplitude *= 0.5;
  }
  return s / total;
}

fn hill(q: vec2<f32>, height: f32, centre: vec2<f32>, spread: vec2<f32>) -> f32 {
  let d = (q - centre) / spread;
  return height * exp(-0.5 * dot(d, d));
}

// The hills of the valley beyond 150 m; they sink away before 2700 m.
fn farTerrain(p: vec2<f32>) -> f32 {
  let x = p.x;
  let fz = -p.y;
  let r = sqrt(x * x + p.y * p.y);
  let m = smoothstep(150.0, 340.0, r);
  if (!(m > 0.0)) {
    return 0.0;
  }
  let q = vec2<f32>(x, fz);
  var h = -16.0;
  h += hill(q, 40.0, vec2<f32>(-150.0, 420.0), vec2<f32>(210.0, 70.0));
  h += hill(q, 104.0, vec2<f32>(-300.0, 900.0), vec2<f32>(170.0, 150.0));
  h += hill(q, 150.0, vec2<f32>(120.0, 1150.0), vec2<f32>(230.0, 190.0));
  h += hill(q, 92.0, vec2<f32>(520.0, 1000.0), vec2<f32>(260.0, 200.0));
  h += hill(q, 150.0, vec2<f32>(-200.0, 2050.0), vec2<f32>(1100.0, 300.0));
  let q1 = vec2<f32>(0.8253 * x - 0.5646 * fz, 0.5646 * x + 0.8253 * fz);
  let q2 = vec2<f32>(-0.3233 * x - 0.9463 * fz, 0.9463 * x - 0.3233 * fz);
  let q3 = vec2<f32>(-0.9875 * x + 0.1577 * fz, -0.1577 * x - 0.9875 * fz);
  h += 40.0 * (fbm(q1 * 0.0031 + 3.7, 3) - 0.5);
  h += 14.0 * (fbm(q2 * 0.0105 + 21.3, 3) - 0.5);
  h += 3.2 * (fbm(q3 * 0.037 + 8.1, 2) - 0.5);
  h += 46.0 * abs(2.0 * fbm(q3 * 0.0046 + 40.0, 3) - 1.0) - 8.0;
  let s = smoothstep(2200.0, 2700.0, r);
  h = h + (-40.0 - h) * s;
  return h * m;
}

// The meadow near the camera: a few gentle bumps. p = (x, z).
fn meadowH(p: vec2<f32>) -> f32 {
  let x = p.x;
  let fz = -p.y;
  var h = 8.5 * exp(-((x - 44.0) * (x - 44.0) + (fz - 70.0) * (fz - 70.0)) / 1458.0);
  h += 1.9 * exp(-((x + 16.0) * (x + 16.0) + (fz - 34.0) * (fz - 34.0)) / 242.0);
  h += -0.6 * exp(-((x - 3.0) * (x - 3.0) + (fz - 9.0) * (fz - 9.0)) / 72.0);
  h += -5.5 * smoothstep(22.0, 85.0, fz) * (1.0 - smoothstep(-50.0, 14.0, x));
  h += 0.75 * sin(0.11 * x + 0.5) * cos(0.09 * fz + 1.1);
  h += 0.42 * sin(0.23 * x - 0.17 * fz);
  h += 0.22 * sin(0.37 * x + 0.31 * fz + 2.0);
  return h;
}

fn terrainH(p: vec2<f32>) -> f32 {
  return meadowH(p) + farTerrain(p);
}

fn meadowN(p: vec2<f32>) -> vec3<f32> {
  let e = 0.35;
  let dx = meadowH(p + vec2<f32>(e, 0.0)) - meadowH(p - vec2<f32>(e, 0.0));
  let dz = meadowH(p + vec2<f32>(0.0, e)) - meadowH(p - vec2<f32>(0.0, e));
  return normalize(vec3<f32>(-dx, 2.0 * e, -dz));
}

fn firstSnowCover(p: vec2<f32>, clump: f32) -> f32 {
  let drift = fbm(p * vec2<f32>(0.35, 0.63) + 7.17, 3);
  let ripples = vnoise(p * vec2<f32>(2.2, 4.3) - 4.1);
  return 1.0 - smoothstep(0.45, 0.625, 0.52 * clump + 0.30 * drift + 0.18 * ripples);
}

// The tuft structure of the meadow, 0 to 1: drives blade height and self-shadowing.
fn grassField(p: vec2<f32>) -> f32 {
  return 0.55 * vnoise(p * 0.85) + 0.30 * vnoise(p * 0.21 + 40.0) + 0.15 * vnoise(p * 2.9 + 11.0);
}
