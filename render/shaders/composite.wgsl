// The frame: every binding of the frame module, the shared helpers, the plate, clouds, sheep,
// sprites and the band copy. "live_grass" is joined after this module and uses its bindings.

struct DrawData {
  live: LiveDraw,
  map: vec4<f32>,    // band copy: x the band's first frame row; pictures: slot position, 2k / size
  clock: vec4<f32>,  // pictures: x the churn clock of the sheet's time
}

struct CloudBlit {
  rect: vec4<f32>,   // where the cloud is now, screen pixels: left, top, right, bottom
  shift: vec4<f32>,  // screen pixel to texel offset: sheet 0 in xy, sheet 1 in zw
  fade: vec4<f32>,   // blend sheet 0 to 1; opacity; texels per pixel of sheet 0; of sheet 1
}

@group(0) @binding(0) var<uniform> f: FrameUniforms;
@group(0) @binding(1) var<uniform> d: DrawData;
@group(0) @binding(2) var<storage, read> puffs: array<Puff>;
@group(0) @binding(3) var<storage, read> clouds: array<CloudInstance>;
@group(0) @binding(4) var<storage, read> sheep: array<SheepInstance>;
@group(0) @binding(5) var<storage, read> sprites: array<SpriteInstance>;
@group(0) @binding(6) var<storage, read> blits: array<CloudBlit>;

@group(1) @binding(0) var noiseTex: texture_2d<f32>;
@group(1) @binding(1) var plateTex: texture_2d<f32>;
@group(1) @binding(2) var fieldTex: texture_2d<f32>;
@group(1) @binding(3) var<storage, read> blades: array<LiveBlade>;
@group(1) @binding(4) var linClamp: sampler;
@group(1) @binding(5) var triClamp: sampler;
@group(1) @binding(6) var linRepeat: sampler;
@group(1) @binding(7) var collieTex: texture_2d<f32>;

@group(2) @binding(0) var breezeTex: texture_2d<f32>;
@group(2) @binding(1) var pressTex: texture_2d<f32>;
@group(2) @binding(2) var sheet0: texture_2d<f32>;
@group(2) @binding(3) var sheet1: texture_2d<f32>;
@group(2) @binding(4) var bandTex: texture_2d<f32>;

// Screen pixels (origin top left, y down) to clip space.
fn pxToClip(p: vec2<f32>) -> vec4<f32> {
  return vec4<f32>(p.x * f.viewport.z * 2.0 - 1.0, 1.0 - p.y * f.viewport.w * 2.0, 0.0, 1.0);
}

// The corners of a four-vertex strip: (0, 0), (1, 0), (0, 1), (1, 1).
fn corner4(v: u32) -> vec2<f32> {
  return vec2<f32>(f32(v & 1u), f32(v >> 1u));
}

// Explicit gradients: these fetches sit behind early exits.
fn noiseAt(p: vec2<f32>, gx: vec2<f32>, gy: vec2<f32>) -> vec4<f32> {
  return textureSampleGrad(noiseTex, linRepeat, p, gx, gy);
}

// smoothstep that also runs downhill (a > b).
fn sstep(a: f32, b: f32, x: f32) -> f32 {
  let t = saturate((x - a) / (b - a));
  return t * t * (3.0 - 2.0 * t);
}

// ---- Plate --------------------------------------------------------------------------------

struct PlateOut {
  @builtin(position) pos: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) world: vec2<f32>,
  @location(2) sway: vec3<f32>,   // sway faded at the screen's sides, sway, mask
  @location(3) flags: vec2<f32>,  // something here moves; a cloud's shadow may fall here
  @location(4) press: vec4<f32>,  // soft push x, z; pressed flat; shade
}

fn plateAt(uv: vec2<f32>) -> PlateOut {
  var o: PlateOut;
  o.pos = vec4<f32>(2.0 * uv.x - 1.0, 1.0 - 2.0 * uv.y, 0.0, 1.0);
  o.uv = uv;
  o.world = vec2<f32>(0.0);
  o.sway = vec3<f32>(0.0);
  o.flags = vec2<f32>(0.0);
  o.press = vec4<f32>(0.0);
  return o;
}

@vertex
fn plateSkyVS(@builtin(vertex_index) v: u32) -> PlateOut {
  let uv = vec2<f32>(f32(v & 1u), f32(v >> 1u) * saturate((f.counts.z - 0.5) / f.counts.w));
  return plateAt(uv);
}

const kSwayCap: f32 = 0.011;

@vertex
fn plateGridVS(@builtin(vertex_index) v: u32, @builtin(instance_index) i: u32) -> PlateOut {
  let fieldWidth = f32(textureDimensions(fieldTex).x);
  let column = f32(v >> 1u);
  let row = f32(i + (v & 1u)) + f.counts.z;
  let uv = vec2<f32>(saturate((column - 0.5) / fieldWidth), saturate((row - 0.5) / f.counts.w));
  var o = plateAt(uv);

  var a = textureSampleLevel(fieldTex, linClamp, uv, 0.0);
  let moves = a.z >= 0.00004;
  if (moves) {
    // The displacement must be smooth over at least its own length, or neighbouring pixels
    // cross over and tufts tear: close to the lens a coarser level is read.
    var probe = textureSampleLevel(fieldTex, linClamp, uv, 2.0).z;
    probe = probe / (1.0 + probe / kSwayCap);
    let lod = min(log2(max(probe * f.viewport.x * 0.75, 1.0)) - 2.0, 2.0);
    if (lod > 0.0) {
      a = textureSampleLevel(fieldTex, triClamp, uv, lod);
    }
  }
  let mask = a.w;
  let world = a.xy / max(mask, 0.001);
  var sway = 0.0;
  if (moves) {
    sway = a.z / (1.0 + a.z / kSwayCap);
  }
  let edge = smoothstep(0.0, 0.02, uv.x) * smoothstep(0.0, 0.02, 1.0 - uv.x);

  var shadowed = false;
  let shadows = u32(clamp(f.counts.x, 0.0, f32(ORLUM_MAX_CLOUD_SHADOWS)));
  for (var s = 0u; s < shadows; s++) {
    let c = f.cloudShadow[s];
    let e = (world - c.xy) * vec2<f32>(c.z, 0.69 * c.z);
    // A wide margin: near a crest one mesh step covers a long stretch of ground.
    if (c.w > 0.0 && dot(e, e) < 16.0) {
      shadowed = true;
    }
  }

  o.world = world;
  o.sway = vec3<f32>(sway * edge, sway, mask);
  if (moves) {
    o.flags = vec2<f32>(1.0, select(0.0, 1.0, shadowed));
    if (f.pressCount.x > 0.0) {
      let p = pressAt(world);
      o.press = vec4<f32>(p.soft, p.flat, p.shade);
    }
  }
  return o;
}

