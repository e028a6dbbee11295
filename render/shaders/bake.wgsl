// The offline-quality bake passes: the terrain light map, the blade shadow cascades, one lens
// pass of the scene (sky, far hills, ground, blades, wildflowers), the running average of the
// passes, the resolve into the plate, and the mip downsample.

@group(0) @binding(0) var<uniform> u: BakeUniforms;
@group(0) @binding(1) var sm0: texture_depth_2d;
@group(0) @binding(2) var sm1: texture_depth_2d;
@group(0) @binding(3) var sm2: texture_depth_2d;
@group(0) @binding(4) var lightMapT: texture_2d<f32>;
@group(0) @binding(5) var cmpS: sampler_comparison;
@group(0) @binding(6) var linearS: sampler;
@group(0) @binding(7) var nearestS: sampler;
@group(0) @binding(10) var srcT: texture_2d<f32>;
@group(0) @binding(11) var auxT: texture_2d<f32>;
@group(0) @binding(12) var<uniform> r: ResolveUniforms;
@group(1) @binding(0) var<uniform> sp: ShadowPass;

struct QuadOut {
  @builtin(position) position: vec4<f32>,
  @location(0) uv: vec2<f32>,
}

fn quadCorner(i: u32) -> vec2<f32> {
  return vec2<f32>(f32((i << 1u) & 2u), f32(i & 2u));
}

// One triangle covering the whole target; uv (0, 0) is the top-left corner.
@vertex
fn quadVS(@builtin(vertex_index) i: u32) -> QuadOut {
  let p = quadCorner(i);
  var out: QuadOut;
  out.position = vec4<f32>(2.0 * p - 1.0, 0.0, 1.0);
  out.uv = vec2<f32>(p.x, 1.0 - p.y);
  return out;
}

// One mip level drawn from the level above, sampled bilinearly at this level's texel centres.
@fragment
fn downsampleFS(@location(0) uv: vec2<f32>) -> @location(0) vec4<f32> {
  return textureSampleLevel(srcT, linearS, uv, 0.0);
}

// ---- Terrain light map: a fan in front of the camera, bearing across, log distance down.

fn groundAxes() -> mat2x2<f32> {
  let fwd = normalize(u.camFwd.xz);
  return mat2x2<f32>(fwd, vec2<f32>(-fwd.y, fwd.x));
}

// The light map coordinates of a ground point (x, z): the inverse of the fan mapping.
fn hillMapUV(p: vec2<f32>) -> vec2<f32> {
  let axes = groundAxes();
  let d = p - u.camPos.xz;
  let angle = atan2(dot(d, axes[1]), dot(d, axes[0]));
  let rr = max(length(d), u.hillMap.y);
  return vec2<f32>(angle / u.hillMap.x * 0.5 + 0.5, log(rr / u.hillMap.y) / log(u.hillMap.z / u.hillMap.y));
}

// (sun visibility, sky openness, 0, 1) of the ground under the texel.
@fragment
fn hillLightFS(@location(0) uv: vec2<f32>) -> @location(0) vec4<f32> {
  let axes = groundAxes();
  let angle = (2.0 * uv.x - 1.0) * u.hillMap.x;
  let rr = u.hillMap.y * pow(u.hillMap.z / u.hillMap.y, uv.y);
  let p = u.camPos.xz + (axes[0] * cos(angle) + axes[1] * sin(angle)) * rr;
  let h0 = terrainH(p);
  let L = u.sunDir.xyz;
  // March towards the sun; the stride and the penumbra grow with the distance marched.
  var vis = 1.0;
  var t = 3.0;
  for (var i = 0; i < 60; i++) {
    let q = vec3<f32>(p.x, h0 + 0.5, p.y) + L * t;
    let clear = q.y - terrainH(q.xz);
    vis = min(vis, saturate(0.5 + clear / (0.045 * t + 0.6)));
    t = t * 1.105;
  }
  // Low in a fold, high on a crest.
  var open = 0.0;
  for (var i = 0; i < 8; i++) {
    let a = 0.7853982 * f32(i) + 0.3;
    let dv = vec2<f32>(cos(a), sin(a));
    let s1 = (terrainH(p + 18.0 * dv) - h0) / 18.0;
    let s2 = (terrainH(p + 70.0 * dv) - h0) / 70.0;
    open += 1.0 - saturate(2.6 * max(s1, s2));
  }
  return vec4<f32>(vis, open / 8.0, 0.0, 1.0);
}

