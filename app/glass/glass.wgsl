// The interface's glass over a finished frame: the ring's drops, the labels beside them, the
// main window's bar, plain text layers and the fade. One quad per element; every result is
// premultiplied and blended over what the target already holds.

const KIND_DROPS: u32 = 0u;
const KIND_LABEL: u32 = 1u;
const KIND_BAR: u32 = 2u;
const KIND_TEXT: u32 = 3u;
const KIND_FADE: u32 = 4u;

const MAX_DROPS: u32 = 6u;
// Positions and sizes are in target pixels, y downward.
struct Quad {
  rect: vec4f,
  viewport: vec4f,
  misc: vec4u,
  backdrop: vec4f,
  valid: vec4f,
  shape: vec4f,
  style: vec4f,
  button: vec4f,
  button_style: vec4f,
  text: vec4f,
  drops: array<vec4f, 6>,
  drop_tint: array<vec4f, 6>,
  drop_icon: array<vec4f, 6>,
};

@group(0) @binding(0) var<uniform> q: Quad;
@group(0) @binding(1) var bd_full: texture_2d<f32>;
@group(0) @binding(2) var bd_small: texture_2d<f32>;
@group(0) @binding(3) var text_tex: texture_2d<f32>;
@group(0) @binding(4) var samp: sampler;

struct VsOut {
  @builtin(position) position: vec4f,
  @location(0) p: vec2f,
};

@vertex
fn vs_main(@builtin(vertex_index) i: u32) -> VsOut {
  let corner = vec2f(f32(i & 1u), f32(i >> 1u));
  let p = q.rect.xy + corner * q.rect.zw;
  var out: VsOut;
  out.position = vec4f(p.x / q.viewport.x * 2.0 - 1.0, 1.0 - p.y / q.viewport.y * 2.0, 0.0, 1.0);
  out.p = p;
  return out;
}

// ---- colour helpers

fn luma(c: vec3f) -> f32 {
  return dot(c, vec3f(0.2126, 0.7152, 0.0722));
}

fn srgb_encode(c: vec3f) -> vec3f {
  let lo = c * 12.92;
  let hi = 1.055 * pow(max(c, vec3f(0.0)), vec3f(1.0 / 2.4)) - 0.055;
  return select(hi, lo, c <= vec3f(0.0031308));
}

fn srgb_decode(c: vec3f) -> vec3f {
  let lo = c / 12.92;
  let hi = pow((max(c, vec3f(0.0)) + 0.055) / 1.055, vec3f(2.4));
  return select(hi, lo, c <= vec3f(0.04045));
}

// ---- the scene behind an element

fn behind(p: vec2f) -> vec3f {
  let t = clamp((p - q.backdrop.xy) * q.backdrop.z, vec2f(0.5), q.valid.xy - 0.5);
  let size = vec2f(textureDimensions(bd_full, 0));
  return textureSampleLevel(bd_full, samp, t / size, 0.0).rgb;
}

fn behind_soft(p: vec2f, spread: f32) -> vec3f {
  let t = (p - q.backdrop.xy) * q.backdrop.z * q.backdrop.w;
  let size = vec2f(textureDimensions(bd_small, 0));
  var sum = vec3f(0.0);
  var weights = 0.0;
  for (var j = -1; j <= 1; j++) {
    for (var i = -1; i <= 1; i++) {
      let at = clamp(t + vec2f(f32(i), f32(j)) * spread, vec2f(0.5), q.valid.zw - 0.5);
      let w = f32(2 - abs(i)) * f32(2 - abs(j));
      sum += textureSampleLevel(bd_small, samp, at / size, 0.0).rgb * w;
      weights += w;
    }
  }
  return sum / weights;
}

// ---- text layers

fn text_at(p: vec2f) -> vec4f {
  let t = floor(p - q.text.xy);
  if (t.x < 0.0 || t.y < 0.0 || t.x >= q.text.z || t.y >= q.text.w) {
    return vec4f(0.0);
  }
  return textureLoad(text_tex, vec2i(t), 0);
}