@fragment
fn plateFS(in: PlateOut) -> @location(0) vec4<f32> {
  let gx = dpdx(in.world);
  let gy = dpdy(in.world);
  if (in.flags.x <= 0.0) {
    return textureSampleLevel(plateTex, linClamp, in.uv, 0.0);
  }
  let world = in.world;
  let faded = in.sway.x;
  let sway = in.sway.y;
  let mask = in.sway.z;

  let q = 0.016 * world;
  let g1 = noiseAt(q - f.gust.xy, gx * 0.016, gy * 0.016).r;
  let g2 = noiseAt(2.9 * q + vec2<f32>(0.37, 0.11) - f.gust.zw, gx * 0.0464, gy * 0.0464).g;
  let band = smoothstep(0.30, 0.80, g1);
  let gust = band * (0.72 + 0.56 * g2);
  let flutter = 0.6 * sin(f.time.z + 0.9 * world.x + 0.6 * world.y) +
                0.4 * sin(f.time.w + 1.6 * world.x - 1.0 * world.y);
  let bend = (0.05 + 1.15 * gust + 0.07 * flutter * (0.25 + band)) * f.wind.z;

  var off = vec2<f32>(f.wind.x * bend * faded, -abs(bend) * 0.12 * sway);
  var kc = 0.0;
  if (f.cursor.w > 0.0001) {
    let dc = world - f.cursor.xy;
    kc = exp(-dot(dc, dc) / (f.cursor.z * f.cursor.z)) * f.cursor.w * mask;
    off += vec2<f32>(dc.x / (length(dc) + 0.05) * 2.6 * faded, -0.9 * sway) * kc;
  }
  // The plate can only be pulled so far before it tears: it gives less than the live blades.
  let lay = in.press.xy / max(1.0, length(in.press.xy));
  off += vec2<f32>(lay.x * 0.8 * faded, -min(1.0, length(lay) + saturate(in.press.z)) * 0.6 * sway);
  let pressShade = saturate(in.press.w) * saturate(1.2 * mask);

  let p = textureSampleLevel(plateTex, linClamp, in.uv - vec2<f32>(off.x, -off.y), 0.0);
  var colour = p.rgb * mix(vec3<f32>(1.0), f.shadowTint.rgb, pressShade);
  colour *= 1.0 + (max(bend, -0.4) * 0.085 + kc * 0.12) * saturate(420.0 * sway);

  if (in.flags.y > 0.0) {
    var s = 0.0;
    let shadows = u32(clamp(f.counts.x, 0.0, f32(ORLUM_MAX_CLOUD_SHADOWS)));
    for (var i = 0u; i < shadows; i++) {
      let c = f.cloudShadow[i];
      let e = (world - c.xy) * vec2<f32>(c.z, 0.69 * c.z);
      s += c.w * (1.0 - smoothstep(0.09, 1.0, dot(e, e)));
    }
    s = saturate(s) * saturate(1.2 * mask) * f.shadowTint.a;
    colour *= mix(vec3<f32>(1.0), f.shadowTint.rgb, s);
  }
  // Under the live blades the plate is what shows between them: the depth of the grass.
  if (f.liveLook.w > 0.0) {
    let r = length(world - f.liveLook.xy);
    let zone = smoothstep(f.live.x, f.live.y, r) * (1.0 - smoothstep(f.live.z, f.live.w, r));
    colour *= mix(1.0, f.liveLook.z, zone * (1.0 - p.a) * saturate(1.2 * mask));
  }
  return vec4<f32>(colour, p.a);
}

// ---- Clouds ---------------------------------------------------------------------------------

struct CloudOut {
  @builtin(position) pos: vec4<f32>,
  @location(0) p: vec2<f32>,
  @location(1) @interpolate(flat) inst: u32,
}

fn isPasture() -> bool {
  return f.sunScreen.w > 0.5;
}

// Premultiplied colour and coverage of a cloud at screen point p (gradients gx, gy of p), or a
// negative alpha where nothing is.
fn shadeCloud(p: vec2<f32>, gx: vec2<f32>, gy: vec2<f32>, cloud: CloudInstance, alpha: f32,
              churn: f32) -> vec4<f32> {
  let pasture = isPasture();
  let R = max(cloud.look.w, 0.5);
  let softness = max(cloud.look.x, 0.001);
  let seed = cloud.look.z;
  let raggedness = select(1.0, cloud.anim.x, cloud.anim.x > 0.0);
  let flatness = cloud.anim.y;
  let glow = cloud.anim.z;
  let k = max(cloud.anim.w, 0.001);
  let baseY = cloud.shape.w;

  // Noise anchored to the cloud, so that the fluff travels with it.
  let lp = (p - cloud.origin.xy) / (6.0 * R);
  let lgx = gx / (6.0 * R);
  let lgy = gy / (6.0 * R);
  let A = noiseAt(0.55 * lp + vec2<f32>(churn, 3.1 * seed), 0.55 * lgx, 0.55 * lgy);
  let B = noiseAt(1.9 * lp + vec2<f32>(5.3 * seed, -1.4 * churn), 1.9 * lgx, 1.9 * lgy);
  let C = noiseAt(6.5 * lp + vec2<f32>(1.7 * seed + 2.0 * churn, seed), 6.5 * lgx, 6.5 * lgy);
  var warp = ((A.rg - 0.5) * 0.46 + (B.rg - 0.5) * 0.15) * R;
  if (pasture) {
    warp *= mix(0.28, 0.68, flatness);
  }
  let q = p + warp;

  let first = u32(max(cloud.shape.x, 0.0));
  let body = u32(max(cloud.shape.y, 0.0));
  let free = u32(max(cloud.shape.z, 0.0));
  var eBody = 0.0;
  var eFree = 0.0;
  var gBody = vec2<f32>(0.0);
  var gFree = vec2<f32>(0.0);
  var nSum = vec3<f32>(0.0);
  var wSum = 0.0;
  let lift = select(0.55, 0.28, pasture);
  let tau = select(0.16, 0.38, pasture) * R;
  for (var i = 0u; i < body + free; i++) {
    let puff = puffs[first + i].a;
    let d = q - puff.xy;
    let r = max(puff.z, 0.5);
    let dist = length(d);
    let e = exp(-(dist - r) / k);
    let dir = d / max(dist, 0.001);
    if (i < body) {
      eBody += e;
      gBody += e * dir;
    } else {
      eFree += e;
      gFree += e * dir;
    }
    let h2 = 1.0 - dist * dist / (r * r);
    if (h2 > 0.0) {
      let z = r * sqrt(h2) + puff.w * r * lift;
      var w = exp(min(z / tau, 40.0));
      if (pasture) {
        w *= smoothstep(0.0, 0.55, h2);
      }
      nSum += w * vec3<f32>(d, r * sqrt(h2)) / r;
      wSum += w;
    }
  }

  var sdBody = -k * log(max(eBody, 1e-30));
  // A flat, slightly ragged base.
  var baseD = p.y + 0.35 * warp.y + (B.b - 0.5) * 0.10 * R - baseY;
  if (pasture) {
    baseD += 0.02 * R;
  }
  let kb = 0.6 * k;
  let flat = kb * log(exp(clamp(sdBody / kb, -30.0, 30.0)) + exp(clamp(baseD / kb, -30.0, 30.0)));
  sdBody = mix(sdBody, flat, flatness);
  // The free puffs stay apart, so that the flat base does not cut them off.
  let eBodyFlat = exp(clamp(-sdBody / k, -60.0, 60.0));
  var sd = -k * log(eBodyFlat + eFree);
  let gradient = (gBody + gFree) / max(eBody + eFree, 1e-30);

  // The woolly edge.
  sd += ((C.r - 0.5) * 0.75 + (B.a - 0.5)) * softness * raggedness;
  var c = saturate(0.5 - sd / softness);
  c = c * c * (3.0 - 2.0 * c);
  if (c < 0.004) {
    return vec4<f32>(-1.0);
  }

  var N = vec3<f32>(gradient, 0.3);
  if (wSum > 0.0) {
    N = nSum / wSum;
  }
  if (pasture) {
    N = mix(vec3<f32>(gradient, 0.38), N, smoothstep(0.0, 0.62, wSum));
  }
  let inside = saturate(-sd / (0.45 * R));
  N = mix(vec3<f32>(0.9 * gradient, 0.35), N, smoothstep(0.0, 0.5, inside));
  let bumps = (A.ba - 0.5) * 0.55 + (B.rg - 0.5) * 0.50 + (C.gb - 0.5) * 0.16;
  N = vec3<f32>(N.xy + bumps * select(1.0, 0.51, pasture), N.z);
  N = normalize(N);

  // Light in pixel space (y down).
  let sun = f.sunScreen.xyz;
  let L = normalize(vec3<f32>(sun.x, -sun.y, sun.z));
  let ndl = dot(N, L);
  let diffuse = smoothstep(-0.25, 0.95, ndl);
  let up = saturate((baseY - p.y) / max(cloud.origin.z, 1.0));
  // A piece being pulled out hangs in open light again.
  let freeWeight = eFree / max(eFree + eBodyFlat, 1e-30);
  let under = mix(1.0, mix(0.30, 1.0, smoothstep(0.02, 0.70, up)), flatness * (1.0 - freeWeight));
  let lit = diffuse * under;
  let warm = f.lightWarm.rgb;
  let cool = f.lightCool.rgb;
  let shade = mix(0.86 * cool, cool, max(up, freeWeight));
  // Thin edges glow when the light comes from behind.
  let rim = (1.0 - smoothstep(0.0, 0.5, inside)) *
            saturate(0.5 * dot(normalize(gradient + 0.0001), L.xy) + 0.5);

  var colour: vec3<f32>;
  if (pasture) {
    // Broad scattering across overlapping lobes: the base stays in skylight and the warm sun
    // wraps round only the thin sunward edge.
    let mass = flatness * (1.0 - freeWeight);
    let sky = smoothstep(0.0, 0.82, up);
    let flank = clamp((p.x - cloud.origin.x) / (2.3 * R), -1.0, 1.0);
    let key = smoothstep(-0.38, 0.72, 0.39 * ndl + 0.77 * (up - 0.26) + 0.45 * flank * L.x);
    let baseColour = mix(vec3<f32>(0.355, 0.315, 0.304), vec3<f32>(0.306, 0.308, 0.378), sky);
    let milk = mix(baseColour, warm, key * (0.54 + 0.46 * sky));
    let wool = mix(cool, warm, smoothstep(-0.48, 0.65, ndl));
    colour = mix(wool, milk, mass) + 0.038 * (A.r - 0.5) + 0.015 * (C.a - 0.5);
    colour = mix(colour, warm, 0.38 * rim);
  } else {
    colour = mix(shade, warm, lit) * (0.88 + 0.12 * smoothstep(0.0, 0.6, inside + 0.4 * (B.g - 0.5)));
    colour = mix(colour, warm, 0.55 * rim);
  }
  colour += 0.06 * glow;
  let a = c * alpha;
  return vec4<f32>(colour * a, a);
}

