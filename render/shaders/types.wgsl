// Structures shared by the processor and the GPU. Every member is a vec4<f32>, an array of
// them or a mat4x4<f32> (LiveBlade apart: ten 32-bit words read as an array in storage), so the
// layout is the same on the CPU and on every GPU back end, with no gaps between members. The
// C++ mirrors are grazeling_core::shader_types and render/shader_records.h; change both together.

const ORLUM_MAX_CLOUD_SHADOWS: u32 = 8u;
const ORLUM_MAX_GLOW_SPOTS: u32 = 8u;
const ORLUM_MAX_LAMPS: u32 = 40u;
const ORLUM_MAX_PRESSES: u32 = 24u;

struct BakeUniforms {
  view: mat4x4<f32>,
  proj: mat4x4<f32>,
  camPos: vec4<f32>,
  camFwd: vec4<f32>,
  camRight: vec4<f32>,
  camUp: vec4<f32>,
  sunDir: vec4<f32>,
  sunColor: vec4<f32>,
  skyZenith: vec4<f32>,
  skyHorizon: vec4<f32>,
  groundBounce: vec4<f32>,
  fog: vec4<f32>,
  fogWarm: vec4<f32>,
  grassRoot: vec4<f32>,
  grassTip: vec4<f32>,
  grassDry: vec4<f32>,
  hillGrass: vec4<f32>,
  hillDry: vec4<f32>,
  lens: vec4<f32>,
  jitter: vec4<f32>,
  frustum: vec4<f32>,
  dist: vec4<f32>,
  blade: vec4<f32>,
  grid: vec4<f32>,
  misc: vec4<f32>,
  ground: vec4<f32>,
  hillMap: vec4<f32>,
  shadowMat: array<mat4x4<f32>, 3>,
  shadowSplit: vec4<f32>,
  shadowBias: vec4<f32>,
  live: vec4<f32>,
  liveStyle: vec4<f32>,
  night: vec4<f32>,
  moonDir: vec4<f32>,
  winter: vec4<f32>,
  tree: vec4<f32>,
  treeShape: vec4<f32>,
  lampColor: vec4<f32>,
  treeRect: vec4<f32>,
  lamps: array<vec4<f32>, ORLUM_MAX_LAMPS>,
}

// One live blade, 40 bytes; the same bytes are the records of the plate cache's "blades" file.
struct LiveBlade {
  rootX: f32,
  rootY: f32,
  rootZ: f32,
  size: u32,     // half floats: height (low), width (high); height bits all 0 = plate only
  lean: u32,     // half floats: tip offset at rest, x (low) and z (high)
  turn: u32,     // signed bytes (v * 127 + 128): width axis x, z; flutter phase cos, sin
  colour0: u32,  // 10-bit sqrt colour near the root; bits 30-31 stiffness bits 0-1
  colour1: u32,  // at mid length; stiffness bits 2-3
  colour2: u32,  // at the tip; stiffness bits 4-5
  radius: f32,   // distance from the apex of the blade fan
}

struct LiveRange {
  info: vec4<f32>,   // first blade, blade count, blade columns, first record
  grade: vec4<f32>,  // exposure, saturation, contrast, vignette
}

struct LiveDraw {
  viewProj: mat4x4<f32>,
  breeze: vec4<f32>,
  shape: vec4<f32>,
}

struct ShadowPass {
  info: vec4<f32>,  // cascade, 0, 0, 0
}

struct ResolveUniforms {
  params: vec4<f32>,
  size: vec4<f32>,
  cam: vec4<f32>,
  dof: vec4<f32>,
  farApertureScale: f32,
}

struct FrameUniforms {
  viewport: vec4<f32>,
  time: vec4<f32>,
  gust: vec4<f32>,
  wind: vec4<f32>,
  cursor: vec4<f32>,
  shadowTint: vec4<f32>,
  sunScreen: vec4<f32>,
  lightWarm: vec4<f32>,
  lightCool: vec4<f32>,
  bounce: vec4<f32>,
  cloudShadow: array<vec4<f32>, ORLUM_MAX_CLOUD_SHADOWS>,
  counts: vec4<f32>,
  live: vec4<f32>,
  liveLook: vec4<f32>,
  flutter: vec4<f32>,
  sway: vec4<f32>,
  breeze: vec4<f32>,
  glowLight: vec4<f32>,
  glowSpot: array<vec4<f32>, ORLUM_MAX_GLOW_SPOTS>,
  pressCount: vec4<f32>,
  press: array<vec4<f32>, ORLUM_MAX_PRESSES>,
  pressLook: array<vec4<f32>, ORLUM_MAX_PRESSES>,
  pressLean: array<vec4<f32>, ORLUM_MAX_PRESSES>,
}

struct Puff {
  a: vec4<f32>,  // centre x, y; radius; shape weight (pixels)
}

struct CloudInstance {
  rect: vec4<f32>,
  shape: vec4<f32>,
  look: vec4<f32>,
  anim: vec4<f32>,
  origin: vec4<f32>,
}

struct SheepInstance {
  place: vec4<f32>,
  pose: vec4<f32>,
  state: vec4<f32>,
  extra: vec4<f32>,
  tint: vec4<f32>,
  depth: vec4<f32>,
  snow: vec4<f32>,
  nuzzle: vec4<f32>,
  ground: vec4<f32>,
}

struct SpriteInstance {
  pos: vec4<f32>,
  color: vec4<f32>,
  shape: vec4<f32>,
  extra: vec4<f32>,
}

struct GlowInstance {
  pos: vec4<f32>,
  color: vec4<f32>,
  tail: vec4<f32>,
  shape: vec4<f32>,
}