// The text over a colour, with a soft shadow below it.
fn text_over(colour: vec3f, p: vec2f, strength: f32) -> vec3f {
  let px = q.viewport.z;
  let d = 0.5 * px;
  let s = 1.1 * px;
  let sh = 0.4 * text_at(p - vec2f(0.0, d)).a
         + 0.15 * (text_at(p - vec2f(s, d)).a + text_at(p - vec2f(-s, d)).a
                   + text_at(p - vec2f(0.0, d + s)).a + text_at(p - vec2f(0.0, d - s)).a);
  var c = colour * (1.0 - sh * 0.25 * strength);
  let t = text_at(p);
  if (t.a > 0.0) {
    c = mix(c, srgb_decode(t.rgb / t.a), t.a);
  }
  return c;
}

// ---- signed distances (negative inside)

fn sd_round_box(p: vec2f, half_size: vec2f, radius: f32) -> f32 {
  let d = abs(p) - half_size + radius;
  return length(max(d, vec2f(0.0))) + min(max(d.x, d.y), 0.0) - radius;
}

fn sd_segment(p: vec2f, a: vec2f, b: vec2f) -> f32 {
  let pa = p - a;
  let ba = b - a;
  let h = clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
  return length(pa - ba * h);
}

fn smin(a: f32, b: f32, k: f32) -> f32 {
  let h = max(k - abs(a - b), 0.0) / k;
  return min(a, b) - h * h * k * 0.25;
}

// ---- the drops' symbols, in units of the drop radius

fn sym_cloud(u: vec2f) -> f32 {
  var d = length(u - vec2f(0.06, -0.06)) - 0.27;
  d = min(d, length(u - vec2f(-0.22, 0.05)) - 0.17);
  d = min(d, length(u - vec2f(0.30, 0.06)) - 0.16);
  return min(d, sd_round_box(u - vec2f(0.03, 0.11), vec2f(0.40, 0.11), 0.11));
}

fn sym_leaf(u: vec2f) -> f32 {
  let r = vec2f(0.7071 * u.x - 0.7071 * u.y, 0.7071 * u.x + 0.7071 * u.y);
  let lens = max(max(length(r - vec2f(0.0, 0.26)) - 0.42, length(r - vec2f(0.0, -0.26)) - 0.42),
                 abs(r.x) - 0.36);
  let stem = sd_segment(u, vec2f(-0.06, 0.06), vec2f(-0.34, 0.34)) - 0.035;
  let vein = sd_segment(u, vec2f(-0.10, 0.10), vec2f(0.18, -0.18)) - 0.022;
  return max(min(lens, stem), -vein);
}

fn sym_sun(u: vec2f) -> f32 {
  var d = length(u) - 0.16;
  for (var k = 0; k < 8; k++) {
    let a = f32(k) * 0.785398;
    let dir = vec2f(cos(a), sin(a));
    d = min(d, sd_segment(u, dir * 0.27, dir * 0.38) - 0.035);
  }
  return d;
}

fn sym_heart(u: vec2f) -> f32 {
  let p = vec2f(abs(u.x), -u.y) / 0.62 + vec2f(0.0, 0.58);
  if (p.x + p.y > 1.0) {
    return (length(p - vec2f(0.25, 0.75)) - sqrt(2.0) / 4.0) * 0.62;
  }
  let m = 0.5 * max(p.x + p.y, 0.0);
  let a = p - vec2f(0.0, 1.0);
  let b = p - vec2f(m, m);
  return sqrt(min(dot(a, a), dot(b, b))) * sign(p.x - p.y) * 0.62;
}

fn sym_z(u: vec2f, c: vec2f, s: f32) -> f32 {
  let tl = c + vec2f(-s, -s);
  let tr = c + vec2f(s, -s);
  let bl = c + vec2f(-s, s);
  let br = c + vec2f(s, s);
  return min(min(sd_segment(u, tl, tr), sd_segment(u, tr, bl)), sd_segment(u, bl, br)) - 0.03;
}