// Fleece lit by the scene: light scatters in a wide band across the terminator, and the
// silhouette stays soft with only a few fine fibres. Shared by released fleeces and the sheep.
fn pastureFleece(qn: vec2<f32>, zz: f32, L: vec3<f32>, sharp: f32, nz: vec4<f32>, nz2: vec4<f32>,
                 fleece: f32, rim: f32, inflate: f32, cream: vec3<f32>) -> vec3<f32> {
  let warm = f.lightWarm.rgb;
  let cool = f.lightCool.rgb;
  let smoothNormal = normalize(vec3<f32>(qn, zz + 0.08));
  let sun = dot(smoothNormal, L) + sharp * (0.12 * (nz.r - 0.5) + 0.055 * (nz2.b - 0.5));
  let key = smoothstep(-0.32, 0.49, sun);
  let shade = mix(0.47 * cool, cool, smoothstep(-0.7, 0.92, qn.y));
  let lift = smoothstep(-0.92, 0.42, qn.y);
  var wool = mix(shade, cream * (0.72 + 0.26 * lift), key);
  wool = mix(wool, f.bounce.rgb, 0.28 * (1.0 - lift));
  wool *= 0.955 + 0.135 * fleece + 0.065 * sharp * (nz2.a - 0.5);
  wool += warm * (0.19 * rim + 0.04 * sharp * (nz.g - 0.5));
  return mix(wool, warm, 0.48 * inflate * inflate);
}

// The fleece a sheep becomes on its way back to the clouds: one inflated fleece that opens into
// lobes. Local coordinates blend across neighbouring lobes so that neither normals nor fibres
// jump. Premultiplied colour and coverage, or a negative alpha where nothing is.
fn releasedFleece(p: vec2<f32>, gx: vec2<f32>, gy: vec2<f32>, cloud: CloudInstance) -> vec4<f32> {
  let R = max(cloud.look.w, 0.5);
  let softness = max(cloud.look.x, 0.001);
  let opacity = cloud.look.y;
  let seed = cloud.look.z;
  let opening = cloud.anim.x;
  let spread = cloud.anim.y;
  let tintAmount = cloud.anim.z;
  let k = max(cloud.anim.w, 0.001);

  let local = (p - cloud.origin.xy) * vec2<f32>(1.0, -1.0) / R;
  let first = u32(max(cloud.shape.x, 0.0));
  let body = u32(max(cloud.shape.y, 0.0));
  var weight = 0.0;
  var sum = vec2<f32>(0.0);
  var rsum = 0.0;
  for (var i = 0u; i < body; i++) {
    let puff = puffs[first + i].a;
    let r = max(puff.z, 0.5);
    let dd = (p - puff.xy) * vec2<f32>(1.0, -1.0);
    let w = exp((r - length(dd)) / k);
    weight += w;
    sum += w * dd / r;
    rsum += w * R / r;
  }
  let sd = -k * log(max(weight, 1e-25));
  let contact = select(0.0, puffs[first].a.w, body > 0u);
  if (contact <= 0.0 && sd > softness + 0.10 * R) {
    return vec4<f32>(-1.0);
  }
  let w0 = max(weight, 1e-25);
  let qn = mix(local, sum / w0, opening);
  let ms = 0.59 * qn + vec2<f32>(0.0, 0.65);
  let g = mix(1.0, rsum / w0, opening) * 0.59 / R;
  let mgx = vec2<f32>(gx.x, -gx.y) * g;
  let mgy = vec2<f32>(gy.x, -gy.y) * g;

  let sharp = saturate(1.0 - cloud.origin.z / 7.0) * (1.0 - 0.55 * spread);
  let nz = noiseAt(0.85 * ms + 7.3 * seed, 0.85 * mgx, 0.85 * mgy);
  let nz2 = noiseAt(2.6 * ms + 3.9 * seed, 2.6 * mgx, 2.6 * mgy);
  let fleece = (noiseAt(7.4 * ms + 5.2 * seed, 7.4 * mgx, 7.4 * mgy).r - 0.5) * sharp;
  let edge = ((nz.r - 0.5) * 0.024 + (nz2.b - 0.5) * 0.015) * sharp + 0.020 * fleece;
  var a = sstep(softness, -softness, sd - R * edge) * opacity;

  let L = normalize(f.sunScreen.xyz);
  let zz = sqrt(saturate(1.0 - dot(qn, qn)));
  let rim = (1.0 - zz) * (1.0 - zz) * saturate(0.5 * dot(normalize(qn + 0.0001), L.xy) + 0.5);
  let cream = f.lightWarm.rgb * vec3<f32>(0.97, 0.93, 0.85);
  var colour = pastureFleece(qn, zz, L, sharp, nz, nz2, fleece, rim, 1.0 - 0.62 * opening, cream) *
               mix(vec3<f32>(1.0), f.shadowTint.rgb, tintAmount);

  var shadow = 0.0;
  if (contact > 0.0) {
    // The bottom edge emerges from the same blades that covered the sheep.
    let m = (p - cloud.shape.zw) * vec2<f32>(0.59, -0.59) / R;
    let tuft = noiseAt(vec2<f32>(4.2 * m.x, seed), vec2<f32>(4.2 * gx.x * 0.59 / R, 0.0),
                       vec2<f32>(4.2 * gy.x * 0.59 / R, 0.0)).g;
    let line = 0.115 * (0.82 + 0.52 * tuft);
    let aa = softness * 0.59 / R + 0.035;
    a *= mix(1.0, smoothstep(line - aa, line + aa, m.y), contact);
    colour *= mix(1.0, 0.74 + 0.26 * smoothstep(line, line + 0.14, m.y), contact);
    shadow = contact * 0.48 * (1.0 - 0.6 * tintAmount) *
             (1.0 - smoothstep(0.3, 1.0, length((m - vec2<f32>(-0.14 * L.x, 0.03)) / vec2<f32>(0.832, 0.115))));
  }
  return vec4<f32>(colour * a, a + shadow * (1.0 - a));
}