// ---- Blade geometry and the shadow cascades.

struct BladeGeom {
  base: BladeBase,
  pw: vec3<f32>,
  nrm: vec3<f32>,
  t: f32,   // along the blade
  sd: f32,  // across it
}

// Nine vertices: a strip of four left/right pairs at t = 0, 0.25, 0.5, 0.75 and the tip.
fn bladeGeom(vid: u32, iid: u32) -> BladeGeom {
  var g: BladeGeom;
  g.base = bladeBase(iid);
  if (vid >= 8u) {
    g.t = 1.0;
    g.sd = 0.0;
  } else {
    g.t = f32(vid >> 1u) * 0.25;
    g.sd = select(-1.0, 1.0, (vid & 1u) == 1u);
  }
  let b = g.base;
  let p = bladePoint(b.root, b.side, b.lean, b.H, b.W, g.t, g.sd);
  g.pw = p.pw;
  g.nrm = p.nrm;
  return g;
}

// Beyond the far plane: the rasteriser drops it.
const kCulled = vec4<f32>(0.0, 0.0, 2.0, 1.0);

@vertex
fn bladeShadowVS(@builtin(vertex_index) vid: u32, @builtin(instance_index) iid: u32) -> @builtin(position) vec4<f32> {
  let g = bladeGeom(vid, iid);
  if (g.base.dead) {
    return kCulled;
  }
  return u.shadowMat[u32(sp.info.x)] * vec4<f32>(g.pw, 1.0);
}

// The cascade is chosen at a dithered distance, per pixel and pass, so the seams between the
// cascades dissolve once the passes are averaged.
fn sunShadow(pw: vec3<f32>, dcam: f32, fragPos: vec4<f32>) -> f32 {
  let px = u32(fragPos.x);
  let py = u32(fragPos.y);
  let lensPass = u32(u.ground.z);
  let dither = u2f(hashU((px * 0x9E3779B1u) ^ hashU(py + lensPass * 7919u)));
  return cascadeSun(pw, dcam * (0.88 + 0.24 * dither));
}

// ---- Scene pass.

// location 0: linear scene light, a = how much stands in front of the live blades;
// location 1: (world x, world z, sway in uv units, ground mask).
struct BakeOut {
  @location(0) color: vec4<f32>,
  @location(1) aux: vec4<f32>,
}

// Points on the focus plane stay put; everything else shifts by the lens offset in proportion
// to (1 - depth / focus), far points by at most the far aperture scale.
fn projectLens(pw: vec3<f32>) -> vec4<f32> {
  var pv = u.view * vec4<f32>(pw, 1.0);
  let depth = -pv.z;
  let far = select(1.0, u.sunDir.w, depth > u.lens.z);
  let shifted = pv.xy - u.lens.xy * (1.0 - depth / u.lens.z) * far;
  pv = vec4<f32>(shifted, pv.z, pv.w);
  let clip = u.proj * pv;
  return vec4<f32>(clip.xy + u.jitter.xy * clip.w, clip.z, clip.w);
}

struct SkyOut {
  @builtin(position) position: vec4<f32>,
  @location(0) ndc: vec2<f32>,
}

@vertex
fn skyVS(@builtin(vertex_index) i: u32) -> SkyOut {
  let p = 2.0 * quadCorner(i) - 1.0;
  var out: SkyOut;
  out.position = vec4<f32>(p, 1.0, 1.0);
  out.ndc = p;
  return out;
}

fn pow4(x: f32) -> f32 {
  let x2 = x * x;
  return x2 * x2;
}

