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

// Premultiplied colour and coverage of a cloud at screen point p; a negative alpha means
// nothing is here. Simple coverage of the puffs for now; the full shading replaces it.
fn shadeCloud(p: vec2<f32>, gx: vec2<f32>, gy: vec2<f32>, cloud: CloudInstance, alpha: f32,
              churn: f32) -> vec4<f32> {
  let first = u32(cloud.shape.x);
  let count = u32(cloud.shape.y + cloud.shape.z);
  let soft = max(cloud.look.x, 0.5);
  var c = 0.0;
  for (var i = first; i < first + count; i++) {
    let a = puffs[i].a;
    c = max(c, saturate(0.5 - (length(p - a.xy) - a.z) / soft));
  }
  if (c < 0.004) {
    return vec4<f32>(-1.0);
  }
  let a = c * alpha;
  return vec4<f32>(f.lightWarm.rgb * a, a);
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
  let r = shadeCloud(in.p, gx, gy, c, c.look.y, f.time.y);
  if (r.a < 0.0) {
    discard;
  }
  return r;
}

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

struct SheepShade {
  colour: vec4<f32>,  // premultiplied
  body: f32,          // the part of the pixel the animal itself covers
  keep: bool,
}

// A plain woolly ellipse for now; the full animal replaces it.
fn shadeSheep(m: vec2<f32>, i: u32) -> SheepShade {
  let s = sheep[i];
  let ppm = max(s.place.z, 0.001);
  let aa = max(0.9, s.place.w) / ppm;
  let ms = (m - vec2<f32>(0.0, s.extra.w + 0.45)) / vec2<f32>(0.50, 0.37);
  let sd = (length(ms) - 1.0) * 0.37;
  let a = saturate(0.5 - sd / aa) * s.state.y;
  var r: SheepShade;
  r.colour = vec4<f32>(f.lightWarm.rgb * s.tint.rgb * a, a);
  r.body = a;
  r.keep = a > 0.0;
  return r;
}

@fragment
fn sheepFS(in: SheepOut) -> @location(0) vec4<f32> {
  let r = shadeSheep(in.m, in.inst);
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
  let r = shadeSheep(in.m, in.inst);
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