fn cloudOut(p: vec2<f32>, pos: vec4<f32>, i: u32) -> CloudOut {
  var o: CloudOut;
  o.pos = pos;
  o.p = p;
  o.inst = i;
  return o;
}

@vertex
fn cloudVS(@builtin(vertex_index) v: u32, @builtin(instance_index) i: u32) -> CloudOut {
  let c = clouds[i];
  let p = mix(c.rect.xy, c.rect.zw, corner4(v));
  return cloudOut(p, pxToClip(p), i);
}

@fragment
fn cloudFS(in: CloudOut) -> @location(0) vec4<f32> {
  let gx = dpdx(in.p);
  let gy = dpdy(in.p);
  let c = clouds[in.inst];
  var r: vec4<f32>;
  if (c.origin.w > 0.5) {
    r = releasedFleece(in.p, gx, gy, c);
  } else {
    r = shadeCloud(in.p, gx, gy, c, c.look.y, f.time.y);
  }
  if (r.a < 0.0) {
    discard;
  }
  return r;
}

// Into a picture sheet: screen point p lands on texel (p - map.xy) * k.
@vertex
fn cloudPictureVS(@builtin(vertex_index) v: u32, @builtin(instance_index) i: u32) -> CloudOut {
  let c = clouds[i];
  let p = mix(c.rect.xy, c.rect.zw, corner4(v));
  let s = (p - d.map.xy) * d.map.zw;
  return cloudOut(p, vec4<f32>(s.x - 1.0, 1.0 - s.y, 0.0, 1.0), i);
}

@fragment
fn cloudPictureFS(in: CloudOut) -> @location(0) vec4<f32> {
  let gx = dpdx(in.p);
  let gy = dpdy(in.p);
  let r = shadeCloud(in.p, gx, gy, clouds[in.inst], 1.0, d.clock.x);
  if (r.a < 0.0) {
    discard;
  }
  return r;
}

struct BlitOut {
  @builtin(position) pos: vec4<f32>,
  @location(0) texel: vec4<f32>,  // sheet 0 texel in xy, sheet 1 texel in zw
  @location(1) @interpolate(flat) fade: vec2<f32>,
}

@vertex
fn cloudBlitVS(@builtin(vertex_index) v: u32, @builtin(instance_index) i: u32) -> BlitOut {
  let b = blits[i];
  let p = mix(b.rect.xy, b.rect.zw, corner4(v));
  var o: BlitOut;
  o.pos = pxToClip(p);
  o.texel = vec4<f32>((p - b.shift.xy) * b.fade.z, (p - b.shift.zw) * b.fade.w);
  o.fade = b.fade.xy;
  return o;
}

// Each picture has a spare transparent texel on every side, so clamping at a sheet's edge
// reads nothing but those.
@fragment
fn cloudBlitFS(in: BlitOut) -> @location(0) vec4<f32> {
  let a = textureSampleLevel(sheet0, linClamp, in.texel.xy / vec2<f32>(textureDimensions(sheet0)), 0.0);
  let b = textureSampleLevel(sheet1, linClamp, in.texel.zw / vec2<f32>(textureDimensions(sheet1)), 0.0);
  return mix(a, b, in.fade.x) * in.fade.y;
}

// ---- Sheep ----------------------------------------------------------------------------------

// Art values the proportions leave open, in one place (metres unless said otherwise).
const kEarLong: vec2<f32> = vec2<f32>(0.067, 0.031);   // half axes of the far and near ear
const kEarShort: vec2<f32> = vec2<f32>(0.066, 0.032);
const kEarBack: f32 = 0.082;        // how far behind the head centre the ears sit
const kEarSpread: f32 = 0.060;      // sideways between the two ears
const kEarDroop: f32 = 0.55;        // radians below the head's axis at rest
const kHeadLight: f32 = 0.9;        // how much lighter the head gets towards the light
const kScarfCloth: vec3<f32> = vec3<f32>(1.0, 0.60, 0.105);
const kScarfFoldDepth: f32 = 0.10;  // darkening in the folds
const kKnitDepth: f32 = 0.12;       // darkening between the knit ribs
const kKnotLight: f32 = 0.18;       // extra light on the knot's sunward side
const kScarfShadow: f32 = 0.39;     // darkening of the wool under the band
const kForelockRadius: f32 = 0.073;

struct SheepOut {
  @builtin(position) pos: vec4<f32>,
  @location(0) m: vec2<f32>,  // metres from the feet, y up
  @location(1) @interpolate(flat) inst: u32,
}