@fragment
fn skyFS(@location(0) ndcIn: vec2<f32>) -> BakeOut {
  let ndc = ndcIn - u.jitter.xy;
  // The lens shift of points at infinity, so far silhouettes get the right blur.
  let vxy = ndc * u.frustum.xy + u.lens.xy * u.sunDir.w / u.lens.z;
  let dir = normalize(u.camFwd.xyz + u.camRight.xyz * vxy.x + u.camUp.xyz * vxy.y);
  let L = u.sunDir.xyz;
  let el = dir.y / max(length(dir.xz), 0.0001);
  let az = atan2(dir.x, -dir.z);
  let px = 2.0 * u.frustum.y / u.jitter.w;

  var sky = mix(u.skyHorizon.rgb, u.skyZenith.rgb, pow(saturate(3.0 * el), 0.6));
  let sd = saturate(dot(dir, L));
  let sdh = saturate(dot(normalize(dir.xz), normalize(L.xz + vec2<f32>(0.00001, 0.0))));
  // A warm band along the horizon, strongest towards the sun.
  sky = mix(sky, u.fogWarm.rgb,
            exp(-7.5 * max(el, 0.0)) * (0.22 + 0.78 * sdh * sdh * sdh) * 0.85 * u.fogWarm.a);
  let sd2 = sd * sd;
  let sd8 = pow4(sd2);
  sky += u.sunColor.rgb * (0.030 * sd2 * sd2 + 0.16 * sd8 * sd8 * sd8);
  sky = mix(sky, fogTint(dir), exp(-26.0 * max(el, 0.0)) * 0.75);

  // High thin streaks; the interactive clouds are drawn live.
  let s = fbm(vec2<f32>(2.6 * az, 13.0 * el) * vec2<f32>(1.0, 2.2) + vec2<f32>(3.1, 8.7), 4);
  let streak = smoothstep(0.50, 0.80, s) * smoothstep(0.10, 0.34, el);
  let streakColor = mix(vec3<f32>(1.0), 1.25 * u.fogWarm.rgb, 0.55 * u.fogWarm.a) * (0.75 + 0.6 * sd);

  if (u.night.w > 0.5) {
    // Dusk: a fixed gradient, a thin amber belt cooling to periwinkle, under the streaks.
    let x = saturate(0.5 + 0.5 * ndc.x);
    let t = clamp(1.42857 * (1.0 - ndc.y), 0.0, 1.23);
    let t2 = t * t;
    let t4 = t2 * t2;
    let x2 = x * x;
    let red = 0.097 + 0.077 * x2 + t * (0.117 + 0.11 * x) + t4 * (0.30 + 8.7 * x2 * t2);
    let green = 0.128 + 0.037 * x2 + t * (0.043 + 0.056 * x) + (0.034 + 0.23 * x2 * t) * t4;
    let blue = max(0.321 + 0.048 * x - t * (0.024 + 0.023 * x) - t4 * (0.071 + 0.204 * x), 0.128);
    sky = mix(vec3<f32>(red, green, blue), streakColor, 0.22 * streak);
  } else {
    sky = mix(sky, streakColor, 0.22 * streak);
    if (u.hillMap.w > 0.5) {
      let ember = smoothstep(0.18, 0.95, sdh) * exp(-4.8 * max(el, 0.0));
      sky = mix(sky, vec3<f32>(0.15, 0.256, 0.46), 0.51 * (1.0 - sdh));
      sky = mix(sky, vec3<f32>(1.36, 0.57, 0.32), 0.56 * ember * sdh);
    }
  }

  // The last range behind the real hills, so that the land does not simply stop.
  let seed = 13.7 + 0.013 * u.misc.x;
  let n = fbm(vec2<f32>(2.1 * az + seed, 1.37 * seed), 5);
  let height = 0.022 + 0.085 * (n - 0.35);
  let cover = smoothstep(-px, px, height - el);
  let rangeColor = mix(u.hillGrass.rgb * (0.3 * (u.sunColor.r + u.sunColor.g + u.sunColor.b)), fogTint(dir), 0.90);
  var out: BakeOut;
  out.color = vec4<f32>(mix(sky, rangeColor, cover), 0.0);
  out.aux = vec4<f32>(0.0);
  return out;
}

struct GroundOut {
  @builtin(position) position: vec4<f32>,
  @location(0) world: vec3<f32>,
  @location(1) normal: vec3<f32>,
}

