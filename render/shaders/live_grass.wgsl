// The breeze and press maps and the live blades, drawn with the bindings of "composite".

struct MapOut {
  @builtin(position) pos: vec4<f32>,
  @location(0) uv: vec2<f32>,
}

// One triangle over the whole map; uv (0, 0) is the map's first texel row.
@vertex
fn breezeVS(@builtin(vertex_index) v: u32) -> MapOut {
  let p = vec2<f32>(f32((v * 2u) & 2u), f32(v & 2u));
  var o: MapOut;
  o.pos = vec4<f32>(2.0 * p - 1.0, 0.0, 1.0);
  o.uv = vec2<f32>(p.x, 1.0 - p.y);
  return o;
}

fn mapGround(uv: vec2<f32>) -> vec2<f32> {
  return f.breeze.xy + uv * f.breeze.zw;
}

@fragment
fn breezeFS(in: MapOut) -> @location(0) vec4<f32> {
  let wp = mapGround(in.uv);
  let q = 0.016 * wp;
  let g1 = textureSampleLevel(noiseTex, linRepeat, q - f.gust.xy, 0.0).r;
  let g2 = textureSampleLevel(noiseTex, linRepeat, 2.9 * q + vec2<f32>(0.37, 0.11) - f.gust.zw, 0.0).g;
  let band = smoothstep(0.30, 0.80, g1);
  let gust = band * (0.72 + 0.56 * g2);
  let dw = dot(wp, f.wind.xy);
  let a1 = 1.4 * dw + 5.0 * g2;
  let a2 = 2.9 * dw + 7.0 * g1;
  let ripple = 0.6 * (f.flutter.x * cos(a1) - f.flutter.y * sin(a1)) +
               0.4 * (f.flutter.z * cos(a2) - f.flutter.w * sin(a2));
  var push = f.wind.xy * ((0.05 + 1.15 * gust + ripple * (0.05 + 0.20 * band)) * f.wind.z * 0.30);
  if (f.cursor.w > 0.0001) {
    let dc = wp - f.cursor.xy;
    let k = exp(-dot(dc, dc) / (f.cursor.z * f.cursor.z)) * f.cursor.w;
    push += dc / (length(dc) + 0.05) * k * 0.85;
  }
  var cs = 0.0;
  let shadows = u32(clamp(f.counts.x, 0.0, f32(ORLUM_MAX_CLOUD_SHADOWS)));
  for (var i = 0u; i < shadows; i++) {
    let c = f.cloudShadow[i];
    let e = (wp - c.xy) * vec2<f32>(c.z, 0.69 * c.z);
    cs += c.w * (1.0 - smoothstep(0.09, 1.0, dot(e, e)));
  }
  return vec4<f32>(push, band * f.wind.z, saturate(cs) * f.shadowTint.a);
}

@fragment
fn pressFS(in: MapOut) -> @location(0) vec4<f32> {
  let p = pressAt(mapGround(in.uv));
  return vec4<f32>(p.push, p.shade, 0.0);
}

// The fields of a live blade record that the frame reads.
fn liveSignedBytes(w: u32) -> vec4<f32> {
  let b = vec4<u32>(w & 255u, (w >> 8u) & 255u, (w >> 16u) & 255u, w >> 24u);
  return (vec4<f32>(b) - 128.0) / 127.0;
}

fn liveColour(w: u32) -> vec3<f32> {
  let c = vec3<f32>(f32(w & 1023u), f32((w >> 10u) & 1023u), f32((w >> 20u) & 1023u)) / 1023.0;
  return c * c;
}

fn liveStiffness(b: LiveBlade) -> f32 {
  return f32((b.colour0 >> 30u) + 4u * (b.colour1 >> 30u) + 16u * (b.colour2 >> 30u));
}

struct BladeOut {
  @builtin(position) pos: vec4<f32>,
  @location(0) colour: vec4<f32>,  // rgb; w the side across the blade (-1 ... 1)
}

@vertex
fn liveBladeVS(@builtin(vertex_index) v: u32, @builtin(instance_index) i: u32) -> BladeOut {
  let b = blades[i];
  let segs = max(u32(d.live.shape.x), 1u);
  let tip = v >= 2u * segs;
  var t = 1.0;
  var sd = 0.0;
  if (!tip) {
    t = f32(v / 2u) / f32(segs);
    sd = select(-1.0, 1.0, (v & 1u) == 1u);
  }
  let size = unpack2x16float(b.size);
  let hgt = size.x;
  let rest = unpack2x16float(b.lean);
  let turn = liveSignedBytes(b.turn);
  let root = vec3<f32>(b.rootX, b.rootY, b.rootZ);
  let k = 0.65 + 0.70 * liveStiffness(b) / 63.0;
  let e = turn.zw;

  let w = textureSampleLevel(breezeTex, linClamp,
                             (root.xz + 0.55 * e - d.live.breeze.xy) * d.live.breeze.zw, 0.0);
  let fl = 0.6 * (f.flutter.x * e.x + f.flutter.y * e.y) + 0.4 * (f.flutter.z * e.y - f.flutter.w * e.x);
  let ac = f.sway.x * e.x + f.sway.y * e.y;
  let dir = f.wind.xy;
  let across = vec2<f32>(-dir.y, dir.x);
  var push = k * w.xy + 0.30 * (dir * fl * (0.012 * f.wind.z + 0.05 * w.z) +
                                across * ac * (0.02 * f.wind.z + 0.05 * w.z));
  var pressShade = 0.0;
  if (f.pressCount.x > 0.0) {
    let p = textureSampleLevel(pressTex, linClamp, (root.xz - d.live.breeze.xy) * d.live.breeze.zw, 0.0);
    push += p.xy * (0.75 + 0.25 * k);
    pressShade = saturate(p.z);
  }

  // Pushed over, a blade lies lower; it does not get longer.
  var lean = rest + push * hgt;
  let l0 = dot(rest, rest);
  let l1 = dot(lean, lean);
  let fb = sqrt(l1) / hgt;
  let keep = sqrt((hgt * hgt + 0.8 * l0) / (hgt * hgt + 0.8 * l1));
  lean *= keep;
  let h = hgt * keep;

  var point = root + vec3<f32>(lean.x * t * t, h * t * (1.0 - 0.28 * fb * t), lean.y * t * t);
  let halfWidth = 0.5 * size.y * d.live.shape.y * (1.0 - t * t * (1.3 - 0.3 * t));
  point += vec3<f32>(turn.x, 0.0, turn.y) * (sd * halfWidth);

  var colour = liveColour(b.colour0) * (1.0 - t) * (1.0 - 2.0 * t) +
               liveColour(b.colour1) * 4.0 * t * (1.0 - t) +
               liveColour(b.colour2) * t * (2.0 * t - 1.0);
  let bend = dot(push, dir) / 0.30;
  colour *= 1.0 + clamp(bend, -0.4, 2.0) * 0.11 * (0.25 + 0.75 * t);
  colour *= mix(vec3<f32>(1.0), f.shadowTint.rgb, w.w);
  colour *= mix(vec3<f32>(1.0), f.shadowTint.rgb, pressShade);

  var o: BladeOut;
  o.pos = d.live.viewProj * vec4<f32>(point, 1.0);
  o.colour = vec4<f32>(max(colour, vec3<f32>(0.0)), sd);
  return o;
}

@fragment
fn liveBladeFS(in: BladeOut) -> @location(0) vec4<f32> {
  return vec4<f32>(in.colour.rgb * (1.0 - 0.16 * (1.0 - abs(in.colour.w))), 1.0);
}