@vertex
fn sheepVS(@builtin(vertex_index) v: u32, @builtin(instance_index) i: u32) -> SheepOut {
  let s = sheep[i];
  let ppm = max(s.place.z, 0.001);
  let inflate = s.state.x;
  let hop = s.extra.w;
  let grow = 1.0 + 0.6 * inflate;
  let pad = (s.place.w + 2.0) / ppm;
  // Just large enough for the body, the head at any heading, the legs and the shadow.
  var lo = vec2<f32>(-0.72 * grow - pad, -0.12 - pad);
  var hi = vec2<f32>(0.84 * grow + pad, 1.15 * (0.86 + 0.40 * inflate) + hop + pad);
  if (s.depth.z != 0.0 || s.depth.w != 0.0 || s.state.z < 0.8) {
    lo = vec2<f32>(-1.18, -0.43) - pad;
    hi = vec2<f32>(1.18, 1.52 + hop) + pad;
  }
  let m = mix(lo, hi, corner4(v));
  var o: SheepOut;
  o.pos = pxToClip(s.place.xy + vec2<f32>(m.x, -m.y) * ppm);
  o.pos.z = s.depth.x;
  o.m = m;
  o.inst = i;
  return o;
}

// Distance to an ellipse of half axes ab (negative inside), close to exact near the outline.
fn sdEllipse(p: vec2<f32>, ab: vec2<f32>) -> f32 {
  let k0 = length(p / ab);
  let k1 = length(p / (ab * ab));
  return k0 * (k0 - 1.0) / max(k1, 1e-6);
}

fn sdCapsule(p: vec2<f32>, a: vec2<f32>, b: vec2<f32>, r: f32) -> f32 {
  let pa = p - a;
  let ba = b - a;
  let h = saturate(dot(pa, ba) / max(dot(ba, ba), 1e-8));
  return length(pa - ba * h) - r;
}

fn rot2(p: vec2<f32>, angle: f32) -> vec2<f32> {
  let c = cos(angle);
  let s = sin(angle);
  return vec2<f32>(c * p.x - s * p.y, s * p.x + c * p.y);
}

// Coverage of a shape at distance sd with edge width aa.
fn cover(sd: f32, aa: f32) -> f32 {
  return saturate(0.5 - sd / aa);
}

// Premultiplied "over": the layer (colour, coverage) on top of what lies below.
fn over(below: vec4<f32>, colour: vec3<f32>, a: f32) -> vec4<f32> {
  return vec4<f32>(colour * a + below.rgb * (1.0 - a), a + below.a * (1.0 - a));
}

// A rounded panel of half size hs and corner radius r.
fn scarfPanel(p: vec2<f32>, hs: vec2<f32>, r: f32) -> f32 {
  let q = abs(p) - hs + r;
  return length(max(q, vec2<f32>(0.0))) + min(max(q.x, q.y), 0.0) - r;
}

// One hanging end of the scarf from `top`, `drop` long and `width` wide, swung by `swing`.
fn scarfEnd(p: vec2<f32>, top: vec2<f32>, drop: f32, width: f32, swing: f32) -> f32 {
  let bottom = top + rot2(vec2<f32>(0.0, -drop), swing);
  let along = saturate(dot(p - top, bottom - top) / max(drop * drop, 1e-6));
  // A little wider towards its fringed end.
  return sdCapsule(p, top, bottom, 0.5 * width * (0.85 + 0.3 * along));
}

// One eye at `centre` of `radius`: premultiplied colour and coverage. `closure` 0 open to 1
// shut, `width` the narrowing of a turned eye, `gaze` shifts it sideways.
fn sheepEye(p: vec2<f32>, centre: vec2<f32>, radius: f32, closure: f32, width: f32, gaze: f32,
            ppm: f32, aa: f32) -> vec4<f32> {
  let c = centre + vec2<f32>(0.22 * radius * gaze * (1.0 - closure), 0.0);
  let d = p - c;
  if (length(d) > 1.5 * radius + aa) {
    return vec4<f32>(0.0);
  }
  let wf = max(width, 0.08);
  let q = vec2<f32>(d.x / wf, d.y);
  let x = clamp(q.x / radius, -0.85, 0.85);
  let lid = radius * (0.07 - 0.42 * x * x);
  let openness = 1.0 - 0.77 * closure;
  let ew = aa / wf;
  // The open eye: a disc squeezed from above by the lid.
  let disc = length(vec2<f32>(q.x, q.y / max(openness, 0.05))) - radius;
  var a = cover(max(disc, q.y - lid * openness - radius * (openness - 1.0)), ew) * (1.0 - smoothstep(0.45, 0.93, closure));
  // Closing, it turns into a line along the lid.
  let lidLine = abs(q.y - lid) - 0.0046;
  a = max(a, cover(max(lidLine, abs(q.x) - radius), ew) * smoothstep(0.45, 0.93, closure));
  var colour = vec3<f32>(0.006, 0.0035, 0.004);
  if (q.y < 0.0) {
    colour += vec3<f32>(0.016, 0.009, 0.005) * (1.0 - closure);
  }
  // The catchlight, shown only when the eye is more than a couple of pixels across.
  let px = radius * ppm * wf;
  let shine = smoothstep(1.4, 3.6, px) * (1.0 - smoothstep(0.06, 0.53, closure));
  let ca = cover(length(q - vec2<f32>(0.29, 0.33) * radius) - 0.245 * radius, ew) * shine;
  colour = mix(colour, vec3<f32>(0.86, 0.81, 0.73) * 0.88, ca);
  return vec4<f32>(colour * a, a);
}

struct SheepShade {
  colour: vec4<f32>,  // premultiplied
  body: f32,          // the part of the pixel the animal itself covers
  keep: bool,
}

// The body frame of the sheep: hop, roll, squash, shear.
fn sheepFrame(m: vec2<f32>, s: SheepInstance) -> vec2<f32> {
  let squash = max(s.state.z, 0.05);
  var ms = m - vec2<f32>(0.0, s.extra.w);
  if (s.depth.z != 0.0) {
    let pivot = vec2<f32>(0.0, 0.45 * squash);
    ms = rot2(ms - pivot, s.depth.z) + pivot;
  }
  ms.y /= squash;
  ms.x -= s.depth.w * clamp(ms.y, 0.0, 0.95);
  ms.x /= 1.0 + 0.46 * max(0.0, 0.88 - squash);
  return ms;
}

struct Head {
  centre: vec2<f32>,
  dir: vec2<f32>,     // unit, along the head towards the muzzle
  halfLength: f32,    // foreshortened
  neck: vec2<f32>,
}

fn sheepHead(s: SheepInstance, g: f32, nod: f32) -> Head {
  let cy = s.pose.x;
  let graze = s.pose.z;
  let inflate = s.state.x;
  var h: Head;
  h.neck = vec2<f32>(1.08 * 0.37 * cy * g,
                     mix(0.57, 0.31, graze) + 0.10 * inflate + 0.066 + 0.036 * graze + nod);
  let angle = mix(0.50, 1.16, graze);
  let side = clamp(cy + 0.35 * s.extra.z, -1.0, 1.0);
  let dv = vec2<f32>(cos(angle) * side, -sin(angle));
  h.dir = dv / max(length(dv), 1e-4);
  h.halfLength = 0.145 * mix(0.70, 1.0, abs(side));
  var centre = h.neck + dv * 0.115;
  let pressure = s.nuzzle.y;
  if (pressure > 0.0001) {
    let sideOf = select(-1.0, 1.0, s.nuzzle.x >= 0.0);
    let kind = s.nuzzle.w;
    let span = s.ground.x;
    let slope = s.ground.y;
    var goal = centre;
    if (kind < 0.0) {
      goal = centre + vec2<f32>(-0.03 * sideOf, 0.012);
    } else if (kind > 0.75) {
      goal = vec2<f32>(sideOf * clamp(span - 0.278 - h.halfLength, 0.45, 0.558), 0.535 + slope / 2.0);
    } else {
      goal = vec2<f32>(sideOf * clamp(span / 2.0, 0.54, 0.65) - h.halfLength + 0.011, 0.535 + slope / 2.0);
    }
    centre = mix(centre, goal, saturate(pressure));
  }
  h.centre = centre;
  return h;
}