// One fan of rings from under the camera to 2700 m: the soil between the blades close by and,
// from the meadow's edge on, the far hills.
@vertex
fn groundVS(@builtin(vertex_index) vid: u32, @builtin(instance_index) iid: u32) -> GroundOut {
  let nearRings = u32(u.ground.x);
  let k = vid >> 1u;
  let ring = iid + (vid & 1u);
  // A little wider than the grass wedge, so no gap shows at the sides.
  let ang = (2.0 * f32(k) / u.ground.y - 1.0) * (u.dist.z + 0.06);
  let rEdge = 1.1 * u.dist.y;
  var rr: f32;
  if (ring <= nearRings) {
    rr = radialFromU(f32(ring) / u.ground.x, 0.5 * u.dist.w, u.dist.x, rEdge);
  } else {
    rr = rEdge * pow(2700.0 / rEdge, f32(ring - nearRings) / u.ground.w);
  }
  let pxz = fanPoint(ang, rr);
  let pw = vec3<f32>(pxz.x, terrainH(pxz), pxz.y);
  // A span that grows with distance, so far crests stay smooth.
  let e = max(0.35, 0.006 * rr);
  let hx = terrainH(pxz + vec2<f32>(e, 0.0)) - terrainH(pxz - vec2<f32>(e, 0.0));
  let hz = terrainH(pxz + vec2<f32>(0.0, e)) - terrainH(pxz - vec2<f32>(0.0, e));
  var out: GroundOut;
  out.position = projectLens(pw);
  out.world = pw;
  out.normal = normalize(vec3<f32>(-hx, 2.0 * e, -hz));
  return out;
}

fn snowRelief(q: vec2<f32>) -> f32 {
  return 0.099 * fbm(q * vec2<f32>(1.3, 2.3), 3) + 0.024 * fbm(10.8 * q, 2) + 0.006 * vnoise(43.0 * q);
}

// Powder snow over the soil at w, seen from distance d.
fn groundSnow(colour: vec3<f32>, w: vec3<f32>, N: vec3<f32>, d: f32, n: f32, sh: f32) -> vec3<f32> {
  let p = w.xz;
  let L = u.sunDir.xyz;
  let coat = firstSnowCover(p, grassField(p));
  let e = max(0.008, 1.2 * d * u.blade.z);
  let h = snowRelief(p);
  let Ns = normalize(N + vec3<f32>(h - snowRelief(p + vec2<f32>(e, 0.0)), 0.0,
                                   h - snowRelief(p + vec2<f32>(0.0, e))) * (0.78 / e));
  var sun = saturate(dot(Ns, L) + 0.035) * sh * lightPatch(p);
  var fill = vec3<f32>(0.258, 0.284, 0.438) * (0.78 + 0.45 * n);
  if (u.night.w > 0.5) {
    fill = vec3<f32>(0.188, 0.183, 0.352) * (0.78 + 0.44 * n);
    sun = 1.06 * sun;
    let edge = smoothstep(0.048, 0.095, (w.y - u.camPos.y) / d);
    fill += vec3<f32>(0.36, 0.113, 0.025) * edge * edge;
  }
  var powder = fill + u.sunColor.rgb * vec3<f32>(0.94, 0.73, 0.65) * sun;
  // Sparse facets, locked to the world.
  let g = 53.0 * p;
  let facet = hash2i(vec2<i32>(floor(g)));
  let o = fract(g) - 0.5;
  let glint = smoothstep(0.987, 1.0, facet) * exp(-15.0 * dot(o, o));
  powder += u.sunColor.rgb * glint * sun * coat * 1.8 * (1.0 - smoothstep(12.0, 31.0, d));
  powder = powder * (0.65 + 3.3 * h) * mix(0.66, 1.04, coat);
  return mix(colour, powder, 0.29 + 0.71 * smoothstep(0.0, 0.74, coat));
}

fn hillRelief(q: vec2<f32>, k1: f32, k2: f32) -> f32 {
  return 0.55 * k1 * fbm(0.36 * q, 2) + 2.6 * k2 * fbm(0.085 * q + 9.0, 2);
}

