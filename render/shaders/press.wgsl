// What things from the desktop do to the grass they lie in or are carried over: a nest pressed
// flat, a ripple running out from where something came down, grass laid over the way it is
// carried. Read per texel of the press map and per vertex of the plate mesh.

struct Pressed {
  push: vec2<f32>,  // blade heights along world x and z
  soft: vec2<f32>,  // the part that comes and goes smoothly: the ripple and being carried past
  flat: f32,        // pressed down by something lying on it
  shade: f32,       // how deep in the thing's shadow
}

fn pressAt(wp: vec2<f32>) -> Pressed {
  var r = Pressed(vec2<f32>(0.0), vec2<f32>(0.0), 0.0, 0.0);
  let n = u32(clamp(f.pressCount.x, 0.0, f32(ORLUM_MAX_PRESSES)));
  for (var i = 0u; i < n; i++) {
    let pr = f.press[i];
    let look = f.pressLook[i];
    let en = (wp - pr.xy) * pr.zw;
    let e2 = dot(en, en);
    let rippled = look.z > 0.0;
    if ((rippled && e2 > 49.0) || (!rippled && e2 > 6.0)) {
      continue;
    }
    let e = sqrt(e2);
    let away = en / (e + 0.08);
    let down = look.x * (1.0 - smoothstep(0.55, 1.3, e));
    let t = e - look.y;
    var ring = 0.0;
    if (rippled) {
      ring = look.z * sin(3.2 * t) * exp(-1.3 * t * t);
    }
    let soft = away * 0.8 * ring + f.pressLean[i].xy * exp(-0.8 * e2);
    r.soft += soft;
    r.push += away * 1.6 * down + soft;
    r.flat += down;
    r.shade += look.w * (1.0 - smoothstep(0.3, 1.3, e));
  }
  return r;
}