// The head with its ears and eyes over `below`.
// `fleece` is the body's coverage here when the head is painted in front of it: the back of the
// head, its cheek, sinks into the fleece at the body's edge.
fn paintHead(below: vec4<f32>, ms: vec2<f32>, s: SheepInstance, h: Head, dark: vec3<f32>,
             fade: f32, aa: f32, sharp: f32, ppm: f32, L: vec3<f32>, fleece: f32) -> vec4<f32> {
  var acc = below;
  let cy = s.pose.x;
  let attention = s.nuzzle.z;
  let listen = s.ground.w;
  let closure = max(s.snow.y, s.ground.z);
  let perp = vec2<f32>(-h.dir.y, h.dir.x);
  // Ears behind the head, raised by attention and listening, lowered by pressure and sleep.
  let raise = 0.35 * attention + 0.25 * listen - 0.30 * s.nuzzle.y - 0.25 * closure;
  for (var e = 0; e < 2; e++) {
    let sideE = select(-1.0, 1.0, e == 1);
    let base = h.centre - h.dir * kEarBack + vec2<f32>(sideE * kEarSpread * (1.0 - 0.6 * abs(cy)), 0.035);
    let angle = atan2(h.dir.y, h.dir.x) + 3.14159 + sideE * (kEarDroop - raise) * select(-1.0, 1.0, cy >= 0.0);
    let axes = select(kEarShort, kEarLong, e == 0);
    let axis = vec2<f32>(cos(angle), sin(angle));
    let q = ms - (base + axis * axes.x);
    let lq = vec2<f32>(dot(q, axis), dot(q, vec2<f32>(-axis.y, axis.x)));
    let a = cover(sdEllipse(lq, axes), aa) * fade;
    acc = over(acc, dark * (1.0 + 0.4 * saturate(dot(axis, L.xy))), a);
  }
  // The head: dark, lighter towards the light.
  let q = ms - h.centre;
  let lq = vec2<f32>(dot(q, h.dir), dot(q, perp));
  let sd = sdEllipse(lq, vec2<f32>(h.halfLength, 0.096));
  let cheek = fleece * (1.0 - smoothstep(-0.13, -0.03, lq.x));
  let a = cover(sd, aa) * fade * (1.0 - cheek);
  let n = lq / vec2<f32>(h.halfLength, 0.096);
  let toward = saturate(dot(normalize(h.dir * n.x + perp * n.y + 0.0001), L.xy));
  var colour = dark * (1.0 + kHeadLight * toward * (1.0 - saturate(length(n))));
  // A darker nose dimple brightens the muzzle around it.
  let muzzle = h.centre + h.dir * (0.78 * h.halfLength);
  let dm = length(ms - muzzle);
  colour *= 1.0 + 0.35 * smoothstep(0.05, 0.015, dm) - 0.45 * smoothstep(0.016, 0.006, dm);
  acc = over(acc, colour, a);

  // Eyes: only when they can be seen.
  if (sharp > 0.0 && ppm > 32.0 && length(ms - h.centre) < 0.25) {
    let vis = smoothstep(32.0, 91.0, ppm) * sharp * fade;
    let radius = 0.0185 * (1.0 + 0.07 * attention);
    let near = select(-1.0, 1.0, cy >= 0.0);
    let c = h.centre + 0.023 * vec2<f32>(cy, 1.0);
    let gap = vec2<f32>(1.0, 0.44 * h.dir.x) * (0.046 - 0.010 * s.extra.z) * near;
    let profile = smoothstep(0.55, 0.95, abs(cy));
    let nearEye = mix(c + gap, h.centre + h.dir * 0.035 + vec2<f32>(0.036 * near - 0.016 * cy, 0.02), profile);
    let farEye = c - gap;
    let gaze = clamp(s.nuzzle.x * 0.5 + listen * 0.3, -1.0, 1.0);
    let far = sheepEye(ms, farEye, radius, closure, 1.0 - 0.8 * abs(cy), gaze, ppm, aa);
    acc = over(acc, far.rgb / max(far.a, 1e-4), far.a * vis * (1.0 - profile));
    let nearE = sheepEye(ms, nearEye, radius, closure, 1.0 - 0.25 * abs(cy), gaze, ppm, aa);
    acc = over(acc, nearE.rgb / max(nearE.a, 1e-4), nearE.a * vis);
  }
  return acc;
}