// Grass seen from too far to tell the blades apart: a soft canopy with tussock relief, drier
// and darker patches, and the light the terrain map gives.
fn hillShade(w: vec3<f32>, N0: vec3<f32>, d: f32) -> vec3<f32> {
  let p = w.xz;
  let L = u.sunDir.xyz;
  let V = normalize(u.camPos.xyz - w);
  let foot = d * u.blade.z;
  // Relief bands fade once their bumps are smaller than a couple of pixels.
  let k1 = saturate(1.0 / (5.0 * 0.36 * foot) - 0.25);
  let k2 = saturate(1.0 / (5.0 * 0.085 * foot) - 0.25);
  let e = max(foot, 0.25);
  let r0 = hillRelief(p, k1, k2);
  let rx = hillRelief(p + vec2<f32>(e, 0.0), k1, k2);
  let rz = hillRelief(p + vec2<f32>(0.0, e), k1, k2);
  let N = normalize(N0 + vec3<f32>(-(rx - r0) / e, 0.0, -(rz - r0) / e));

  let patchy = fbm(0.011 * p + 5.0, 3);
  let heath = fbm(0.047 * p + 17.0, 2);
  // Steeper ground carries thinner, darker cover.
  var albedo = mix(u.hillGrass.rgb, u.hillDry.rgb, 0.70 * smoothstep(0.40, 0.70, patchy)) *
               (0.70 + 0.60 * heath) * (0.86 + 0.28 * (k1 * fbm(1.3 * p, 2) + (1.0 - k1) * 0.5)) *
               mix(1.0, 0.66, saturate(3.4 * (1.0 - N0.y)));

  let lm = textureSampleLevel(lightMapT, linearS, hillMapUV(p), 0.0).rg;
  let lmK = smoothstep(u.hillMap.y, 1.5 * u.hillMap.y, length(p - u.camPos.xz));
  let vis = mix(1.0, lm.r, lmK);
  let open = mix(1.0, lm.g, lmK);

  let wrap = saturate((dot(N, L) + 0.10) / 1.10);
  let back0 = saturate(dot(-V, L));
  let back = back0 * back0 * back0;
  let sun = u.sunColor.rgb * vis * lightPatch(p);
  let skyAmb = mix(u.skyZenith.rgb, u.skyHorizon.rgb, 0.35) * u.skyZenith.a;
  let toSun = dot(N, normalize(vec3<f32>(L.x, 0.55, L.z)));
  var amb = mix(u.groundBounce.rgb, skyAmb, 0.5 + 0.5 * N.y) * (0.20 + 0.80 * open * open) *
            (0.60 + 0.55 * saturate(toSun)) * 0.80;

  if (u.hillMap.w > 0.5) {
    let line = w.y + 62.0 * (heath - 0.5) + 24.0 * (patchy - 0.5);
    let summit = smoothstep(54.0, 131.0, line);
    let mantle = smoothstep(0.83, 0.994, N.y) * (0.08 + 0.88 * summit);
    let close = 1.0 - smoothstep(126.0, 230.0, d);
    albedo = mix(albedo, vec3<f32>(0.71, 0.73, 0.82), mix(mantle, 0.66, close));
    amb += vec3<f32>(0.058, 0.061, 0.095) * open;
  }

  if (u.night.w > 0.5) {
    // The folded hills sit in the shade of the range behind them.
    let crest = smoothstep(75.0, 152.0, w.y);
    let veil = (1.0 - smoothstep(0.0, 80.0, w.y)) * smoothstep(340.0, 780.0, d);
    let slate = vec3<f32>(0.016, 0.020, 0.044) * (0.36 + 0.64 * open) +
                vec3<f32>(0.030, 0.028, 0.051) * saturate(toSun) * (0.4 + 0.6 * patchy) +
                vec3<f32>(0.024, 0.018, 0.032) * veil +
                vec3<f32>(0.080, 0.048, 0.070) * smoothstep(0.20, 0.86, toSun) * crest * heath;
    let rock = vec3<f32>(0.218, 0.116, 0.069) * wrap * vis * (0.40 + crest) * (0.36 + 0.64 * heath);
    let cap = albedo * (vec3<f32>(0.083, 0.085, 0.168) + wrap * vis * vec3<f32>(0.66, 0.34, 0.235));
    return slate + rock + (cap * (0.37 + 0.63 * crest) + vec3<f32>(0.01, 0.013, 0.036)) * u.hillMap.w;
  }
  return albedo * (sun * wrap * (1.0 + 0.55 * back) + amb);
}

