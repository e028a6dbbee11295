// The live-blade extraction: one record per blade of the fan rows that reach into the live
// zone, the live ones with their shape, motion and colour at rest exactly as the bake shades
// them into the plate, the others zero but for their root and radius.

@group(0) @binding(0) var<uniform> u: BakeUniforms;
@group(0) @binding(1) var sm0: texture_depth_2d;
@group(0) @binding(2) var sm1: texture_depth_2d;
@group(0) @binding(3) var sm2: texture_depth_2d;
@group(0) @binding(5) var cmpS: sampler_comparison;
@group(1) @binding(0) var<storage, read_write> blades: array<LiveBlade>;
@group(1) @binding(1) var<uniform> liveRange: LiveRange;

// The sun at pw through the cascade for distance dcam, without the scene pass's dither.
fn sunAt(pw: vec3<f32>, dcam: f32) -> f32 {
  return cascadeSun(pw, dcam);
}

@compute @workgroup_size(64)
fn liveBladeKernel(@builtin(global_invocation_id) gid: vec3<u32>) {
  let g = gid.x;
  if (g >= u32(liveRange.info.y)) {
    return;
  }
  let b = bladeBase(u32(liveRange.info.x) + g);
  let slot = u32(liveRange.info.w) + g;
  var rec: LiveBlade;
  rec.rootX = b.root.x;
  rec.rootY = b.root.y;
  rec.rootZ = b.root.z;
  rec.radius = b.r;
  if (b.live < 0.5) {
    blades[slot] = rec;
    return;
  }
  rec.size = livePackHalves(b.H, b.W);
  rec.lean = livePackHalves(b.lean.x, b.lean.y);
  let phase = 6.2831853 * b.rc;
  rec.turn = livePackSigned(vec4<f32>(b.side, cos(phase), sin(phase)));
  let dry = bladeDryness(b.pxz);
  let lpatch = lightPatch(b.pxz);
  let tuft = bladeTuft(b.pxz, b.clump, b.dcam);
  let tnrm = meadowN(b.pxz);
  let st = livePackStiffness(b.rd);
  let along = vec3<f32>(0.06, 0.5, 1.0);
  var colours: array<u32, 3>;
  for (var i = 0u; i < 3u; i++) {
    let t = along[i];
    let p = bladePoint(b.root, b.side, b.lean, b.H, b.W, t, 0.0);
    let sh = sunAt(p.pw, b.dcam) * (1.0 - tuft * (1.0 - 0.65 * t));
    let V = normalize(u.camPos.xyz - p.pw);
    var colour = bladeShade(t, 1.0, b.ra, b.rb, dry, lpatch, sh, p.nrm, tnrm, V);
    colour = applyFog(colour, p.pw);
    let clip = u.proj * u.view * vec4<f32>(p.pw, 1.0);
    colour = gradePicture(colour, liveRange.grade, clip.xy / clip.w);
    colours[i] = livePackColour(colour, (st >> (2u * i)) & 3u);
  }
  rec.colour0 = colours[0];
  rec.colour1 = colours[1];
  rec.colour2 = colours[2];
  blades[slot] = rec;
}