fn shadeSheep(m: vec2<f32>, ms: vec2<f32>, gx: vec2<f32>, gy: vec2<f32>, i: u32) -> SheepShade {
  let s = sheep[i];
  var r: SheepShade;
  r.colour = vec4<f32>(0.0);
  r.body = 0.0;
  r.keep = false;
  let ppm = max(s.place.z, 0.001);
  let aa = max(0.9, s.place.w) / ppm;
  let sharp = saturate(1.0 - s.place.w / 7.0);
  let cy = s.pose.x;
  let sy = s.pose.y;
  let graze = s.pose.z;
  let walk = s.pose.w;
  let inflate = s.state.x;
  let opacity = s.state.y;
  let squash = s.state.z;
  let seed = s.state.w;
  let hop = s.extra.w;
  let tint = s.tint.rgb;
  let wamp = s.tint.w;
  let L = normalize(f.sunScreen.xyz);
  let warm = f.lightWarm.rgb;

  // The contact shadow, planted on the turf.
  let se = (m - vec2<f32>(-0.14 * L.x, 0.03)) / vec2<f32>(0.64 * (1.0 + 0.3 * inflate), 0.115);
  let shadow = (1.0 - smoothstep(0.30, 1.0, length(se))) * s.extra.y * (1.0 - 0.6 * saturate(3.0 * hop));

  // Most of the quad is empty.
  let g = 1.0 + 0.55 * inflate;
  let nearBody = length((ms - vec2<f32>(0.0, 0.45 + 0.20 * inflate)) /
                        (vec2<f32>(0.50, 0.37) * g + 0.06 + 1.5 * aa)) < 1.0;
  let headGuess = vec2<f32>(0.37 * cy * g, mix(0.57, 0.31, graze) + 0.10 * inflate);
  let nearHead = length(ms - headGuess) < 0.37 + 1.5 * aa;
  let nearLegs = abs(ms.x) < 0.65 + 1.5 * aa && ms.y > -0.06 - 1.5 * aa && ms.y < 0.34;
  if (!(nearBody || nearHead || nearLegs || length(se) < 1.0)) {
    return r;
  }

  let fade = 1.0 - smoothstep(0.30, 0.85, inflate);
  let dark = vec3<f32>(0.046, 0.038, 0.034) * (0.55 + 0.45 * tint);
  let nod = 0.013 * wamp * sin(2.0 * walk);
  var acc = vec4<f32>(0.0);

  // Legs.
  if (fade > 0.0) {
    let strain = saturate(2.3 * (0.91 - squash)) * wamp;
    for (var l = 0; l < 4; l++) {
      let fb = select(-1.0, 1.0, l < 2);
      let lr = select(-1.0, 1.0, (l & 1) == 0);
      let phase = walk + select(3.14159, 0.0, fb > 0.0) + select(3.14159, 0.0, lr > 0.0);
      let x0 = 0.25 * cy * fb + 0.075 * sy * lr;
      let foot = vec2<f32>(x0 + wamp * (0.085 + 0.085 * strain) * sin(phase) + 0.095 * fb * strain,
                           0.085 * wamp * max(0.0, -cos(phase)));
      let a = cover(sdCapsule(ms, vec2<f32>(x0, 0.30), foot, 0.036), aa) * fade;
      acc = over(acc, dark * 1.15, a);
    }
  }

  let head = sheepHead(s, g, nod);
  let facing = smoothstep(-0.81, -0.35, sy);
  if (fade > 0.0 && facing <= 0.0) {
    acc = paintHead(acc, ms, s, head, dark, fade, aa, sharp, ppm, L, 0.0);
  }

  // The woolly body: an elongated back that turns round as it fills with air.
  let bc = vec2<f32>(0.0, 0.45 + 0.20 * inflate - 0.038 * (1.0 - inflate) + 0.58 * nod);
  let lengthwise = sqrt(cy * cy * 0.45 * 0.45 + sy * sy * 0.33 * 0.33);
  let bodyHalf = mix(vec2<f32>(max(lengthwise, 0.2), 0.315) * g * vec2<f32>(1.0, 0.94), vec2<f32>(0.59),
                 inflate);
  let db = ms - bc;
  let theta = atan2(db.y, db.x);
  let nb = noiseAt(ms * 1.7 + vec2<f32>(seed * 13.0, 2.0), gx * 1.7, gy * 1.7);
  let fibre = noiseAt(ms * 11.0 + vec2<f32>(seed * 7.0, 5.0), gx * 11.0, gy * 11.0).b - 0.5;
  let lump = 0.21 * ((0.5 * sin(7.0 * theta + 6.28 * seed) + 0.3 * sin(11.0 * theta - 4.0 * seed) +
                      0.2 * sin(17.0 * theta + 9.0 * seed)) * 0.030 * sharp * (1.0 + inflate) +
                     0.06 * sharp * (nb.r - 0.5)) +
             0.009 * sharp * (nb.g - 0.5) + 0.012 * sharp * fibre;
  let bodySd = sdEllipse(db, bodyHalf) - lump;
  let bodySoft = aa + (0.012 + 0.046 * inflate) * sharp;
  let bodyA = cover(bodySd, bodySoft);
  let qn = db / bodyHalf;
  let zz = sqrt(saturate(1.0 - dot(qn, qn)));
  let nz = noiseAt(0.85 * qn + 7.3 * seed, 0.85 * gx / bodyHalf, 0.85 * gy / bodyHalf);
  let nz2 = noiseAt(2.6 * qn + 3.9 * seed, 2.6 * gx / bodyHalf, 2.6 * gy / bodyHalf);
  let fleece = (noiseAt(7.4 * qn + 5.2 * seed, 7.4 * gx / bodyHalf, 7.4 * gy / bodyHalf).r - 0.5) * sharp;
  let rim = (1.0 - zz) * (1.0 - zz) * saturate(0.5 * dot(normalize(qn + 0.0001), L.xy) + 0.5);
  let cream = warm * vec3<f32>(0.97, 0.93, 0.85);
  var wool = pastureFleece(qn, zz, L, sharp, nz, nz2, fleece, rim, inflate, cream) * tint;
  wool = mix(wool, vec3<f32>(0.89, 0.92, 1.0), s.snow.x * smoothstep(0.56, 0.94, qn.y));
  // A shoulder contact dents and darkens the coat beside the muzzle.
  if (s.nuzzle.w < 0.0 && s.nuzzle.y > 0.0001) {
    wool *= 1.0 - 0.18 * s.nuzzle.y * smoothstep(0.22, 0.0, length(ms - head.centre));
  }

  // The scarf: a knitted band across the chest, tied at one shoulder.
  let scarfOn = s.snow.z > 0.5 && facing > 0.0 && sy > -0.55 && inflate < 0.40;
  var band = 0.0;
  var bandColour = vec3<f32>(0.0);
  if (scarfOn) {
    let centre = vec2<f32>(mix(0.78 * head.neck.x, head.centre.x - 0.157 * cy, 0.58),
                           mix(0.444, 0.335, graze) + 0.055 * cy * cy + nod);
    let halfSpan = mix(0.218, 0.151, cy * cy);
    let u = (ms.x - centre.x) / halfSpan;
    let mid = centre.y - 0.065 * u * u;
    let halfWidth = (0.045 - 0.006 * cy * cy) * (1.0 - 0.23 * saturate(u * u));
    let across = (ms.y - mid) / halfWidth;
    // Tucked into the wool at both ends.
    let bandSd = max(abs(ms.y - mid) - halfWidth, (abs(u) - 1.0) * halfSpan);
    band = cover(bandSd, aa) * (1.0 - smoothstep(0.82, 1.0, abs(u)));
    let detail = sharp * sstep(110.0, 240.0, ppm);
    let along = ms.x;
    let knit = 1.0 - kKnitDepth * detail * (0.5 + 0.5 * sin(435.0 * along));
    let folds = 1.0 - kScarfFoldDepth * (0.5 + 0.5 * sin(162.0 * across * halfWidth));
    let shade = mix(0.62, 1.0, smoothstep(-1.0, 1.0, across + 0.5 * L.y));
    bandColour = kScarfCloth * warm * shade * knit * folds;
    // The wool darkens under the band.
    wool *= 1.0 - kScarfShadow * (1.0 - smoothstep(0.0, 0.06, abs(ms.y - mid) - halfWidth)) *
            (1.0 - smoothstep(0.8, 1.0, abs(u)));

    // The knot and its two hanging ends.
    let tie = -0.147 * max(0.0, sy) + 0.061 * cy;
    let knotAt = vec2<f32>(centre.x + tie, centre.y - 0.065 * (tie / halfSpan) * (tie / halfSpan));
    let swing = (0.53 * wamp * sin(walk - 0.6) - cy * (0.49 + 0.69 * wamp)) * 0.35;
    let backEnd = scarfEnd(ms, knotAt + vec2<f32>(-0.012, -0.01), 0.092, 0.026, swing - 0.12);
    let frontEnd = scarfEnd(ms, knotAt + vec2<f32>(0.010, -0.012), 0.120, 0.030, swing + 0.08);
    let knot = scarfPanel(ms - knotAt, vec2<f32>(0.034, 0.035), 0.023);
    let endA = max(cover(backEnd, aa) * 0.92, cover(frontEnd, aa));
    let knotA = cover(knot, aa);
    let knotLit = 1.0 + kKnotLight * saturate(dot(normalize(ms - knotAt + 0.0001), L.xy));
    let rib = 1.0 - kKnitDepth * detail * (0.5 + 0.5 * sin(440.0 * (ms.x - knotAt.x)));
    let endColour = kScarfCloth * warm * 0.86 * rib;
    bandColour = mix(bandColour, endColour, endA * (1.0 - band));
    bandColour = mix(bandColour, kScarfCloth * warm * knotLit, knotA);
    band = max(band, max(endA, knotA));
  }

  acc = over(acc, wool, bodyA);
  if (scarfOn) {
    acc = over(acc, bandColour, band);
  }

  if (fade > 0.0 && facing > 0.0) {
    acc = paintHead(acc, ms, s, head, dark, fade, aa, sharp, ppm, L, bodyA);
    // A woolly forelock on top of the head.
    // It sits on the poll, where the face meets the fleece.
    let top = head.centre - head.dir * 0.085 + vec2<f32>(0.0, 0.055);
    let curlAngle = atan2(ms.y - top.y, ms.x - top.x);
    let curl = length(ms - top) - kForelockRadius * (0.9 + 0.1 * sin(5.0 * curlAngle + 6.0 * seed)) -
               0.012 * fibre;
    let lockColour = mix(wool, cream * tint, 0.78);
    acc = over(acc, lockColour, cover(curl, aa) * fade);
  }

  // The grass in front hides the feet, only along the contact line.
  // m runs with the screen: a pixel to the right is 1 / ppm metres along x.
  let tuft = noiseAt(vec2<f32>(4.2 * m.x, seed), vec2<f32>(4.2 / ppm, 0.0), vec2<f32>(0.0)).g;
  let line = s.extra.x * (0.82 + 0.52 * tuft);
  let hide = smoothstep(line - aa - 0.035, line + aa + 0.035, m.y);
  acc *= hide;
  acc = vec4<f32>(acc.rgb * mix(0.74, 1.0, smoothstep(line, line + 0.14, m.y)), acc.a);

  r.body = acc.a;
  r.colour = vec4<f32>(acc.rgb, acc.a + shadow * (1.0 - acc.a)) * opacity;
  r.keep = r.colour.a > 0.001;
  return r;
}