@fragment
fn groundFS(in: GroundOut) -> BakeOut {
  let w = in.world;
  let p = w.xz;
  let N = normalize(in.normal);
  let L = u.sunDir.xyz;
  let d = length(w - u.camPos.xyz);
  let farK = smoothstep(0.62 * u.dist.y, 0.98 * u.dist.y, d);
  var colour = vec3<f32>(0.0);
  if (farK < 1.0) {
    // The soil between the blades.
    let n = fbm(3.0 * p, 3);
    let albedo = mix(1.5 * u.grassRoot.rgb, 0.30 * u.grassTip.rgb, n);
    let sh = sunShadow(w + vec3<f32>(0.0, 0.01, 0.0), d, in.position);
    let amb = 0.22 * mix(u.groundBounce.rgb, u.skyZenith.rgb * u.skyZenith.a, 0.5 + 0.5 * N.y);
    colour = albedo * (0.8 * u.sunColor.rgb * saturate(dot(N, L)) * sh + amb);
    if (u.hillMap.w > 0.5) {
      colour = groundSnow(colour, w, N, d, n, sh);
    }
  }
  if (farK > 0.0) {
    colour = mix(colour, hillShade(w, N, d), farK);
  }
  var out: BakeOut;
  out.color = vec4<f32>(applyFog(colour, w), 0.0);
  out.aux = vec4<f32>(w.x, w.z, 0.0, 1.0);
  return out;
}

// ---- Blades and wildflowers.

struct BladeOut {
  @builtin(position) position: vec4<f32>,
  @location(0) world: vec3<f32>,
  @location(1) normal: vec3<f32>,
  @location(2) groundNormal: vec3<f32>,
  @location(3) params: vec4<f32>,  // t along the blade, side -1 to 1, random a, random b
  @location(4) shade: vec4<f32>,   // dryness, tuft shade, distance from the camera, sway
  @location(5) lpatch: vec2<f32>,  // light patch, cover
}

@vertex
fn bladeVS(@builtin(vertex_index) vid: u32, @builtin(instance_index) iid: u32) -> BladeOut {
  let g = bladeGeom(vid, iid);
  let b = g.base;
  var out: BladeOut;
  if (b.dead) {
    out.position = kCulled;
    out.normal = vec3<f32>(0.0, 1.0, 0.0);
    out.groundNormal = vec3<f32>(0.0, 1.0, 0.0);
    out.lpatch = vec2<f32>(1.0, 0.0);
    return out;
  }
  let tuft = 1.0 - bladeTuft(b.pxz, b.clump, b.dcam) * (1.0 - 0.65 * g.t);
  // In uv units: tips move, roots do not.
  let sway = g.t * g.t * b.H * 0.24 / (b.dcam * 2.0 * u.frustum.x);
  out.position = projectLens(g.pw);
  out.world = g.pw;
  out.normal = g.nrm;
  out.groundNormal = meadowN(b.pxz);
  out.params = vec4<f32>(g.t, g.sd, b.ra, b.rb);
  out.shade = vec4<f32>(bladeDryness(b.pxz), tuft, b.dcam, sway);
  out.lpatch = vec2<f32>(lightPatch(b.pxz), b.cover);
  return out;
}

@fragment
fn bladeFS(in: BladeOut) -> BakeOut {
  let w = in.world;
  let V = normalize(u.camPos.xyz - w);
  let sh = sunShadow(w, in.shade.z, in.position) * in.shade.y;
  let colour = bladeShade(in.params.x, in.params.y, in.params.z, in.params.w, in.shade.x,
                          in.lpatch.x, sh, normalize(in.normal), in.groundNormal, V);
  var out: BakeOut;
  // Counted double: where a near plate blade covers half a pixel or more, the plate is shown
  // unchanged over the live blades.
  out.color = vec4<f32>(applyFog(colour, w), 2.0 * in.lpatch.y);
  out.aux = vec4<f32>(w.x, w.z, in.shade.w, 1.0);
  return out;
}

struct FlowerOut {
  @builtin(position) position: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) world: vec3<f32>,
  @location(2) @interpolate(flat) params: vec4<f32>,  // kind, petals, phase, size in pixels
  @location(3) @interpolate(flat) shade: vec4<f32>,   // light, distance, sway, random
  @location(4) @interpolate(flat) cover: f32,
}