fn sym_moon(u: vec2f) -> f32 {
  let c = vec2f(-0.08, 0.08);
  let moon = max(length(u - c) - 0.30, -(length(u - (c + vec2f(0.17, -0.14))) - 0.25));
  return min(moon, min(sym_z(u, vec2f(0.20, -0.22), 0.085), sym_z(u, vec2f(0.37, -0.39), 0.06)));
}

fn sym_bolt(u: vec2f) -> f32 {
  var v = array<vec2f, 6>(vec2f(0.10, -0.44), vec2f(-0.26, 0.06), vec2f(-0.01, 0.06),
                          vec2f(-0.10, 0.44), vec2f(0.26, -0.08), vec2f(0.01, -0.08));
  var d = dot(u - v[0], u - v[0]);
  var s = 1.0;
  var j = 5;
  for (var i = 0; i < 6; i++) {
    let e = v[j] - v[i];
    let w = u - v[i];
    let b = w - e * clamp(dot(w, e) / dot(e, e), 0.0, 1.0);
    d = min(d, dot(b, b));
    let c = vec3<bool>(u.y >= v[i].y, (u.y < v[j].y), (e.x * w.y > e.y * w.x));
    if (all(c) || !any(c)) {
      s = -s;
    }
    j = i;
  }
  return s * sqrt(d) - 0.02;
}

// A chain of comparisons, never a switch: the older Direct3D shader compiler fails on a switch
// whose cases all return.
fn symbol(u: vec2f, icon: f32) -> f32 {
  let id = i32(round(icon));
  if (id == 0) {
    return sym_cloud(u);
  } else if (id == 1) {
    return sym_leaf(u);
  } else if (id == 2) {
    return sym_sun(u);
  } else if (id == 3) {
    return sym_heart(u);
  } else if (id == 4) {
    return sym_moon(u);
  } else if (id == 5) {
    return sym_bolt(u);
  }
  return 1.0;
}

// ---- drops

fn drop_count() -> u32 {
  return min(q.misc.y, MAX_DROPS);
}

// The drops' discs flowing into one another within the merge distance.
fn drop_field(p: vec2f) -> f32 {
  let k = max(q.style.z, 0.001);
  var d = 1e9;
  for (var i = 0u; i < drop_count(); i++) {
    let drop = q.drops[i];
    if (drop.z < 0.25) {
      continue;
    }
    d = smin(d, length(p - drop.xy) - drop.z, k);
  }
  return d;
}

