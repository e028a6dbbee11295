// A grass blade as the bake sees it: everything about a blade that reads the bake uniforms.
// Every module that joins this one declares u (BakeUniforms) at group 0, binding 0, and the
// shadow maps sm0, sm1, sm2 with the comparison sampler cmpS.

// Haze is cool away from the sun and warm towards it.
fn fogTint(dir: vec3<f32>) -> vec3<f32> {
  let a = normalize(dir.xz + vec2<f32>(0.00001, 0.0));
  let b = normalize(u.sunDir.xz + vec2<f32>(0.00001, 0.0));
  let sd = saturate(dot(a, b));
  return mix(u.fog.rgb, u.fogWarm.rgb, sd * sd * sd * u.fogWarm.a);
}

fn applyFog(col: vec3<f32>, wpos: vec3<f32>) -> vec3<f32> {
  let v = wpos - u.camPos.xyz;
  let f = 1.0 - exp(-length(v) * u.fog.a);
  return mix(col, fogTint(v), f);
}

struct BladeBase {
  pxz: vec2<f32>,   // root on the ground plane
  root: vec3<f32>,
  r: f32,           // distance from the fan's apex
  dcam: f32,        // distance from the camera
  clump: f32,
  H: f32,
  W: f32,
  side: vec2<f32>,  // width axis on the ground plane
  lean: vec2<f32>,  // tip offset from the root on the ground plane
  ra: f32,          // colour randoms
  rb: f32,
  rc: f32,          // how a live blade moves
  rd: f32,
  live: f32,        // 1 when the blade is also drawn afresh every frame
  cover: f32,       // how much it counts as standing in front of the live blades
  dead: bool,
}

// The fan's axes on the ground: forward, right, and the apex behind the camera.
fn fanForward() -> vec2<f32> {
  return normalize(u.camFwd.xz);
}

fn fanPoint(ang: f32, r: f32) -> vec2<f32> {
  let fwd = fanForward();
  let rgt = vec2<f32>(-fwd.y, fwd.x);
  let apex = u.camPos.xz - fwd * u.misc.y;
  return apex + (fwd * cos(ang) + rgt * sin(ang)) * r;
}

// Every property of blade iid comes from a hash of its index and the seed.
fn bladeBase(iid: u32) -> BladeBase {
  let nT = u32(u.grid.x);
  let ix = iid % nT;
  let iy = iid / nT;
  var rnd: array<f32, 12>;
  var h = hashU(iid ^ (u32(u.misc.x) * 0x9E3779B9u));
  rnd[1] = u2f(h);
  for (var i = 2; i <= 11; i++) {
    h = hashU(h + 0x68bc21ebu);
    rnd[i] = u2f(h);
  }
  var b: BladeBase;
  let ang = ((f32(ix) + rnd[1]) / u.grid.x * 2.0 - 1.0) * u.dist.z;
  let uu = (f32(iy) + rnd[2]) / u.grid.y;
  b.r = radialFromU(uu, u.dist.w, u.dist.x, u.dist.y);
  let fwd = fanForward();
  b.pxz = fanPoint(ang, b.r);
  let pxz = b.pxz;
  b.root = vec3<f32>(pxz.x, meadowH(pxz), pxz.y);
  let toCam = u.camPos.xyz - b.root;
  b.dcam = length(toCam);
  b.dead = dot(pxz - u.camPos.xz, fwd) < 0.35;
  b.clump = grassField(pxz);
  b.ra = rnd[8];
  b.rb = rnd[3];
  b.rc = rnd[10];
  b.rd = rnd[11];

  var H = u.blade.y * (0.40 + 1.25 * smoothstep(0.22, 0.78, b.clump)) * (0.65 + 0.7 * rnd[3]);
  // Right under the lens the grass reaches into the frame, out of focus.
  H = H * (1.0 + 0.9 * (1.0 - smoothstep(2.0, 6.5, b.r)));
  // The carpet thins into the canopy shading of the ground before it ends.
  H = H * (1.0 - 0.97 * smoothstep(0.70 * u.dist.y, 0.99 * u.dist.y, b.r));

  let pxSize = u.blade.z * b.dcam;
  var W = max(u.blade.x * (0.7 + 0.6 * rnd[4]), u.blade.w * pxSize);

  // Mostly facing the camera, with some twist.
  let tc = normalize(toCam.xz);
  let perp = vec2<f32>(-tc.y, tc.x);
  let tw = (rnd[5] - 0.5) * 1.7;
  b.side = perp * cos(tw) + tc * sin(tw);

  // Loosely along the prevailing wind.
  let la = u.misc.z + (rnd[6] - 0.5) * 3.2;
  var lean = vec2<f32>(cos(la), sin(la)) * H * (0.10 + 0.62 * rnd[7] * rnd[7]);

  if (u.hillMap.w > 0.5) {
    let coat = firstSnowCover(pxz, b.clump);
    var exposed = 1.0 - smoothstep(0.08, 1.0, coat);
    if (u.night.w > 0.5) {
      exposed = exposed * (1.0 - smoothstep(0.30, 0.85, coat));
    }
    b.dead = b.dead || rnd[11] > 0.91 * exposed * (0.36 + 0.64 * exposed);
    let reach = mix(0.17, 0.73, exposed) * (0.70 + 0.57 * rnd[8]);
    H = H * reach;
    lean = lean * reach;
  }

  // A live blade is broader and leans every which way.
  let share = liveShare(b.r, u.live) * u.liveStyle.x;
  let isLive = !b.dead && rnd[9] < share;
  b.live = select(0.0, 1.0, isLive);
  if (isLive) {
    W = max(u.blade.x * u.liveStyle.y * (0.6 + 0.8 * rnd[4]), u.blade.w * pxSize);
    let la2 = u.misc.z + (rnd[6] - 0.5) * u.liveStyle.z;
    lean = vec2<f32>(cos(la2), sin(la2)) * H * (0.12 + 0.75 * rnd[7] * rnd[7]);
  }

  if (u.liveStyle.w > 0.5) {
    let bend = vnoise(1.6 * pxz + 23.1) * 2.0 - 1.0;
    lean.x += H * bend * 0.68;
    lean.y += H * (b.clump - 0.5) * 0.5;
  }

  // A plate blade close by stands in front of the live ones, and counts for less the more
  // live blades mix in.
  if (isLive || u.live.w <= 0.0 || b.r > 0.5 * (u.live.y + u.live.z)) {
    b.cover = 0.0;
  } else {
    b.cover = 1.0 - smoothstep(u.live.x, u.live.y, b.r);
  }
  b.H = H;
  b.W = W;
  b.lean = lean;
  return b;
}