@vertex
fn flowerVS(@builtin(vertex_index) vid: u32, @builtin(instance_index) i: u32) -> FlowerOut {
  let nT = u32(u.grid.z);
  let ix = i % nT;
  let iy = i / nT;
  var rnd: array<f32, 7>;
  var h = hashU((i + 0x51ed270bu) ^ (u32(u.misc.x) * 0x85ebca6bu));
  rnd[1] = u2f(h);
  for (var k = 2; k <= 6; k++) {
    h = hashU(h + 0x68bc21ebu);
    rnd[k] = u2f(h);
  }
  let ang = ((f32(ix) + rnd[1]) / u.grid.z * 2.0 - 1.0) * u.dist.z;
  let rr = radialFromU((f32(iy) + rnd[2]) / u.grid.w, u.dist.w, u.dist.x, u.dist.y);
  let pxz = fanPoint(ang, rr);

  let clump = grassField(pxz);
  let gh = u.blade.y * (0.40 + 1.25 * smoothstep(0.22, 0.78, clump));
  var centre = vec3<f32>(pxz.x, meadowH(pxz) + gh * (0.80 + 0.4 * rnd[4]), pxz.y);
  // Near daisies reach above the long grass and catch the defocused light.
  let nearBloom = u.liveStyle.w * (1.0 - smoothstep(6.0, 13.0, rr));
  centre.y += nearBloom * (0.15 + gh * (0.45 + 0.55 * rnd[4]));

  let dcam = length(u.camPos.xyz - centre);
  let pxSize = u.blade.z * dcam;
  var kind = 2.0;
  var radius = mix(0.009, 0.014, rnd[6]);
  if (rnd[5] < 0.74 + 0.16 * u.liveStyle.w) {
    kind = 0.0;
    radius = mix(0.012, 0.020, rnd[6]);
  } else if (rnd[5] < 0.92) {
    kind = 1.0;
    radius = mix(0.010, 0.016, rnd[6]);
  }
  let realR = radius * (1.0 + 0.94 * u.liveStyle.w + 1.12 * nearBloom);
  let R = max(realR, 0.62 * pxSize);

  // Drifts; far away a flower smaller than a pixel is thinned out by the area ratio instead
  // of growing, and a far slope dusted evenly with white would read as noise.
  let drift = fbm(0.11 * pxz + 7.3, 3);
  var prob = (0.02 + 0.98 * smoothstep(0.42, 0.72, drift)) * u.misc.w;
  prob = mix(prob, u.misc.w * (0.16 + 0.60 * drift), nearBloom);
  prob = prob * (1.0 - 0.55 * u.liveStyle.w * smoothstep(17.0, 50.0, rr));
  prob = prob * (realR / R) * (realR / R);
  prob = prob * mix(1.0, 0.40, smoothstep(14.0, 70.0, rr));

  var out: FlowerOut;
  // A draw at or above the probability is no flower, so a probability of 0 draws none.
  if (rnd[3] >= prob || dot(pxz - u.camPos.xz, fanForward()) < 0.35) {
    out.position = kCulled;
    return out;
  }
  let q = vec2<f32>(f32(vid & 1u), f32(vid >> 1u)) * 2.0 - 1.0;
  let up = normalize(0.8 * u.camUp.xyz + vec3<f32>(0.0, 0.2, 0.0));
  let pw = centre + u.camRight.xyz * q.x * R + up * q.y * R * (0.82 - 0.22 * u.liveStyle.w);
  out.position = projectLens(pw);
  out.uv = q;
  out.world = pw;
  let petals = select(5.0, floor(5.0 + 4.0 * rnd[6]), kind == 0.0);
  out.params = vec4<f32>(kind, petals, 6.2831853 * rnd[1], R / pxSize);
  out.shade = vec4<f32>(lightPatch(pxz), dcam, gh * 0.24 / (dcam * 2.0 * u.frustum.x), rnd[4]);
  out.cover = select(0.0, 1.0, u.live.w > 0.0 && rr < u.live.w);
  return out;
}