fn nearest_drop(p: vec2f) -> u32 {
  var best = 0u;
  var best_d = 1e9;
  for (var i = 0u; i < drop_count(); i++) {
    let drop = q.drops[i];
    if (drop.z < 0.25) {
      continue;
    }
    let d = length(p - drop.xy) - drop.z;
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

fn facing_light(g: vec2f) -> f32 {
  return abs(dot(g, normalize(vec2f(-0.55, -0.83))));
}

fn shade_drops(p: vec2f) -> vec4f {
  let px = q.viewport.z;
  let d = drop_field(p);
  let shadow = 0.15 * (1.0 - smoothstep(-1.0 * px, 9.0 * px, drop_field(p - vec2f(0.0, 1.6 * px))));
  let cover = clamp(0.5 - d, 0.0, 1.0);
  if (cover <= 0.0) {
    return vec4f(0.0, 0.0, 0.0, shadow);
  }
  let n = nearest_drop(p);
  let c = q.drops[n].xy;
  let r = max(q.drops[n].z, 0.5);
  let opacity = q.drops[n].w;
  let tint = q.drop_tint[n];
  let icon = q.drop_icon[n].x;

  var g = vec2f(drop_field(p + vec2f(0.75, 0.0)) - drop_field(p - vec2f(0.75, 0.0)),
                drop_field(p + vec2f(0.0, 0.75)) - drop_field(p - vec2f(0.0, 0.75)));
  if (length(g) < 1e-5) {
    g = vec2f(0.0, -1.0);
  } else {
    g = normalize(g);
  }
  let depth = clamp(-d / (0.55 * r), 0.0, 1.0);
  let h = sqrt(1.0 - (1.0 - depth) * (1.0 - depth));
  let edge = (1.0 - h) * (1.0 - h);

  let has_backdrop = q.valid.x > 0.5;
  var colour = vec3f(1.0);
  var body = 0.13 + 0.10 * edge;
  if (has_backdrop) {
    // A lens: the rim pulls the scene outward, a little more for red than for blue.
    let pull = 0.42 * r * edge;
    let base = c + (p - c) / 1.12;
    colour = vec3f(behind(base + g * pull * 1.06).r, behind(base + g * pull).g,
                   behind(base + g * pull * 0.94).b);
    colour = mix(colour, behind_soft(base, 1.2), 0.58 * (1.0 - edge));
    colour = mix(colour * 1.05, vec3f(1.0), 0.10 + 0.05 * edge);
    body = 1.0;
  }

  let amount = clamp(tint.w * 1.9, 0.0, 0.66);
  if (has_backdrop) {
    colour = mix(colour, tint.rgb * (0.62 + 0.6 * luma(colour)), amount);
  } else {
    colour = mix(colour, tint.rgb * 0.8, min(1.0, amount * 1.4));
    body = mix(body, 0.62, amount);
  }

  var pre = colour * body;
  var alpha = body;
  let rim = (1.0 - smoothstep(0.0, 1.7 * px, -d)) * (0.28 + 0.72 * pow(facing_light(g), 3.0));
  let inner = (1.0 - smoothstep(0.0, 4.0 * px, -d)) * 0.10;
  let sheen = edge * 0.10 * max(0.0, -g.y);
  let light = 0.85 * rim + inner + sheen;
  pre += vec3f(light);
  if (!has_backdrop) {
    alpha = min(1.0, alpha + light);
  }

  let u = (p - c) / r;
  let fill = clamp(0.5 - symbol(u, icon) * r, 0.0, 1.0) * opacity;
  let ish = (1.0 - smoothstep(-1.4 * px, 1.6 * px, symbol(u - vec2f(0.0, 0.6 * px / r), icon) * r))
            * 0.24 * opacity * (1.0 - fill);
  pre *= 1.0 - ish;
  alpha += (1.0 - alpha) * ish;
  pre = mix(pre, vec3f(1.0), fill);
  alpha = mix(alpha, 1.0, fill);

  let a = alpha * cover;
  return vec4f(pre * cover, a + shadow * (1.0 - a));
}

// ---- labels

fn capsule(p: vec2f) -> f32 {
  let half_size = q.shape.zw * 0.5;
  return sd_round_box(p - (q.shape.xy + half_size), half_size, min(half_size.x, half_size.y));
}

fn shade_label(p: vec2f) -> vec4f {
  let px = q.viewport.z;
  let d = capsule(p);
  let shadow = 0.10 * (1.0 - smoothstep(-1.0 * px, 7.0 * px, capsule(p - vec2f(0.0, 1.5 * px))));
  let cover = clamp(0.5 - d, 0.0, 1.0);
  if (cover <= 0.0) {
    return vec4f(0.0, 0.0, 0.0, shadow);
  }
  var colour = vec3f(0.24, 0.27, 0.24);
  var body = 0.58;
  if (q.valid.x > 0.5) {
    colour = mix(behind_soft(p, 1.6) * 1.4, vec3f(0.88, 0.90, 0.88), 0.34);
    body = 1.0;
  }
  let g = normalize(p - (q.shape.xy + q.shape.zw * 0.5) + 0.0001);
  let rim = (1.0 - smoothstep(0.0, 1.2 * px, -d)) * (0.18 + 0.5 * pow(facing_light(g), 3.0));
  colour += vec3f(rim);
  body = min(1.0, body + rim);
  colour = text_over(colour, p, 1.0);
  body += (1.0 - body) * text_at(p).a;
  let a = body * cover;
  return vec4f(colour * a, a + shadow * (1.0 - a));
}

// ---- the control bar

fn shade_bar(p: vec2f) -> vec4f {
  let px = q.viewport.z;
  let half_size = q.shape.zw * 0.5;
  let d = sd_round_box(p - (q.shape.xy + half_size), half_size, q.style.x);
  let cover = clamp(0.5 - d, 0.0, 1.0);
  if (cover <= 0.0) {
    return vec4f(0.0);
  }
  var colour = behind_soft(p, 2.5);
  colour = mix(vec3f(luma(colour)), colour, 1.1);
  colour = mix(colour, vec3f(0.018, 0.020, 0.022), 0.80);
  let w = q.style.y;
  let border = 1.0 - smoothstep(w / 2.0, w / 2.0 + 1.0, abs(d + w / 2.0));
  colour = mix(colour, vec3f(1.0), border * 0.19 * 0.5);

  if (q.button.z > 0.0) {
    let b_half = q.button.zw * 0.5;
    let b_centre = q.button.xy + b_half;
    let bd = sd_round_box(p - b_centre, b_half, q.button_style.z);
    let b_cover = clamp(0.5 - bd, 0.0, 1.0);
    let top_light = (1.0 - smoothstep(0.0, 1.5 * px, -bd)) * max(0.0, -(p.y - b_centre.y) / b_half.y)
                    * 0.25;
    let fill = srgb_decode(vec3f(0.77, 0.91, 0.61)) * (1.0 + 0.10 * q.button_style.x)
               * (1.0 - 0.16 * q.button_style.y) + vec3f(top_light);
    colour = mix(colour, fill, b_cover);
  }
  colour = text_over(colour, p, 0.6);
  return vec4f(colour * cover, cover);
}

// ---- plain text

fn shade_text(p: vec2f) -> vec4f {
  let t = text_at(p);
  if (t.a <= 0.0) {
    return vec4f(0.0);
  }
  return vec4f(srgb_decode(t.rgb / max(t.a, 0.0001)) * t.a, t.a);
}

@fragment
fn fs_main(in: VsOut) -> @location(0) vec4f {
  let kind = q.misc.x;
  var out = vec4f(0.0, 0.0, 0.0, 1.0);
  if (kind == KIND_DROPS) {
    out = shade_drops(in.p);
  } else if (kind == KIND_LABEL) {
    out = shade_label(in.p);
  } else if (kind == KIND_BAR) {
    out = shade_bar(in.p);
  } else if (kind == KIND_TEXT) {
    out = shade_text(in.p);
  }
  out *= q.viewport.w;
  if ((q.misc.z & 1u) != 0u) {
    // The target stores what it is given: encode by hand, keeping the colour premultiplied.
    var straight = vec3f(0.0);
    if (out.a > 0.00001) {
      straight = out.rgb / out.a;
    }
    out = vec4f(srgb_encode(straight) * out.a, out.a);
  }
  return out;
}

// ---- the backdrop's small copy

struct DownOut {
  @builtin(position) position: vec4f,
  @location(0) uv: vec2f,
};

@vertex
fn vs_down(@builtin(vertex_index) i: u32) -> DownOut {
  let corner = vec2f(f32(i & 1u), f32(i >> 1u));
  var out: DownOut;
  out.position = vec4f(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
  out.uv = corner;
  return out;
}

@fragment
fn fs_down(in: DownOut) -> @location(0) vec4f {
  if (q.misc.x == 1u) {
    return vec4f(textureSampleLevel(bd_full, samp, q.shape.xy + in.uv * q.shape.zw, 0.0).rgb, 1.0);
  }
  // Each small texel is the mean of its 8 × 8 full texels: 16 bilinear taps between them.
  let size = vec2f(textureDimensions(bd_full, 0));
  let at = in.uv * q.valid.zw / q.backdrop.w;
  let tap_step = 0.25 / q.backdrop.w;
  var sum = vec3f(0.0);
  for (var j = 0; j < 4; j++) {
    for (var i = 0; i < 4; i++) {
      let t = clamp(at + (vec2f(f32(i), f32(j)) - 1.5) * tap_step, vec2f(0.5), q.valid.xy - 0.5);
      sum += textureSampleLevel(bd_full, samp, t / size, 0.0).rgb;
    }
  }
  return vec4f(sum / 16.0, 1.0);
}