// How much the base of a blade is shaded by taller grass towards the sun: structure where the
// shadow maps are too coarse.
fn bladeTuft(pxz: vec2<f32>, clump: f32, dcam: f32) -> f32 {
  let Lxz = normalize(u.sunDir.xz + vec2<f32>(0.0001, 0.0));
  let hs = grassField(pxz + 0.5 * Lxz);
  let far = smoothstep(20.0, 70.0, dcam);
  return mix(0.25, 0.7, far) * smoothstep(0.0, 0.22, hs - clump);
}

// The colour of a blade point before haze.
fn bladeShade(t: f32, side: f32, rnd: f32, rnd2: f32, dry: f32, lpatch: f32, sh: f32,
              N0: vec3<f32>, tnrm: vec3<f32>, V: vec3<f32>) -> vec3<f32> {
  let L = u.sunDir.xyz;
  let N = select(N0, -N0, dot(N0, V) < 0.0);
  let Nl = normalize(mix(normalize(tnrm), N, 0.42));

  var albedo = mix(u.grassRoot.rgb, u.grassTip.rgb, smoothstep(0.0, 0.9, t));
  albedo = mix(albedo, u.grassDry.rgb * (0.35 + 0.65 * t), dry * 0.28);
  albedo = albedo * (0.70 + 0.60 * rnd);
  albedo.r = albedo.r * (0.82 + 0.36 * rnd2);
  albedo = albedo * (1.0 - 0.16 * (1.0 - abs(side)));

  // An interpolated t can dip a hair below 0 at the root, where pow is undefined.
  let ao = mix(0.15, 1.0, pow(saturate(t), 1.25));
  let wrap = saturate((dot(Nl, L) + 0.25) / 1.25);
  let back0 = saturate(dot(-V, L));
  let back = back0 * back0;
  let thin = 0.25 + 0.75 * t;

  let sun = u.sunColor.rgb * sh * lpatch;
  let amb = mix(u.groundBounce.rgb, u.skyZenith.rgb * u.skyZenith.a, 0.5 + 0.5 * Nl.y) * ao * 0.85;
  // Light through the blade is yellower.
  return albedo * (sun * wrap + amb) + albedo * vec3<f32>(1.00, 1.12, 0.28) * sun * back * thin * 0.80 +
         u.sunColor.rgb * sh * pow(saturate(dot(N, normalize(L + V))), 36.0) * 0.045 * t;
}

fn cascadeTap(c: u32, uv: vec2<f32>, depthRef: f32) -> f32 {
  if (c == 0u) {
    return textureSampleCompareLevel(sm0, cmpS, uv, depthRef);
  }
  if (c == 1u) {
    return textureSampleCompareLevel(sm1, cmpS, uv, depthRef);
  }
  return textureSampleCompareLevel(sm2, cmpS, uv, depthRef);
}

// Sun visibility at pw through the cascade chosen at distance d, with a five-tap filter.
fn cascadeSun(pw: vec3<f32>, d: f32) -> f32 {
  var c = 2u;
  if (d < u.shadowSplit.x) {
    c = 0u;
  } else if (d < u.shadowSplit.y) {
    c = 1u;
  }
  let sc = u.shadowMat[c] * vec4<f32>(pw, 1.0);
  let uv = vec2<f32>(0.5 + 0.5 * sc.x, 0.5 - 0.5 * sc.y);
  if (uv.x < 0.001 || uv.x > 0.999 || uv.y < 0.001 || uv.y > 0.999) {
    return 1.0;
  }
  let depthRef = sc.z - u.shadowBias[c];
  let tx = 1.25 * u.shadowSplit.z;
  var sum = 2.0 * cascadeTap(c, uv, depthRef);
  sum += cascadeTap(c, uv + vec2<f32>(tx, 0.4 * tx), depthRef);
  sum += cascadeTap(c, uv + vec2<f32>(-0.4 * tx, tx), depthRef);
  sum += cascadeTap(c, uv + vec2<f32>(-tx, -0.4 * tx), depthRef);
  sum += cascadeTap(c, uv + vec2<f32>(0.4 * tx, -tx), depthRef);
  return sum / 6.0;
}