@fragment
fn flowerFS(in: FlowerOut) -> BakeOut {
  let rr = length(in.uv);
  let a = atan2(in.uv.y, in.uv.x);
  let petals = in.params.y;
  let phase = in.params.z;
  // The petal outline is drawn only once the flower is big enough to show it.
  let detail = smoothstep(1.6, 4.0, in.params.w);
  let outline = mix(1.0, 0.74 + 0.26 * cos(a * petals + phase), detail);
  if (rr > outline) {
    discard;
  }
  // Petals stay well below paper white, or full sun burns them out to identical dots.
  var petal = vec3<f32>(0.34, 0.24, 0.62);
  var heart = vec3<f32>(0.88, 0.76, 0.22);
  if (in.params.x < 0.5) {
    petal = vec3<f32>(0.60, 0.60, 0.56);
    heart = vec3<f32>(0.85, 0.58, 0.05);
  } else if (in.params.x < 1.5) {
    petal = vec3<f32>(0.74, 0.52, 0.04);
    heart = vec3<f32>(0.70, 0.42, 0.03);
  }
  let albedo = mix(petal, heart, detail * (1.0 - smoothstep(0.22, 0.36, rr))) *
               (0.9 + 0.1 * cos(a * petals + phase)) * (0.86 + 0.26 * in.shade.w);
  let w = in.world;
  let V = normalize(u.camPos.xyz - w);
  let back0 = saturate(dot(-V, u.sunDir.xyz));
  let back = back0 * back0;
  let sh = sunShadow(w, in.shade.y, in.position);
  let sun = u.sunColor.rgb * in.shade.x * mix(0.10, 1.0, sh);
  let amb = mix(u.groundBounce.rgb, u.skyZenith.rgb * u.skyZenith.a, 0.8);
  let colour = albedo * (sun * (0.60 + 0.45 * back) + amb) *
               (1.0 - 0.35 * u.liveStyle.w * smoothstep(6.0, 14.0, in.shade.y));
  var out: BakeOut;
  // A flower is small and bright: whatever the lens leaves of it must not sink into the grass.
  out.color = vec4<f32>(applyFog(colour, w), 5.0 * in.cover);
  out.aux = vec4<f32>(w.x, w.z, in.shade.z, 1.0);
  return out;
}

// ---- Accumulation and resolve.

// With the pipeline's constant blend the target becomes (k · old + new) / (k + 1); for the
// half-size aux target the linear sampler averages the four source texels under each texel.
@fragment
fn accumFS(@location(0) uv: vec2<f32>) -> @location(0) vec4<f32> {
  return textureSampleLevel(srcT, linearS, uv, 0.0);
}

// The lens blur left between the lens samples, in pixels, of an averaged aux sample.
fn fillRadius(a: vec4<f32>) -> f32 {
  let wp = a.xy / max(a.w, 0.001);
  let depth = max(dot(wp - r.cam.xy, r.cam.zw), 0.3);
  // Sky, with mask 0, counts as infinitely far.
  let inv = a.w / depth;
  var radius = r.dof.x * abs(r.dof.y - inv) * r.dof.z;
  if (inv < r.dof.y) {
    radius = radius * r.farApertureScale;
  }
  return radius;
}

@fragment
fn resolveFS(in: QuadOut) -> @location(0) vec4<f32> {
  let uv = in.uv;
  let c4 = textureSampleLevel(srcT, nearestS, uv, 0.0);
  var colour = c4.rgb;
  var cover = c4.a;
  // Fill the gaps that strongly defocused parts show between the sharp lens samples, from
  // neighbours that are themselves as blurred.
  let fill = fillRadius(textureSampleLevel(auxT, linearS, uv, 0.0));
  if (fill > 0.6) {
    var sum = c4;
    var weights = 1.0;
    for (var i = 0; i < 28; i++) {
      let fr = sqrt((f32(i) + 0.5) / 28.0);
      let angle = 2.39996323 * f32(i) + 0.7;
      let uv2 = uv + vec2<f32>(cos(angle), sin(angle)) * fr * fill * r.size.zw;
      let tf = fillRadius(textureSampleLevel(auxT, linearS, uv2, 0.0));
      let wgt = saturate(tf - fr * fill + 1.0);
      sum += wgt * textureSampleLevel(srcT, linearS, uv2, 0.0);
      weights += wgt;
    }
    colour = sum.rgb / weights;
    cover = sum.a / weights;
  }
  colour = gradePicture(colour, r.params, 2.0 * uv - 1.0);
  // Dither against banding in the 8-bit sky.
  let px = u32(in.position.x);
  let py = u32(in.position.y);
  let n = u2f(hashU((px * 0x9E3779B1u) ^ hashU(py)));
  colour += (n - 0.5) / 255.0 * 0.18;
  if (r.dof.w > 0.0) {
    let g1 = u2f(hashU((px * 0x85EBCA6Bu) ^ hashU(py * 0xC2B2AE35u + 17u)));
    let g2 = u2f(hashU((py * 0x27D4EB2Fu) ^ hashU(px + 977u)));
    let l = dot(colour, vec3<f32>(0.2126, 0.7152, 0.0722));
    colour += (g1 + g2 - 1.0) * r.dof.w * (0.5 + 2.0 * l * (1.0 - l));
  }
  return vec4<f32>(saturate(colour), saturate(cover));
}