// The gradients are taken here, before any early exit.
fn shadeSheepAt(in: SheepOut) -> SheepShade {
  let ms = sheepFrame(in.m, sheep[in.inst]);
  let gx = dpdx(ms);
  let gy = dpdy(ms);
  return shadeSheep(in.m, ms, gx, gy, in.inst);
}

@fragment
fn sheepFS(in: SheepOut) -> @location(0) vec4<f32> {
  let r = shadeSheepAt(in);
  if (!r.keep) {
    discard;
  }
  return r.colour;
}

struct DeepOut {
  @location(0) colour: vec4<f32>,
  @builtin(frag_depth) depth: f32,
}

// In the band: the body at the animal's depth, its shadow at the shadow's depth, so that grass
// nearer than the animal hides it and the shadow falls on the blades just in front.
@fragment
fn sheepDepthFS(in: SheepOut) -> DeepOut {
  let r = shadeSheepAt(in);
  if (!r.keep) {
    discard;
  }
  let s = sheep[in.inst];
  var o: DeepOut;
  o.colour = r.colour;
  o.depth = select(s.depth.y, s.depth.x, r.body > 0.02);
  return o;
}

// ---- Sprites and the band copy --------------------------------------------------------------

struct SpriteOut {
  @builtin(position) pos: vec4<f32>,
  @location(0) q: vec2<f32>,  // pixels from the centre
  @location(1) @interpolate(flat) inst: u32,
}

@vertex
fn spriteVS(@builtin(vertex_index) v: u32, @builtin(instance_index) i: u32) -> SpriteOut {
  let s = sprites[i];
  let kind = round(s.shape.x);
  let r = max(s.pos.z, s.pos.w);
  let reach = 1.2 * r + 1.5 * s.shape.w + 1.5;
  let corner = 2.0 * corner4(v) - 1.0;
  var q = corner * reach;
  if (kind == 6.0 || kind == 8.0) {
    q = corner * s.pos.zw;
  }
  var o: SpriteOut;
  o.pos = pxToClip(s.pos.xy + q);
  o.pos.z = s.extra.x;
  o.q = q;
  o.inst = i;
  return o;
}

@fragment
fn spriteFS(in: SpriteOut) -> @location(0) vec4<f32> {
  let s = sprites[in.inst];
  let kind = round(s.shape.x);
  let soft = max(s.shape.w, 0.8);
  let cz = cos(s.shape.z);
  let sz = sin(s.shape.z);
  let qr = vec2<f32>(cz * in.q.x + sz * in.q.y, -sz * in.q.x + cz * in.q.y);
  let a0 = s.color.a;
  var result = vec4<f32>(0.0);
  if (kind == 8.0) {
    // The clamp keeps the sample inside the frame's cell.
    let c = clamp(in.q / s.pos.zw * vec2<f32>(s.extra.y, 1.0) * 0.5 + 0.5, vec2<f32>(0.005),
                  vec2<f32>(0.995));
    let uv = (vec2<f32>(s.shape.y, s.shape.z) + c) / vec2<f32>(16.0, 6.0);
    result = textureSampleLevel(collieTex, linClamp, uv, 0.0) * s.color;
  } else if (kind == 6.0) {
    let e = in.q / max(s.pos.zw, vec2<f32>(0.001));
    let r2 = dot(e, e);
    let a = a0 * exp(-2.45 * r2) * (1.0 - smoothstep(0.62, 1.0, r2));
    result = vec4<f32>(s.color.rgb * a, a);
  } else if (kind == 7.0) {
    let e = qr / max(s.pos.zw, vec2<f32>(0.001));
    let th = atan2(e.y, e.x + 0.00001);
    let dd = length(e) + 0.069 * cos(8.0 * th) + 0.036 * sin(13.0 * th);
    let a = (1.0 - smoothstep(0.78, 1.0, dd)) * a0;
    let colour = mix(s.color.rgb, vec3<f32>(1.0), 0.36 * saturate(1.0 - length(e + 0.24))) *
                 (0.96 - 0.24 * e.y + 0.08 * cos(8.0 * th));
    result = vec4<f32>(colour * a, a);
  } else if (kind == 5.0) {
    let e = qr / max(s.pos.zw, vec2<f32>(0.001));
    let a = (1.0 - sstep(1.0 - soft / max(s.pos.w, 1.0), 1.0, length(e))) * a0;
    let colour = s.color.rgb * (0.80 + 0.20 * (1.0 - abs(e.y)));
    result = vec4<f32>(colour * a, a);
  }
  if (result.a < 0.002 && max(max(result.r, result.g), result.b) < 0.002) {
    discard;
  }
  return result;
}

@vertex
fn bandVS(@builtin(vertex_index) v: u32) -> @builtin(position) vec4<f32> {
  let p = vec2<f32>(f32((v * 2u) & 2u), f32(v & 2u));
  return vec4<f32>(2.0 * p - 1.0, 0.0, 1.0);
}

// Frame row top + r is row r of the band, pixel for pixel.
@fragment
fn bandFS(@builtin(position) pos: vec4<f32>) -> @location(0) vec4<f32> {
  let texel = vec2<i32>(i32(pos.x), i32(pos.y) - i32(d.map.x));
  return textureLoad(bandTex, texel, 0);
}
